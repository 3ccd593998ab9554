// The Радио-86РК and its relatives: what differs between them, in one table.
// Each machine has the same KOI-7 N2 letters at 60h..7Eh; they differ in a few
// other codes, in their screens and control codes, in their tape files and in
// where their monitors keep the routines a program calls.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sumpleks {

enum class Machine { Rk86, Mikrosha, Micro80, Ut88, Apogee, Partner, Specialist };

// What the monitor does with bit 7 of a printed code.
enum class HighBit {
    Cleared,    // cleared first: 80h..FFh print as the code less 80h
    Attribute,  // kept: the code becomes a video attribute, and its cell shows nothing
    Inverted,   // kept: the cell is drawn inverted (it marks the cursor)
    Garbage,    // not masked: the bitmap screen draws bytes from beyond the font
};

// Whose character generator the machine's screen draws with (the Партнёр has
// the Радио-86РК's, the ЮТ-88 the Микро-80's).
enum class GlyphSet { Rk86, Mikrosha, Micro80, Apogee, Specialist };

// How the monitor reads the codes below 20h.
enum class Controls {
    Rk,                // the Радио-86РК's: CR, LF down in the same column, cursor moves, ESC Y, beep, 1Fh clear
    LineFeed,          // as Rk, except that LF starts a new line at column 0 and CR prints a blank cell
    LineFeedNoEscape,  // as LineFeed, without ESC Y and the beep: 1Bh and 07h print their glyphs
    Bitmap,            // LF starts a new line at column 0, CR returns to column 0, every other code is ignored
};

// The layout of a tape file (the block as the monitor writes it, without the
// leader of zeros and the sync byte).
enum class TapeLayout {
    Rk,          // S hi, S lo, E hi, E lo, data, 00h 00h E6h, checksum hi, lo
    Partner,     // as Rk with one 00h before the E6h
    Mikrosha,    // as Rk, the checksum hi, lo straight after the data
    Specialist,  // S lo, S hi, E lo, E hi, data, checksum lo, hi
};

enum class ChecksumKind {
    Rk,       // the monitor's: 16-bit sum of 257 x each byte but the last, plus the last into the low byte alone
    Sum16,    // the sum of the bytes, mod 65536
    XorPair,  // low byte: XOR of the bytes at even offsets; high byte: XOR of those at odd offsets
};

// How the machine's monitor writes a block as sound, at its default speed:
// phase encoding, most significant bit first, a level change in the middle of
// every bit; each bit a first and a second half, in CPU cycles.
struct TapeSound {
    std::uint32_t clockNum, clockDen;     // the CPU clock in Hz: clockNum / clockDen
    std::uint16_t firstHalf, secondHalf;  // the two halves of a bit, in cycles
    bool bitFirst;                        // the bit's level first, then its inverse (else the inverse first)
    std::uint16_t leader;                 // zero bytes before the sync byte E6h
    // How the monitor reads, in cycles: after it sees a change of the input,
    // it samples the level sampleAfter cycles later, plus the time its polling
    // loop took to see the change (pollMin to pollMax); and between a byte's
    // last sample and the next byte's first look at the input it spends
    // byteGap cycles of its own (0 where its read routine absorbs them).
    std::uint16_t sampleAfter, pollMin, pollMax, byteGap;
};

// Memory that is not free for a loaded block, above the free memory a cold
// start leaves: what it holds.
enum class AreaKind {
    Monitor,  // the monitor's variables and stack, which it uses while loading
    Screen,   // the screen's memory: a block loaded there shows on the screen
    Ports,    // the keyboard, tape and video chips' ports
    Rom,      // the monitor's ROM
    Unknown,  // memory this tool does not know to be free
};
struct MemoryArea {
    std::uint16_t first, last;
    AreaKind kind;
};

struct MachineInfo {
    Machine id;
    std::string_view name;       // as --machine takes it: rk86
    std::string_view russian;    // as the window names it: Радио-86РК
    std::string_view extension;  // of its tape files, with the dot: .rk
    int rows;                    // of its 64-column text screen (kMaxRows at most)
    bool clearsAtBottom;         // at the bottom the screen is cleared rather than scrolled
    HighBit highBit;
    Controls controls;
    bool lineFeedOnly;  // its monitor ends a line with LF alone (CR would print a blank cell or only return)
    // The line break its monitor prints: CR LF, or LF alone.
    std::string_view lineBreak() const noexcept { return lineFeedOnly ? "\n" : "\r\n"; }
    bool escapeClamped;     // ESC Y puts the cursor at the screen's edge where the position is past it (else it wraps)
    std::uint8_t hardSign;  // the code of Ъ, or 0 where the hard sign is written as the soft sign
    bool dollar;            // 24h shows "$", not "¤"
    GlyphSet glyphs;
    char32_t del;  // what its 7Fh shows as
    TapeLayout layout;
    ChecksumKind checksum;
    bool checksumOptional;  // real files often end with the data (the ЮТ-88's; the Микро-80's monitor writes none)
    std::uint16_t printChar;    // the monitor's routine that prints the character in C
    std::uint16_t printString;  // ... and the text at HL up to 00h
    std::uint16_t monitor;      // a jump here goes back to the monitor's prompt
    std::uint16_t start;        // where its programs usually load
    std::uint16_t ramTop;       // the last byte of free memory after a cold start
    TapeSound sound;
    std::span<const MemoryArea> reserved;  // from ramTop + 1 to FFFFh, in order, each address once
};

// The tallest screen of the family (the Микро-80's).
inline constexpr int kMaxRows = 32;

// Every machine, in the order of the enum.
std::span<const MachineInfo> machines() noexcept;
const MachineInfo& machineInfo(Machine m) noexcept;
// The machine --machine calls name, or nullptr.
const MachineInfo* machineNamed(std::string_view name) noexcept;
// The monitor's command that reads a block from tape: R on the Специалист, I on the others.
char loadCommand(Machine machine) noexcept;
// The machine whose tape files have this extension (with the dot, any case;
// .rkr, .gam and .pki are the Радио-86РК's too), or nullptr.
const MachineInfo* machineOfExtension(std::string_view extension) noexcept;

// A Windows-1251 character's code on a machine: decodesym()'s, except for the
// letters a machine has beyond the Радио-86РК's (the Микроша's Ъ at 7Fh,
// where the others write the hard sign as the soft sign).
std::uint8_t recodeFor(Machine machine, std::uint8_t c) noexcept;
// Whether the machine shows a character otherwise than it looks: doubtful(),
// except for "$" where 24h is "$", and the letters recodeFor() gives a code of its own.
bool doubtfulOn(Machine machine, std::uint8_t c) noexcept;
// The letters a machine has beyond the Радио-86РК's, for the fast paths that
// recode a block with decodesym()'s table: found in the block before it is
// recoded (in place), and given their own code after.
class OwnLetters {
public:
    explicit OwnLetters(Machine machine) noexcept;
    bool any() const noexcept { return code_ != 0; }
    // Before recoding: where the letters are.
    void find(const std::uint8_t* in, std::size_t n);
    // After: their codes.
    void set(std::uint8_t* out) const noexcept;

private:
    std::uint8_t code_;
    std::vector<std::size_t> at_;
};

}  // namespace sumpleks
