/*
 * Turns memory blocks into the bytes of a machine's tape file and back: start address, inclusive
 * end address, data, on some layouts zeros and a sync byte, then a 16-bit checksum. Writing and
 * reading share the helpers for byte order, trailer and checksum, so both sides follow one
 * description of the machine. A second part wraps text in a small 8080 routine that prints it, and
 * recognises such a block by generating the routine again and comparing. The last part tests a
 * block's address range against the machine's reserved memory. No state is kept between calls.
 */
#include "tape/tape.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "names.h"

namespace sumpleks::tape {
namespace {

std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

void put16(std::vector<std::uint8_t>& out, std::uint16_t v, bool little) {
    out.push_back(little ? lo(v) : hi(v));
    out.push_back(little ? hi(v) : lo(v));
}

std::uint16_t get16(const std::uint8_t* p, bool little) {
    // The bytes widen to int before the shift, so no bits are lost: 34h 12h gives 1234h when
    // little, 3412h otherwise.
    return little ? static_cast<std::uint16_t>(p[0] | p[1] << 8) : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

}  // namespace

bool littleEndian(const MachineInfo& m) { return m.layout == TapeLayout::Specialist; }

std::uint16_t address(const MachineInfo& m, const std::uint8_t* p) { return get16(p, littleEndian(m)); }

// A negative result means the layout has no sync byte before the checksum at all; 0 would still
// mean a sync byte, with no zeros ahead of it. Callers therefore test the sign.
int trailerZeros(const MachineInfo& m) {
    switch (m.layout) {
        case TapeLayout::Rk: return 2;
        case TapeLayout::Partner: return 1;
        case TapeLayout::Mikrosha:
        case TapeLayout::Specialist: return -1;
    }
    return -1;
}

void appendTrailerSync(std::vector<std::uint8_t>& out, const MachineInfo& m) {
    const int zeros = trailerZeros(m);
    if (zeros < 0) return;
    out.insert(out.end(), static_cast<std::size_t>(zeros), 0x00);
    out.push_back(kSync);
}

std::string hexAddress(std::uint16_t v) {
    return hexByte(static_cast<std::uint8_t>(v >> 8)) + hexByte(static_cast<std::uint8_t>(v)) + 'h';
}

std::uint16_t checksum(ChecksumKind kind, std::span<const std::uint8_t> data) noexcept {
    switch (kind) {
        case ChecksumKind::Rk: {
            // As the monitor adds: the byte into the low half, then the byte and
            // that carry into the high half; the last byte into the low half alone.
            std::uint8_t l = 0, h = 0;
            for (std::size_t i = 0; i < data.size(); ++i) {
                const unsigned sum = l + data[i];
                l = static_cast<std::uint8_t>(sum);
                // The carry out of the low half goes in here, except on the last byte. For F0h 20h
                // 05h the low half runs F0h, 10h, 15h and the high half F0h, 11h, then stays,
                // giving 1115h.
                if (i + 1 < data.size()) h = static_cast<std::uint8_t>(h + data[i] + (sum >> 8));
            }
            return static_cast<std::uint16_t>(h << 8 | l);
        }
        case ChecksumKind::Sum16: {
            std::uint16_t s = 0;
            for (const std::uint8_t b : data) s = static_cast<std::uint16_t>(s + b);
            return s;
        }
        case ChecksumKind::XorPair: {
            std::uint8_t even = 0, odd = 0;
            // Parity is that of the offset in the data, not of the memory address: 12h 34h 56h
            // gives 44h for even, 34h for odd, so 3444h.
            for (std::size_t i = 0; i < data.size(); ++i) (i % 2 == 0 ? even : odd) ^= data[i];
            return static_cast<std::uint16_t>(odd << 8 | even);
        }
    }
    return 0;
}

std::vector<std::uint8_t> write(const MachineInfo& m, std::uint16_t start, std::span<const std::uint8_t> data) {
    // Empty data has to be refused: the end address is inclusive, so a size of 0 would put it one
    // below the start.
    if (data.empty() || data.size() > blockRoom(start))
        throw std::length_error("a tape block of 1 to 65536 bytes ending at FFFFh at most");
    const bool little = littleEndian(m);
    std::vector<std::uint8_t> out;
    // The 12 covers everything around the data: 4 bytes of addresses, at most 3 of trailer, 2 of
    // checksum.
    out.reserve(data.size() + 12);
    put16(out, start, little);
    put16(out, static_cast<std::uint16_t>(start + data.size() - 1), little);
    out.insert(out.end(), data.begin(), data.end());
    appendTrailerSync(out, m);
    // The sum covers the data alone, not the addresses or the trailer.
    put16(out, checksum(m.checksum, data), little);
    return out;
}

namespace {
// Reads the block that starts at offset at of the file.
Block readAt(const MachineInfo& m, std::span<const std::uint8_t> file, std::size_t at) {
    // Fields are filled in as parsing advances, so a block returned with an error still carries
    // whatever was read before it.
    Block b;
    b.leadingSync = at > 0;
    const bool little = littleEndian(m);
    // The subtraction cannot wrap: the offset is 0, or 1 when read() has seen a first byte.
    if (file.size() - at < 4) {
        b.error = Message(file.size() == at ? "tape.empty" : "tape.cut-in-addresses");
        return b;
    }
    b.start = get16(&file[at], little);
    b.end = get16(&file[at + 2], little);
    at += 4;
    if (b.end < b.start) {
        b.error =
            Message("tape.end-below-start",
                    {{"end", hexAddress(b.end)}, {"start", hexAddress(b.start)}, {"machine", std::string(m.russian)}});
        return b;
    }
    b.offset = at;
    // Widened before adding 1, because 0000h to FFFFh is 65536 bytes, which 16 bits cannot hold.
    // Equal addresses mean one byte.
    b.size = static_cast<std::size_t>(b.end - b.start) + 1;
    if (file.size() - at < b.size) {
        b.error = Message("tape.cut-in-data", {{"start", hexAddress(b.start)},
                                               {"end", hexAddress(b.end)},
                                               {"size", bytesMessage(b.size)},
                                               {"n", std::uint64_t(file.size() - at)}});
        return b;
    }
    at += b.size;
    b.computed = checksum(m.checksum, file.subspan(b.offset, b.size));
    // Only a file that ends exactly with its data may go without a checksum; with anything after
    // the data, the checks below apply. The computed sum is already set for the caller.
    if (at == file.size() && m.checksumOptional) {
        b.unchecked = true;
        return b;
    }
    if (trailerZeros(m) >= 0) {
        // As the monitor does: any zeros, then the E6h before the checksum.
        while (at < file.size() && file[at] == 0) ++at;
        if (at == file.size()) {
            b.error = Message("tape.cut-no-sync");
            return b;
        }
        if (file[at] != kSync) {
            // The byte is formatted as a 16-bit value, so the first two digits, always zero, are
            // cut off.
            b.error =
                Message("tape.no-sync", {{"found", hexAddress(file[at]).substr(2)}, {"offset", std::uint64_t(at)}});
            return b;
        }
        ++at;
    }
    if (file.size() - at < 2) {
        b.error = Message("tape.cut-no-checksum");
        return b;
    }
    b.stored = get16(&file[at], little);
    if (b.stored != b.computed) {
        // Tells read() that this attempt got as far as comparing checksums, unlike the other
        // errors.
        b.checksumWrong = true;
        b.error = Message("tape.checksum", {{"stored", hexAddress(b.stored)}, {"computed", hexAddress(b.computed)}});
    }
    return b;
}
}  // namespace

// A first byte of E6h may be a recorded sync byte or part of the start address, so the file is
// read as it stands first and from its second byte only if that fails. With high byte first, E6h
// 01h 00h 01h 02h gives E601h to 0001h, which is refused, then 0100h to 0102h.
Block read(const MachineInfo& m, std::span<const std::uint8_t> file) {
    Block b = readAt(m, file, 0);
    if (!b.error.empty() && !file.empty() && file[0] == kSync) {
        // Neither reading sound: the one that got as far as a checksum says most.
        Block after = readAt(m, file, 1);
        if (after.error.empty() || !b.checksumWrong) return after;
    }
    return b;
}

namespace {

// The program, for the text's address and length: HL walks the text, DE counts
// what is left, the monitor prints C.
std::array<std::uint8_t, kProgramSize> code(const MachineInfo& m, std::uint16_t org, std::uint16_t length) {
    const std::uint16_t text = static_cast<std::uint16_t>(org + kProgramSize);
    // Offsets into the bytes below: 6 follows the two LXI instructions, 24 is the final JMP.
    // Adding or removing an instruction means changing these and kProgramSize.
    const std::uint16_t loop = static_cast<std::uint16_t>(org + 6), done = static_cast<std::uint16_t>(org + 24);
    // DCX D sets no flags, so the count is tested by ORing D and E; testing at the top also makes
    // a length of 0 print nothing. HL and DE are saved around the call, so the loop does not rely
    // on the monitor's routine preserving them.
    return {
        0x21, lo(text),        hi(text),         // LXI H,text
        0x11, lo(length),      hi(length),       // LXI D,length
        0x7A,                                    // loop: MOV A,D
        0xB3,                                    //       ORA E
        0xCA, lo(done),        hi(done),         //       JZ done
        0x4E,                                    //       MOV C,M
        0xE5,                                    //       PUSH H
        0xD5,                                    //       PUSH D
        0xCD, lo(m.printChar), hi(m.printChar),  //       CALL printChar
        0xD1,                                    //       POP D
        0xE1,                                    //       POP H
        0x23,                                    //       INX H
        0x1B,                                    //       DCX D
        0xC3, lo(loop),        hi(loop),         //       JMP loop
        0xC3, lo(m.monitor),   hi(m.monitor),    // done: JMP monitor
    };
}

}  // namespace

// Both subtractions are guarded because the sizes are unsigned: an origin above the top of RAM, or
// too little space for the overhead, yields 0 rather than a huge number.
std::size_t programRoom(const MachineInfo& m, std::uint16_t org) noexcept {
    const std::size_t free = org > m.ramTop ? 0 : static_cast<std::size_t>(m.ramTop - org) + 1;
    return free < programOverhead(m) ? 0 : free - programOverhead(m);
}

std::vector<std::uint8_t> program(const MachineInfo& m, std::uint16_t org, std::span<const std::uint8_t> text) {
    if (programRoom(m, org) < text.size() || programOverhead(m) > blockRoom(org))
        throw std::length_error("the text does not fit");
    const std::string_view lineBreak = m.lineBreak();
    // The length includes the line break, which sits directly after the code and is printed before
    // the text.
    const auto c = code(m, org, static_cast<std::uint16_t>(lineBreak.size() + text.size()));
    std::vector<std::uint8_t> block(programOverhead(m) + text.size());
    std::copy(c.begin(), c.end(), block.begin());
    std::copy(lineBreak.begin(), lineBreak.end(), block.begin() + kProgramSize);
    std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(programOverhead(m)));
    return block;
}

// The code depends on address and length, so it is regenerated for this block's own values and
// must match byte for byte; the same bytes loaded at another address are not recognised. The two
// outputs are written only on success.
bool isProgram(const MachineInfo& m, std::uint16_t start, std::span<const std::uint8_t> data, std::size_t& textOffset,
               std::size_t& textSize) noexcept {
    const std::string_view lineBreak = m.lineBreak();
    if (data.size() < programOverhead(m)) return false;
    const std::size_t length = data.size() - kProgramSize;
    // Checked before the cast below, which would otherwise wrap a longer length to a wrong one.
    if (length > 0xFFFF) return false;
    const auto c = code(m, start, static_cast<std::uint16_t>(length));
    if (!std::equal(c.begin(), c.end(), data.begin()) ||
        !std::equal(lineBreak.begin(), lineBreak.end(), data.begin() + kProgramSize))
        return false;
    textOffset = programOverhead(m);
    textSize = data.size() - textOffset;
    return true;
}

// The first overlap with a reserved area other than the screen ends the scan with an error;
// overlapping the screen only leaves a note. A result can hold both, if the screen comes earlier
// in the list.
LoadCheck loadCheck(const MachineInfo& m, std::uint16_t start, std::size_t size) {
    LoadCheck check;
    if (size == 0) return check;
    // Computed wider than 16 bits and clamped: start FFF0h with size 20h would reach 1000Fh, so
    // FFFFh is used.
    const unsigned last = std::min<unsigned>(0xFFFF, start + static_cast<unsigned>(size) - 1);
    const auto range = [](unsigned first, unsigned end) {
        return hexAddress(static_cast<std::uint16_t>(first)) + "-" + hexAddress(static_cast<std::uint16_t>(end));
    };
    for (const MemoryArea& a : m.reserved) {
        // Both ranges include their last address, so sharing a single byte counts as an overlap.
        if (a.last < start || a.first > last) continue;
        // Indexed by the numeric value of AreaKind, so the order must follow that enumeration.
        static constexpr std::string_view kWhat[] = {"area.monitor-variables", "area.screen", "area.ports", "area.rom",
                                                     "area.unknown"};
        const Message what(kWhat[static_cast<int>(a.kind)]);
        if (a.kind == AreaKind::Screen) {
            if (check.note.empty())
                check.note =
                    Message("tape.covers-screen",
                            {{"block", range(start, last)}, {"what", what.nested()}, {"area", range(a.first, a.last)}});
            continue;
        }
        // This asks whether the machine has a screen area at all, not whether the block touches
        // it; it only selects the wording.
        const bool screen = std::any_of(m.reserved.begin(), m.reserved.end(),
                                        [](const MemoryArea& r) { return r.kind == AreaKind::Screen; });
        check.error = Message(screen ? "tape.reaches-or-screen" : "tape.reaches", {{"block", range(start, last)},
                                                                                   {"what", what.nested()},
                                                                                   {"area", range(a.first, a.last)},
                                                                                   {"machine", std::string(m.russian)},
                                                                                   {"free", range(0, m.ramTop)}});
        return check;
    }
    return check;
}

}  // namespace sumpleks::tape
