#include "machines.h"

#include <algorithm>
#include <array>
#include <string>

#include "kernels.h"
#include "names.h"

namespace sumpleks {
namespace {

// Addresses and free memory are the machines' monitors' own (their routine
// tables start at F800h, the Специалист's at C800h). Where the top of free
// memory is not known for certain (Микро-80, Партнёр) the lower bound of the
// family is taken, so that a program never reaches the monitor's own variables.
// The tape sound is what each monitor's save command writes, timed by running
// its own write loop: the Радио-86РК and Апогей at 16 MHz / 9, 767 and 826
// cycles a half; the Микроша slower (1242, 1301); the Партнёр 736, 745 and the
// Специалист 695, 721 with the bit's level first; the ЮТ-88 at 2 MHz, 768, 827.
// The Микро-80's monitor sets no speed: its write constant F75Dh is whatever
// RAM holds, and with 00h its own reader (read constant F75Ch 00h, sampling
// 3932 cycles after an edge) cannot read what it wrote. Its halves here are
// those its write loop makes with F75Dh = B2h (15 x 178 cycles and the loop's
// own), 2767 and 2796: a reader sampling 3932 cycles after the mid-bit change
// falls between the two edges after it from 0.71 to 1.41 of that speed, the
// middle of its window.
// The memory above each machine's free memory, from the notes on the family:
// the monitors' tape constants (variables) at 762Fh-7630h (Радио-86РК and
// Микроша), E12Fh-E130h (Апогей), 7605h-7606h (Партнёр), F7CFh-F7D0h (ЮТ-88),
// F75Ch-F75Dh (Микро-80) and 8FDFh-8FFFh (Специалист); the Радио-86РК's screen at
// 76D0h; the tape ports at 8002h, C002h, ED02h, D902h and FF01h; the monitors'
// tables at F800h (C800h on the Специалист). The bounds between those known
// points are taken on the safe side: what is not known to be free is reserved.
constexpr MemoryArea kRk86Areas[] = {{0x7600, 0x76CF, AreaKind::Monitor},
                                     {0x76D0, 0x7FFF, AreaKind::Screen},
                                     {0x8000, 0xF7FF, AreaKind::Ports},
                                     {0xF800, 0xFFFF, AreaKind::Rom}};
constexpr MemoryArea kMicro80Areas[] = {
    {0x7600, 0xF6FF, AreaKind::Unknown}, {0xF700, 0xF7FF, AreaKind::Monitor}, {0xF800, 0xFFFF, AreaKind::Rom}};
constexpr MemoryArea kUt88Areas[] = {
    {0xE000, 0xF6FF, AreaKind::Unknown}, {0xF700, 0xF7FF, AreaKind::Monitor}, {0xF800, 0xFFFF, AreaKind::Rom}};
constexpr MemoryArea kApogeeAreas[] = {
    {0xE100, 0xEBFF, AreaKind::Monitor}, {0xEC00, 0xEFFF, AreaKind::Ports}, {0xF000, 0xFFFF, AreaKind::Rom}};
constexpr MemoryArea kPartnerAreas[] = {
    {0x7600, 0x7FFF, AreaKind::Monitor}, {0x8000, 0xF7FF, AreaKind::Unknown}, {0xF800, 0xFFFF, AreaKind::Rom}};
constexpr MemoryArea kSpecialistAreas[] = {{0x7F00, 0x8FFF, AreaKind::Monitor},
                                           {0x9000, 0xBFFF, AreaKind::Screen},
                                           {0xC000, 0xEFFF, AreaKind::Rom},
                                           {0xF000, 0xFFFF, AreaKind::Ports}};

// The tape timing is the monitors' own, measured by running their write and
// read loops; the Специалист's byte gap is counted from its read routine (the
// cycles from a byte's last sample at C39Ah through its return, the caller
// storing the byte, to the next call's first look at the input at C37Ch).
// Elsewhere it is 0: the Радио-86РК and Апогей read a byte's last bit earlier
// to absorb it, and the other monitors' gaps were not counted (they load every
// offered rate in MAME).
// clang-format off
constexpr std::array<MachineInfo, 7> kMachines = {{
    // id, name, russian, extension, rows, clearsAtBottom, highBit, controls, lineFeedOnly, escapeClamped,
    // hardSign, dollar, glyphs, del, layout, checksum, checksumOptional, printChar, printString, monitor, start, ramTop,
    // sound {clockNum, clockDen, firstHalf, secondHalf, bitFirst, leader, sampleAfter, pollMin, pollMax, byteGap},
    // reserved
    {Machine::Rk86, "rk86", "Радио-86РК", ".rk", 25, false, HighBit::Cleared, Controls::Rk, false, false, 0, false,
     GlyphSet::Rk86, U'█', TapeLayout::Rk, ChecksumKind::Rk, false, 0xF809, 0xF818, 0xF86C, 0x0000, 0x75FF,
     {16000000, 9, 767, 826, false, 256, 1133, 30, 110, 0}, kRk86Areas},
    {Machine::Mikrosha, "mikrosha", "Микроша", ".rkm", 25, false, HighBit::Cleared, Controls::Rk, false, false, 0x7F,
     false, GlyphSet::Mikrosha, U'Ъ', TapeLayout::Mikrosha, ChecksumKind::XorPair, false, 0xF809, 0xF818, 0xF89D, 0x0000,
     0x75FF, {16000000, 9, 1242, 1301, false, 256, 1483, 30, 120, 0}, kRk86Areas},
    {Machine::Micro80, "micro80", "Микро-80", ".rk8", 32, true, HighBit::Cleared, Controls::LineFeedNoEscape, true,
     false, 0, true, GlyphSet::Micro80, U'█', TapeLayout::Rk, ChecksumKind::Rk, true, 0xF809, 0xF818, 0xF829, 0x0000,
     0x75FF, {2000000, 1, 2767, 2796, false, 256, 3932, 10, 30, 0}, kMicro80Areas},
    {Machine::Ut88, "ut88", "ЮТ-88", ".rku", 28, false, HighBit::Inverted, Controls::LineFeed, true, false, 0, true,
     GlyphSet::Micro80, U'█', TapeLayout::Rk, ChecksumKind::Sum16, true, 0xF809, 0xF818, 0xF86C, 0x0000, 0xDFFF,
     {2000000, 1, 768, 827, false, 256, 1114, 20, 70, 0}, kUt88Areas},
    {Machine::Apogee, "apogee", "Апогей БК-01", ".rka", 25, false, HighBit::Attribute, Controls::Rk, false, false, 0,
     false, GlyphSet::Apogee, U'▒', TapeLayout::Rk, ChecksumKind::Rk, false, 0xF809, 0xF818, 0xF875, 0x0000, 0xE0FF,
     {16000000, 9, 767, 826, false, 256, 1133, 30, 110, 0}, kApogeeAreas},
    {Machine::Partner, "partner", "Партнёр 01.01", ".rkp", 25, false, HighBit::Cleared, Controls::Rk, false, true, 0,
     false, GlyphSet::Rk86, U'█', TapeLayout::Partner, ChecksumKind::Rk, false, 0xF809, 0xF818, 0xF8C9, 0x0100, 0x75FF,
     {16000000, 9, 736, 745, true, 256, 1107, 10, 30, 0}, kPartnerAreas},
    {Machine::Specialist, "specialist", "Специалист", ".rks", 25, false, HighBit::Garbage, Controls::Bitmap, true, false,
     0, true, GlyphSet::Specialist, U'█', TapeLayout::Specialist, ChecksumKind::Rk, false, 0xC809, 0xC818, 0xC800, 0x0000,
     0x7EFF, {2000000, 1, 695, 721, true, 255, 984, 30, 80, 223}, kSpecialistAreas},
}};
// clang-format on

static_assert([] {
    for (std::size_t i = 0; i < kMachines.size(); ++i)
        if (static_cast<std::size_t>(kMachines[i].id) != i) return false;
    return true;
}());
// The reserved areas follow the free memory without a gap up to FFFFh.
static_assert([] {
    for (const MachineInfo& m : kMachines) {
        unsigned next = m.ramTop + 1u;
        for (const MemoryArea& a : m.reserved) {
            if (a.first != next || a.last < a.first) return false;
            next = a.last + 1u;
        }
        if (next != 0x10000) return false;
    }
    return true;
}());
static_assert(std::max_element(kMachines.begin(), kMachines.end(), [](const MachineInfo& a, const MachineInfo& b) {
                  return a.rows < b.rows;
              })->rows == kMaxRows);

}  // namespace

std::span<const MachineInfo> machines() noexcept { return kMachines; }

const MachineInfo& machineInfo(Machine m) noexcept { return kMachines[static_cast<std::size_t>(m)]; }

const MachineInfo* machineNamed(std::string_view name) noexcept {
    for (const MachineInfo& m : kMachines)
        if (sameName(m.name, name)) return &m;
    return nullptr;
}

char loadCommand(Machine machine) noexcept { return machine == Machine::Specialist ? 'R' : 'I'; }

const MachineInfo* machineOfExtension(std::string_view extension) noexcept {
    for (const std::string_view rk : {".rkr", ".gam", ".pki"})
        if (sameName(rk, extension)) return &kMachines[0];
    for (const MachineInfo& m : kMachines)
        if (sameName(m.extension, extension)) return &m;
    return nullptr;
}

namespace {
constexpr bool hardSign(std::uint8_t c) { return c == 0xDA || c == 0xFA; }  // Ъ ъ
}  // namespace

std::uint8_t recodeFor(Machine machine, std::uint8_t c) noexcept {
    const std::uint8_t own = machineInfo(machine).hardSign;
    return own != 0 && hardSign(c) ? own : kRecodeTable[c];
}

bool doubtfulOn(Machine machine, std::uint8_t c) noexcept {
    if (c == '$' && machineInfo(machine).dollar) return false;
    return doubtful(c);
}

OwnLetters::OwnLetters(Machine machine) noexcept : code_(machineInfo(machine).hardSign) {}

void OwnLetters::find(const std::uint8_t* in, std::size_t n) {
    at_.clear();
    if (code_ == 0) return;
    for (std::size_t i = 0; i < n; ++i)
        if (hardSign(in[i])) at_.push_back(i);
}

void OwnLetters::set(std::uint8_t* out) const noexcept {
    for (const std::size_t i : at_) out[i] = code_;
}

}  // namespace sumpleks
