// What the Радио-86РК shows: its 128 glyphs, the Unicode character that stands
// for each, and a model of how its monitor prints bytes on its 64 x 25 screen.
//
// Everything in the program that says what the machine shows (the screen
// preview, --decode, the warnings) takes it from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace sumpleks {

inline constexpr int kScreenColumns = 64;
inline constexpr int kScreenRows = 25;
// A glyph is 6 dots wide and 8 high; its cell on the screen is 6 x 10 (a blank
// raster line above the glyph, the cursor's line below it).
inline constexpr int kGlyphWidth = 6, kGlyphHeight = 8;
inline constexpr int kCellWidth = 6, kCellHeight = 10;

struct Glyph {
    std::array<std::uint8_t, kGlyphHeight> rows{};  // bit 5: column 0 ... bit 0: column 5
    constexpr bool dot(int x, int y) const noexcept { return (rows[static_cast<std::size_t>(y)] >> (5 - x)) & 1; }
    constexpr bool operator==(const Glyph&) const = default;
};

// The glyph of a 7-bit code (the machine ignores bit 7).
const Glyph& glyph(std::uint8_t code) noexcept;

// The Unicode character that shows best what the machine shows for a 7-bit
// code: Cyrillic capitals for 60h..7Eh, "¤" for 24h, block elements for the
// quarter blocks, arrows and other pictures for the low codes, a space for blanks.
char32_t screenCharacter(std::uint8_t code) noexcept;

// The codes the monitor acts on rather than shows: 00h (the end of a text),
// 07h (the beep), the cursor's moves (08h, 0Ah, 0Ch, 0Dh, 18h..1Ah, 1Fh) and ESC.
constexpr bool monitorCommand(std::uint8_t code) noexcept {
    switch (code & 0x7F) {
        case 0x00: case 0x07: case 0x08: case 0x0A: case 0x0C: case 0x0D:
        case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1F: return true;
        default: return false;
    }
}

// The Unicode character a machine's code stands for, as text read back from
// the machine: what its screen shows for the code (screenCharacter: the Cyrillic
// capitals at 0x60..0x7E, "¤" for 0x24, pictures for the low codes), except
// the codes its monitor takes as commands (the line breaks, the cursor's moves,
// the beep), which stay themselves; codes from 0x80 up are read as Windows-1251.
char32_t machineCharacter(std::uint8_t code) noexcept;

// The monitor's character output, byte by byte: bit 7 cleared, CR to column 0,
// LF down one in the same column (scrolling at the bottom), wrap after column
// 63 and scrolling when the bottom-right cell is written, 1Fh clear, 0Ch home,
// 08h/18h/19h/1Ah cursor moves (wrapping, never scrolling), ESC Y row column,
// 07h a beep, and 00h the end of the text (as the print-string routine ends).
// Rows that scroll off the top are kept, the latest kHistoryRows of them.
class Monitor {
public:
    static constexpr std::size_t kHistoryRows = 5000;
    using Row = std::array<std::uint8_t, kScreenColumns>;

    Monitor();
    void print(const std::uint8_t* bytes, std::size_t n) noexcept;
    void print(std::uint8_t byte) noexcept;

    int row() const noexcept { return row_; }
    int column() const noexcept { return column_; }
    std::uint64_t beeps() const noexcept { return beeps_; }
    std::uint64_t dropped() const noexcept { return dropped_; }  // rows scrolled past the history kept

    // The rows kept: the history (oldest first), then the 25 rows of the screen.
    std::size_t rows() const noexcept { return history_.size() + kScreenRows; }
    std::size_t historyRows() const noexcept { return history_.size(); }
    const Row& rowAt(std::size_t i) const noexcept;

private:
    void scroll() noexcept;
    void put(std::uint8_t code) noexcept;

    std::deque<Row> history_;
    std::array<Row, kScreenRows> screen_{};
    int row_ = 0, column_ = 0;
    int escape_ = 0;  // bytes of an ESC sequence seen
    std::uint8_t escapeRow_ = 0;
    bool ended_ = false;  // a 00h came: the rest is not printed
    std::uint64_t beeps_ = 0, dropped_ = 0;
};

// The bytes the machine prints for a window's recoded text (its codes shown as
// Windows-1251 characters, lines separated by LF, CR LF or U+2029): each line's
// codes and CR LF after it, as the machine's programs print text; a character
// without a Windows-1251 form is '?', and text that ends with a line break gets
// no empty line after it.
std::string screenBytes(std::u16string_view text);

// A picture of what a monitor holds, in the machine's colours: its kept rows
// one under the other, each dot a square of scale x scale pixels, the screen's
// 25 rows framed. Pixels are palette indexes into kPicturePalette.
class Picture {
public:
    static constexpr int kMargin = 4;  // dots of black around everything
    Picture(const Monitor& monitor, int scale) noexcept : monitor_(monitor), scale_(scale) {}
    int width() const noexcept;
    int height() const noexcept;
    // Pixels [x0, x0 + n) of pixel row y.
    void row(int y, int x0, int n, std::uint8_t* out) const noexcept;
    // The top of the framed screen, in pixels.
    int screenTop() const noexcept;

private:
    const Monitor& monitor_;
    const int scale_;
};

// Black, the dots' light grey, the frame's dark grey: 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 3> kPicturePalette = {0x000000, 0xC0C0C0, 0x505050};

// The screen preview ("Экран РК"), the same in both windows.
namespace preview {

inline constexpr std::u16string_view kTitle = u"Экран РК";

// A window's text as the machine shows it once its monitor has printed it.
void printText(Monitor& monitor, std::u16string_view text);

// Pixels a dot: three when the picture's whole width fits in width, two otherwise.
int scale(const Monitor& monitor, int width) noexcept;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
// Where the preview of size (width, height) goes beside the form: to its right
// where the free area of the screen has room, else below it; false when
// neither fits (the window manager then places it).
bool place(const Rect& form, int width, int height, const Rect& free, int& x, int& y) noexcept;

}  // namespace preview

}  // namespace sumpleks
