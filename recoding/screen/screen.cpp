#include "screen/screen.h"

#include "bridge.h"
#include "screen/glyph_art.h"
#include "glyphs.h"

namespace sumpleks {
namespace {

// (A picture that is not a full character generator fails the build.)
constexpr std::array<Glyph, 128> kRk86Glyphs = parseGlyphs(detail::kRk86Art);
constexpr std::array<Glyph, 128> kMikroshaGlyphs = parseGlyphs(detail::kMikroshaArt);
constexpr std::array<Glyph, 128> kMicro80Glyphs = parseGlyphs(detail::kMicro80Art);
constexpr std::array<Glyph, 128> kApogeeGlyphs = parseGlyphs(detail::kApogeeArt);
constexpr std::array<Glyph, 128> kSpecialistGlyphs = parseGlyphs(detail::kSpecialistArt);

const std::array<Glyph, 128>& glyphsOf(Machine m) noexcept {
    switch (machineInfo(m).glyphs) {
        case GlyphSet::Mikrosha: return kMikroshaGlyphs;
        case GlyphSet::Micro80: return kMicro80Glyphs;
        case GlyphSet::Apogee: return kApogeeGlyphs;
        case GlyphSet::Specialist: return kSpecialistGlyphs;
        case GlyphSet::Rk86: break;
    }
    return kRk86Glyphs;
}

constexpr char32_t kLowCodes[32] = {
    U' ',      U'\u2598',     U'\u259D', U'\u2580', U'\u2597', U'\u259A', U'\u2590', U'\u259C',  // 00h: blank, ▘▝▀▗▚▐▜
    U' ',      U'\U0001FBC5', U' ',      U'\u2191', U' ',      U' ',      U'\u2192', U'\u2193',  // 08h: figure, ↑, →, ↓
    U'\u2596', U'\u258C',     U'\u259E', U'\u259B', U'\u2584', U'\u2599', U'\u259F', U'\u2588',  // 10h: ▖▌▞▛▄▙▟█
    U' ',      U' ',          U' ',      U'\u2503', U'\u2501', U'\u2190', U'\u2740', U' ',  // 18h: ┃ ━ ← ❀
};

// The machine's Cyrillic capitals at 60h..7Eh: its letter order (kLookup, held
// as Windows-1251 lowercase), as capitals.
constexpr auto kCyrillic = [] {
    std::array<char32_t, kLookup.size()> capitals{};
    for (std::size_t i = 0; i < kLookup.size(); ++i) capitals[i] = kCp1251ToUnicode[kLookup[i]] - 0x20;
    return capitals;
}();
static_assert(kCyrillic[0] == U'Ю' && kCyrillic[1] == U'А' && kCyrillic[30] == U'Ч');

}  // namespace

bool monitorCommand(std::uint8_t code, Machine machine) noexcept {
    const Controls controls = machineInfo(machine).controls;
    code &= 0x7F;
    if (controls == Controls::Bitmap) return code < 0x20;
    switch (code) {
        case 0x07:
        case 0x1B: return controls != Controls::LineFeedNoEscape;
        case 0x00:
        case 0x08:
        case 0x0A:
        case 0x0C:
        case 0x0D:
        case 0x18:
        case 0x19:
        case 0x1A:
        case 0x1F: return true;
        default: return false;
    }
}

const Glyph& glyph(std::uint8_t code, Machine machine) noexcept { return glyphsOf(machine)[code & 0x7F]; }

char32_t machineCharacter(std::uint8_t code, Machine machine) noexcept {
    if (code >= 0x80) return kCp1251ToUnicode[code];
    if (monitorCommand(code, machine)) return code;
    return screenCharacter(code, machine);
}

char32_t screenCharacter(std::uint8_t code, Machine machine) noexcept {
    const MachineInfo& m = machineInfo(machine);
    if (code >= 0x80) {
        if (m.highBit == HighBit::Attribute) return U' ';
        if (m.highBit == HighBit::Garbage) return U'░';
    }
    code &= 0x7F;
    if (code < 0x20) return m.controls == Controls::Bitmap ? U' ' : kLowCodes[code];
    if (code == 0x24) return m.dollar ? U'$' : U'¤';
    if (code >= 0x60 && code <= 0x7E) return kCyrillic[code - 0x60];
    if (code == 0x7F) return m.del;
    return code;
}

Monitor::Monitor(Machine machine) : info_(machineInfo(machine)), rows_(info_.rows) {
    for (Row& r : screen_) r.fill(0x20);
}

const Monitor::Row& Monitor::rowAt(std::size_t i) const noexcept {
    return i < history_.size() ? history_[i] : line(static_cast<int>(i - history_.size()));
}

void Monitor::keep(const Row& row) noexcept {
    history_.push_back(row);
    if (history_.size() > kHistoryRows) {
        history_.pop_front();
        ++dropped_;
    }
}

void Monitor::scroll() noexcept {
    // The top row, kept, becomes the blank bottom one: no row is moved.
    keep(line(0));
    line(0).fill(0x20);
    top_ = top_ + 1 < rows_ ? top_ + 1 : 0;
}

void Monitor::clear() noexcept {
    for (int r = 0; r < rows_; ++r) screen_[static_cast<std::size_t>(r)].fill(0x20);
    row_ = column_ = 0;
}

void Monitor::newLine() noexcept {
    if (row_ + 1 < rows_) {
        ++row_;
    } else if (info_.clearsAtBottom) {  // the whole page goes, and printing goes on at the top
        for (int r = 0; r < rows_; ++r) keep(line(r));
        const int column = column_;
        clear();
        column_ = column;
    } else {
        scroll();
    }
}

void Monitor::put(std::uint8_t code) noexcept {
    line(row_)[static_cast<std::size_t>(column_)] = code;
    if (++column_ < kScreenColumns) return;
    column_ = 0;
    newLine();  // the bottom-right cell written: output goes on at the bottom row (or the top, cleared)
}

void Monitor::print(const std::uint8_t* bytes, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n && !ended_; ++i) print(bytes[i]);
}

