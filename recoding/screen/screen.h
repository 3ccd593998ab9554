// What the machines of the Радио-86РК family show: their 128 glyphs, the
// Unicode character that stands for each, and a model of how each monitor
// prints bytes on its 64-column screen.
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

#include "machines.h"

namespace sumpleks {

inline constexpr int kScreenColumns = 64;
// A glyph is 6 dots wide and 8 high; its cell on the screen is 6 x 10 (a blank
// raster line above the glyph, the cursor's line below it).
inline constexpr int kGlyphWidth = 6, kGlyphHeight = 8;
inline constexpr int kCellWidth = 6, kCellHeight = 10;

struct Glyph {
    std::array<std::uint8_t, kGlyphHeight> rows{};  // bit 5: column 0 ... bit 0: column 5
    constexpr bool dot(int x, int y) const noexcept { return (rows[static_cast<std::size_t>(y)] >> (5 - x)) & 1; }
    constexpr bool operator==(const Glyph&) const = default;
};

// The glyph of a code's low 7 bits in a machine's character generator (the
// Специалист has none for 00h..1Fh: they are blank).
const Glyph& glyph(std::uint8_t code, Machine machine = Machine::Rk86) noexcept;

// The Unicode character that shows best what the machine shows for a code:
// Cyrillic capitals for 60h..7Eh, "¤" or "$" for 24h, block elements for the
// quarter blocks, arrows and other pictures for the low codes, a space for
// blanks. A code from 80h up shows as its low 7 bits where the monitor clears
// bit 7 or marks an inverted cell with it, as a space where it is a video
// attribute, and as "░" where the machine draws garbage for it.
char32_t screenCharacter(std::uint8_t code, Machine machine = Machine::Rk86) noexcept;

// The codes a machine's monitor acts on (or ignores) rather than shows. On the
// Радио-86РК: 00h (the end of a text), 07h (the beep), the cursor's moves (08h,
// 0Ah, 0Ch, 0Dh, 18h..1Ah, 1Fh) and ESC; where 0Dh prints a blank cell it is
// still a command (the cell shows nothing of it); the Специалист ignores every
// code below 20h.
bool monitorCommand(std::uint8_t code, Machine machine = Machine::Rk86) noexcept;

// The Unicode character a machine's code stands for, as text read back from
// the machine: what its screen shows for the code (screenCharacter: the Cyrillic
// capitals at 0x60..0x7E, "¤" for 0x24, pictures for the low codes), except
// the codes its monitor takes as commands (the line breaks, the cursor's moves,
// the beep), which stay themselves; codes from 0x80 up are read as Windows-1251.
char32_t machineCharacter(std::uint8_t code, Machine machine = Machine::Rk86) noexcept;

// A monitor's character output, byte by byte. The Радио-86РК's: bit 7
// cleared, CR to column 0, LF down one in the same column (scrolling at the
// bottom), wrap after column 63 and scrolling when the bottom-right cell is
// written, 1Fh clear, 0Ch home, 08h/18h/19h/1Ah cursor moves (wrapping, never
// scrolling), ESC Y row column, 07h a beep, and 00h the end of the text (as the
// print-string routine ends). The other machines differ as their MachineInfo
// says: taller screens, a screen cleared at the bottom (Микро-80), LF to a new
// line with CR a blank cell (ЮТ-88, Микро-80), ESC Y clamped (Партнёр), codes
// below 20h ignored (Специалист), bit 7 kept in the cell.
// Rows that leave the screen (scrolled off the top, or cleared) are kept, the
// latest kHistoryRows of them.
class Monitor {
public:
    static constexpr std::size_t kHistoryRows = 5000;
    using Row = std::array<std::uint8_t, kScreenColumns>;

    explicit Monitor(Machine machine = Machine::Rk86);
    void print(const std::uint8_t* bytes, std::size_t n) noexcept;
    void print(std::uint8_t byte) noexcept;

    Machine machine() const noexcept { return info_.id; }
    int screenRows() const noexcept { return rows_; }
    int row() const noexcept { return row_; }
    int column() const noexcept { return column_; }
    std::uint64_t beeps() const noexcept { return beeps_; }
    std::uint64_t dropped() const noexcept { return dropped_; }  // rows scrolled past the history kept

    // The rows kept: the history (oldest first), then the rows of the screen.
    std::size_t rows() const noexcept { return history_.size() + static_cast<std::size_t>(rows_); }
    std::size_t historyRows() const noexcept { return history_.size(); }
    const Row& rowAt(std::size_t i) const noexcept;

private:
    void scroll() noexcept;
    void keep(const Row& row) noexcept;
    void clear() noexcept;
    void newLine() noexcept;  // down a row, scrolling or clearing at the bottom
    void put(std::uint8_t code) noexcept;
    // The screen's row r from the top: the rows are a ring that turns as the screen scrolls.
    // (r is below rows_, so one subtraction wraps it)
    std::size_t ring(int r) const noexcept {
        return static_cast<std::size_t>(top_ + r < rows_ ? top_ + r : top_ + r - rows_);
    }
    Row& line(int r) noexcept { return screen_[ring(r)]; }
    const Row& line(int r) const noexcept { return screen_[ring(r)]; }

    const MachineInfo& info_;
    int rows_;
    std::deque<Row> history_;
    std::array<Row, kMaxRows> screen_{};
    int top_ = 0;  // where the screen's top row is in screen_
    int row_ = 0, column_ = 0;
    int escape_ = 0;  // bytes of an ESC sequence seen
    std::uint8_t escapeRow_ = 0;
    bool ended_ = false;  // a 00h came: the rest is not printed
    std::uint64_t beeps_ = 0, dropped_ = 0;
};

// The bytes the machine prints for a window's recoded text (its codes shown as
// Windows-1251 characters, lines separated by LF, CR LF or U+2029): each line's
// codes and the line end its monitor uses after it (CR LF, or LF where CR is no
// line break), as the machine's programs print text; a character without a
// Windows-1251 form is '?', and text that ends with a line break gets no empty
// line after it.
std::string screenBytes(std::u16string_view text, Machine machine = Machine::Rk86);

// A picture of what a monitor holds, in the machine's colours: its kept rows
// one under the other, each dot a square of scale x scale pixels, the screen's
// own rows (its machine's) framed. Pixels are palette indexes into kPicturePalette.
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
    bool cellDot(std::uint8_t code, int x, int y) const noexcept;
    const Monitor& monitor_;
    const int scale_;
};

// Black, the dots' light grey, the frame's dark grey: 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 3> kPicturePalette = {0x000000, 0xC0C0C0, 0x505050};

}  // namespace sumpleks
