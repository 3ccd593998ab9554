// Recoding of whole buffers: the table of decodesym() run by the widest vector
// unit the processor has, chosen once at run time, with the plain table loop as
// the portable fallback.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decodesym.h"

namespace sumpleks {

enum class Kernel { Scalar, Avx2, Avx512Vbmi };

const char* kernelName(Kernel kernel) noexcept;
bool kernelSupported(Kernel kernel) noexcept;
// The fastest kernel this processor runs.
Kernel bestKernel() noexcept;

// A character worth telling the user about: the machine will not show it as it
// looks here. Either its code is one the machine shows as a Cyrillic letter
// although it is not one ("`", "{", "|", "}", "~" show as Ю Ш Э Щ Ч), or its
// result is not a 7-bit printable code (control characters other than tab and
// the line breaks, and everything from 0x7F up).
constexpr bool doubtful(Character c) noexcept {
    if (c == 0x60 || (c >= 0x7B && c <= 0x7E)) return true;
    const Character r = kRecodeTable[c];
    if (r == '\t' || r == '\n' || r == '\r') return false;
    return r < 0x20 || r > 0x7E;
}

static_assert([] {
    for (int c = 0; c < 256; ++c)
        if (doubtful(static_cast<Character>(c)) && kRecodeTable[static_cast<std::size_t>(c)] != c) return false;
    return true;
}());

// Characters recodeAndMark() reports: the doubtful ones and the line breaks,
// which callers need to find anyway and get here for free.
constexpr bool marked(Character c) noexcept { return doubtful(c) || c == '\n' || c == '\r'; }

inline constexpr std::array<Character, 256> kMarkTable = [] {
    std::array<Character, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = marked(static_cast<Character>(c)) ? 0xFF : 0;
    return table;
}();

// Recodes n characters from in to out (they may be the same buffer) with the best kernel.
void recodeBuffer(const Character* in, Character* out, std::size_t n) noexcept;
void recodeBufferWith(Kernel kernel, const Character* in, Character* out, std::size_t n) noexcept;

// As recodeBuffer, and also writes to marks the index of every marked input
// character (doubtful, CR or LF), in order; returns how many. marks must have
// room for n entries. in and out may be the same buffer: a doubtful character
// is always its own result, so nothing a caller reports on is lost.
std::size_t recodeAndMark(const Character* in, Character* out, std::size_t n, std::uint32_t* marks) noexcept;
std::size_t recodeAndMarkWith(Kernel kernel, const Character* in, Character* out, std::size_t n,
                              std::uint32_t* marks) noexcept;

}  // namespace sumpleks