void Monitor::print(std::uint8_t byte) noexcept {
    if (ended_) return;
    const bool kept = info_.highBit != HighBit::Cleared && byte >= 0x80;
    const std::uint8_t code = byte & 0x7F;
    if (escape_ > 0) {  // ESC Y row column; ESC and anything else is swallowed
        if (escape_ == 1) {
            escape_ = code == 0x59 ? 2 : 0;
        } else if (escape_ == 2) {
            escapeRow_ = code;
            escape_ = 3;
        } else {
            escape_ = 0;
            const int down = static_cast<std::uint8_t>(escapeRow_ - 0x20);
            const int right = static_cast<std::uint8_t>(code - 0x20);
            if (info_.escapeClamped) {
                row_ = down < rows_ ? down : rows_ - 1;
                column_ = right < kScreenColumns ? right : kScreenColumns - 1;
                return;
            }
            // Home, then down and right one step at a time, wrapping as the cursor keys do.
            row_ = down % rows_;
            const int cell = row_ * kScreenColumns + right;
            row_ = cell / kScreenColumns % rows_;
            column_ = cell % kScreenColumns;
        }
        return;
    }
    if (kept) return put(byte);  // a video attribute, an inverted cell or garbage: the cell holds the byte
    if (code == 0x00) {
        ended_ = true;
        return;
    }
    if (!monitorCommand(code, info_.id)) return put(code);
    switch (info_.controls) {
        case Controls::Bitmap:  // LF to a new line, CR to column 0; every other control ignored
            if (code == 0x0A) {
                column_ = 0;
                newLine();
            } else if (code == 0x0D) {
                column_ = 0;
            }
            return;
        case Controls::LineFeed:
        case Controls::LineFeedNoEscape:
            if (code == 0x0A) {
                column_ = 0;
                newLine();
                return;
            }
            if (code == 0x0D) return put(0x20);  // a blank cell
            break;
        case Controls::Rk: break;
    }
    switch (code) {
        case 0x07: ++beeps_; return;
        case 0x08:  // left, to the end of the row above, from the top to the bottom
            if (--column_ < 0) {
                column_ = kScreenColumns - 1;
                row_ = (row_ + rows_ - 1) % rows_;
            }
            return;
        case 0x0A: newLine(); return;
        case 0x0C: row_ = column_ = 0; return;
        case 0x0D: column_ = 0; return;
        case 0x18:  // right, to the start of the row below, from the bottom to the top
            if (++column_ == kScreenColumns) {
                column_ = 0;
                row_ = (row_ + 1) % rows_;
            }
            return;
        case 0x19: row_ = (row_ + rows_ - 1) % rows_; return;
        case 0x1A: row_ = (row_ + 1) % rows_; return;
        case 0x1B: escape_ = 1; return;
        case 0x1F: clear(); return;
        default: put(code);
    }
}

