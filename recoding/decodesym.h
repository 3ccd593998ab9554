// Recoding of Windows-1251 text into the character codes of the Radio-86RK.
//
// The machine's Cyrillic letters follow KOI-7 N2: the capitals sit at 0x60..0x7E,
// where ASCII has "`", "a".."z", "{", "|", "}", "~", and there are no lowercase
// letters of either alphabet. decodesym() is the definition of the mapping; the
// 256-entry table below is derived from it at compile time and is what whole lines
// and buffers go through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sumpleks {

// One 8-bit code unit of Windows-1251, always compared unsigned.
using Character = std::uint8_t;

// The machine's Cyrillic block in code order, held as Windows-1251 lowercase
// letters: position p (1-based) has the code p + 95, from "ю" (0x60) to "ч"
// (0x7E). 31 letters: the machine has no hard sign.
inline constexpr std::array<Character, 31> kLookup = {
    0xFE, 0xE0, 0xE1, 0xF6, 0xE4, 0xE5, 0xF4, 0xE3, 0xF5, 0xE8, 0xE9,  // ю а б ц д е ф г х и й
    0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xFF, 0xF0, 0xF1, 0xF2, 0xF3,  // к л м н о п я р с т у
    0xE6, 0xE2, 0xFC, 0xFB, 0xE7, 0xF8, 0xFD, 0xF9, 0xF7,              // ж в ь ы з ш э щ ч
};

// First step: Russian capitals to lowercase, "Ё"/"ё" to "е", both hard signs to
// the soft sign, Latin lowercase to Latin capitals (their codes are Cyrillic
// letters on the machine). Everything else is left alone.
constexpr Character fold(Character c) noexcept {
    if (c >= 0x61 && c <= 0x7A) return static_cast<Character>(c - 0x20);
    if (c == 0xA8 || c == 0xB8) return 0xE5;
    if (c == 0xDA || c == 0xFA) return 0xFC;
    if (c >= 0xC0 && c <= 0xDF) return static_cast<Character>(c + 0x20);
    return c;
}

// Recodes one Windows-1251 character to the machine's code for the same letter.
// Defined for all 256 values; never fails.
constexpr Character decodesym(Character c) noexcept {
    const Character folded = fold(c);
    Character result = folded;
    // All 31 positions are compared; the letters are distinct, so at most one matches.
    for (int p = 1; p <= 31; ++p) {
        if (kLookup[static_cast<std::size_t>(p - 1)] == folded) result = static_cast<Character>(p + 95);
    }
    return result;
}

// decodesym() for every value, as a table for the hot paths.
inline constexpr std::array<Character, 256> kRecodeTable = [] {
    std::array<Character, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = decodesym(static_cast<Character>(c));
    return table;
}();

}  // namespace sumpleks
