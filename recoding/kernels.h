// Recoding of whole buffers: the table of decodesym() run by the widest vector
// unit the processor has, chosen once at run time, with the plain table loop as
// the portable fallback.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decodesym.h"

namespace sumpleks {

enum class Kernel { Scalar, Avx2, Avx512Vbmi };

const char* kernelName(Kernel kernel) noexcept;
bool kernelSupported(Kernel kernel) noexcept;
// The kernel in use: the one SUMPLEKS_KERNEL names (scalar, avx2 or
// avx512vbmi, to compare them on real input), or else the fastest this
// processor runs.
Kernel bestKernel() noexcept;
// What is wrong with SUMPLEKS_KERNEL: a name that is no kernel, or a kernel
// this processor lacks (which bestKernel() passes over); nothing when it is
// unset or fine.
struct KernelSetting {
    std::string name;
    bool missing;  // a kernel, but not this processor's
};
std::optional<KernelSetting> kernelSettingProblem();

// A character worth telling the user about: the machine will not show it as it
// looks here. Either its code is one the machine shows as something else ("`",
// "{", "|", "}", "~" show as Ю Ш Э Щ Ч, "$" as "¤"), or its result is not a
// 7-bit printable code (control characters other than the line breaks, tab
// included, which shows as a picture there; and everything from 0x7F up).
constexpr bool doubtful(Character c) noexcept {
    if (c == 0x24 || c == 0x60 || (c >= 0x7B && c <= 0x7E)) return true;
    const Character r = kRecodeTable[c];
    if (r == '\n' || r == '\r') return false;
    return r < 0x20 || r > 0x7E;
}

static_assert([] {
    for (int c = 0; c < 256; ++c)
        if (doubtful(static_cast<Character>(c)) && kRecodeTable[static_cast<std::size_t>(c)] != c) return false;
    return true;
}());

inline constexpr std::array<Character, 256> kDoubtfulTable = [] {
    std::array<Character, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = doubtful(static_cast<Character>(c)) ? 0xFF : 0;
    return table;
}();

// Recodes n characters from in to out (they may be the same buffer) with the best kernel.
void recodeBuffer(const Character* in, Character* out, std::size_t n) noexcept;
// Recodes a line (or any byte string) of Windows-1251 text. The result has the same length.
std::string recodeLine(std::string_view line);
void recodeBufferWith(Kernel kernel, const Character* in, Character* out, std::size_t n) noexcept;

// What recodeAndMark() finds in a block besides its doubtful characters: its
// line breaks (LF, CR LF or CR; a CR LF split between two blocks is one break),
// counted in the same pass, so that the text need not be searched again when
// there is nothing to report.
struct BlockScan {
    std::size_t marks = 0;           // doubtful characters, their indexes written to marks
    std::uint64_t breaks = 0;        // line breaks that end here: every CR, and every LF not right after a CR
    std::size_t afterLastBreak = 0;  // index just past the last CR or LF; 0 when there is none
    bool hasCr = false;
    bool hasLf = false;
    bool endsWithCr = false;
    // Some break is not a CR LF pair: an LF not right after a CR, or a CR before
    // anything but an LF (a CR at the very end, whose LF may come next, does not count).
    bool loneBreak = false;
    // Where every CR and LF is, in order, when the caller gave room for them.
    const std::uint32_t* breakAt = nullptr;
    std::size_t breakCount = 0;
};

// As recodeBuffer, and also writes to marks the index of every doubtful input
// character, in order, and scans the line breaks. afterCr: the text before this
// block ended with a CR (an LF at index 0 then completes that break). marks
// must have room for n entries, and so must breakAt, where given: it gets the
// index of every CR and LF. in and out may be the same buffer: a doubtful
// character is always its own result, so nothing a caller reports on is lost.
BlockScan recodeAndMark(const Character* in, Character* out, std::size_t n, std::uint32_t* marks, bool afterCr = false,
                        std::uint32_t* breakAt = nullptr) noexcept;
BlockScan recodeAndMarkWith(Kernel kernel, const Character* in, Character* out, std::size_t n, std::uint32_t* marks,
                            bool afterCr = false, std::uint32_t* breakAt = nullptr) noexcept;

// Removes every CR (cr) and every LF (lf) from text[0, n) in place; returns the
// length left. With the kernel in use: AVX-512 VBMI2's compress, AVX2's pshufb.
std::size_t dropBreaks(Character* text, std::size_t n, bool cr, bool lf) noexcept;
std::size_t dropBreaksWith(Kernel kernel, Character* text, std::size_t n, bool cr, bool lf) noexcept;

}  // namespace sumpleks
