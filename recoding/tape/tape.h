// Tape files of the Радио-86РК family: a block of bytes with its start and end
// addresses and its checksum, laid out as each machine's monitor writes it, and
// a small 8080 program that prints a text through the monitor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machines.h"
#include "messages/messages.h"

namespace sumpleks::tape {

// An address as the messages write it: 3000h.
std::string hexAddress(std::uint16_t v);

// The byte a monitor looks for after a tape's leader, and (where the layout
// has one) between a block's data and its checksum; a recording played back
// inverted gives its complement.
inline constexpr std::uint8_t kSync = 0xE6, kSyncInverted = 0x19;

// A tape file's layout: the order of an address's bytes (little-endian on the
// Специалист, high byte first elsewhere), and the zeros the monitor writes
// between the data and the E6h before the checksum (-1: none, the checksum
// follows the data with no E6h).
bool littleEndian(const MachineInfo& m);
std::uint16_t address(const MachineInfo& m, const std::uint8_t* p);
int trailerZeros(const MachineInfo& m);
// Appends what comes between a block's data and its checksum: the zeros and E6h, or nothing.
void appendTrailerSync(std::vector<std::uint8_t>& out, const MachineInfo& m);

// The checksum a machine's monitor computes over a block's data (not its addresses).
std::uint16_t checksum(ChecksumKind kind, std::span<const std::uint8_t> data) noexcept;

// The most bytes a block loaded at start can hold: it ends at FFFFh at most.
constexpr std::size_t blockRoom(std::uint16_t start) noexcept { return 0x10000u - start; }

// Whether a block of size bytes loaded at start is safe on the machine: error
// when it reaches memory that is not free (the monitor's variables and stack,
// which it uses while loading, its ports or ROM, memory not known to be free),
// with the range that may be used; note when it covers the screen's memory, where
// a text loaded straight onto the screen may be meant.
struct LoadCheck {
    Message error, note;
};
LoadCheck loadCheck(const MachineInfo& machine, std::uint16_t start, std::size_t size);

// The tape file of a block of data (1 to blockRoom(start) bytes) loaded at start.
std::vector<std::uint8_t> write(const MachineInfo& machine, std::uint16_t start, std::span<const std::uint8_t> data);

// What a tape file holds, or what is wrong with it.
struct Block {
    std::uint16_t start = 0, end = 0;
    std::size_t offset = 0;                  // of the data in the file
    std::size_t size = 0;                    // end - start + 1
    std::uint16_t stored = 0, computed = 0;  // the checksums in the file and of its data
    Message error;                           // empty when the file is sound (a wrong checksum is an error)
    bool checksumWrong = false;
    bool leadingSync = false;  // the file keeps the sync byte E6h before its block
    bool unchecked = false;    // it ends with its data, as the machine's files may: no checksum to check
};

// Reads a tape file as the machine's monitor reads it: the addresses, the data,
// and (where the layout has them) any zeros up to the E6h before the checksum.
// A file that starts with E6h is read as it stands first and, where that fails,
// as a block after a leading sync byte (as .gam files keep it). Where the
// machine's files may end with their data (checksumOptional), one that does is
// sound but unchecked.
Block read(const MachineInfo& machine, std::span<const std::uint8_t> file);

// The program tape's block: an 8080 program at org that prints a line break and
// then the text through the monitor's character routine (byte by byte, so a 00h
// in the text is printed too) and jumps back to the monitor, followed by the
// line break and the text. The monitors leave the cursor on the G command's line
// (after its carriage return, which only returns, or on the ЮТ-88 and Микро-80
// prints a blank), so the text starts on a line of its own as the machine's
// screen preview shows it.
inline constexpr std::size_t kProgramSize = 27;  // the code
// The bytes of a program block before its text: the code and the machine's line break.
inline std::size_t programOverhead(const MachineInfo& machine) noexcept {
    return kProgramSize + machine.lineBreak().size();
}
std::vector<std::uint8_t> program(const MachineInfo& machine, std::uint16_t org, std::span<const std::uint8_t> text);
// The longest text a program at org can carry on this machine (0 when not even the program fits).
std::size_t programRoom(const MachineInfo& machine, std::uint16_t org) noexcept;
// Whether a block loaded at start is this tool's program for the machine; its text's offset and size when it is.
bool isProgram(const MachineInfo& machine, std::uint16_t start, std::span<const std::uint8_t> data,
               std::size_t& textOffset, std::size_t& textSize) noexcept;

}  // namespace sumpleks::tape