std::string screenBytes(std::u16string_view text, Machine machine) {
    const std::string_view eol = machineInfo(machine).lineBreak();
    std::string bytes;
    bytes.reserve(text.size() + 64);
    const std::size_t n = text.size();
    bool lineOpen = false;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = text[i];
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') continue;  // (the LF ends the line)
        if (c == u'\n' || c == u'\r' || c == 0x2029) {
            bytes += eol;
            lineOpen = false;
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        const int b = toCp1251(c);
        bytes += static_cast<char>(b >= 0 ? b : '?');
        lineOpen = true;
    }
    if (lineOpen) bytes += eol;
    return bytes;
}

// Layout, in dots: a margin, the history rows, a gap as wide as the margin,
// the screen's rows with a frame half-way into the margin around them, a margin.
int Picture::width() const noexcept { return (2 * kMargin + kScreenColumns * kCellWidth) * scale_; }

int Picture::screenTop() const noexcept {
    const int history = static_cast<int>(monitor_.historyRows());
    return (kMargin + history * kCellHeight + (history > 0 ? kMargin : 0)) * scale_;
}

int Picture::height() const noexcept { return screenTop() + (monitor_.screenRows() * kCellHeight + kMargin) * scale_; }

// Whether a cell holding code lights the dot (x, y) of its glyph: the glyph of
// the code, or of its low 7 bits inverted where bit 7 marks an inverted cell;
// nothing where bit 7 makes it a video attribute; a checkered pattern for the
// garbage a bitmap screen draws for it.
bool Picture::cellDot(std::uint8_t code, int x, int y) const noexcept {
    const Machine machine = monitor_.machine();
    if (code >= 0x80) {
        switch (machineInfo(machine).highBit) {
            case HighBit::Cleared: break;
            case HighBit::Attribute: return false;
            case HighBit::Inverted: return !glyph(code, machine).dot(x, y);
            case HighBit::Garbage: return (x + y) % 2 == 0;
        }
    }
    return glyph(code, machine).dot(x, y);
}

void Picture::row(int y, int x0, int n, std::uint8_t* out) const noexcept {
    const int dotY = y / scale_;
    const int top = screenTop() / scale_;
    const int history = static_cast<int>(monitor_.historyRows());
    const int screenWidth = kScreenColumns * kCellWidth;
    // Which text row this line of dots crosses, and which raster line of it.
    int textRow = -1, line = 0;
    const int screenRows = monitor_.screenRows();
    if (dotY >= top && dotY < top + screenRows * kCellHeight) {
        textRow = history + (dotY - top) / kCellHeight;
        line = (dotY - top) % kCellHeight;
    } else if (history > 0 && dotY >= kMargin && dotY < kMargin + history * kCellHeight) {
        textRow = (dotY - kMargin) / kCellHeight;
        line = (dotY - kMargin) % kCellHeight;
    }
    // The frame: one dot wide, half-way into the margin around the screen.
    const int frameLeft = kMargin / 2, frameRight = kMargin + screenWidth + kMargin / 2 - 1;
    const int frameTop = top - kMargin / 2, frameBottom = top + screenRows * kCellHeight + kMargin / 2 - 1;
    const bool frameRow = dotY == frameTop || dotY == frameBottom;
    const bool inFrame = dotY >= frameTop && dotY <= frameBottom;
    const Monitor::Row* codes = textRow >= 0 ? &monitor_.rowAt(static_cast<std::size_t>(textRow)) : nullptr;
    for (int i = 0; i < n; ++i) {
        const int dotX = (x0 + i) / scale_;
        std::uint8_t pixel = 0;
        if (inFrame &&
            ((frameRow && dotX >= frameLeft && dotX <= frameRight) || dotX == frameLeft || dotX == frameRight))
            pixel = 2;
        if (codes && line >= 1 && line <= kGlyphHeight && dotX >= kMargin && dotX < kMargin + screenWidth) {
            const int x = dotX - kMargin;
            if (cellDot((*codes)[static_cast<std::size_t>(x / kCellWidth)], x % kCellWidth, line - 1)) pixel = 1;
        }
        out[i] = pixel;
    }
}

}  // namespace sumpleks
