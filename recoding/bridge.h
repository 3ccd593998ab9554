// Windows-1251 as seen from Unicode text, and the recoding of UTF-16 text
// through decodesym().
//
// A character that has a Windows-1251 form is recoded as that byte and the result
// is given back as its Windows-1251 character: the machine's codes 0x60..0x7E come
// out as "`", "a".."z", "{", "|", "}", "~", results from 0x80 up (such as "№") stay
// as they were. Every other UTF-16 unit, surrogates included, is kept unchanged, so
// nothing is ever dropped or replaced and the length never changes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "decodesym.h"

namespace sumpleks {

// Windows-1251 byte to Unicode. 0x98 is the one byte the code page leaves
// unassigned; like Windows itself (and ICU) we carry it as U+0098, so that every
// byte has a character and back.
inline constexpr std::array<char16_t, 256> kCp1251ToUnicode = [] {
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 0x80; ++b) table[static_cast<std::size_t>(b)] = static_cast<char16_t>(b);
    constexpr char16_t upper[0x40] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
        0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    };
    for (int b = 0x80; b < 0xC0; ++b) table[static_cast<std::size_t>(b)] = upper[b - 0x80];
    // 0xC0..0xFF: "А".."я" in alphabetical order, without "Ё"/"ё".
    for (int b = 0xC0; b < 0x100; ++b) table[static_cast<std::size_t>(b)] = static_cast<char16_t>(0x0410 + (b - 0xC0));
    return table;
}();

namespace detail {
// Highest code point with a Windows-1251 form ("™", U+2122).
inline constexpr std::size_t kBridgeSize = 0x2123;

// For every UTF-16 unit below kBridgeSize: its recoded form (itself when it has
// no Windows-1251 form). Built from the two tables above, so decodesym() stays
// the only definition of the mapping.
inline constexpr std::array<char16_t, kBridgeSize> kBridge = [] {
    std::array<char16_t, kBridgeSize> table{};
    for (std::size_t u = 0; u < kBridgeSize; ++u) table[u] = static_cast<char16_t>(u);
    for (int b = 0; b < 256; ++b) {
        const char16_t u = kCp1251ToUnicode[static_cast<std::size_t>(b)];
        table[u] = kCp1251ToUnicode[kRecodeTable[static_cast<std::size_t>(b)]];
    }
    return table;
}();

// For every code point below kBridgeSize: its Windows-1251 byte, or -1.
inline constexpr std::array<short, kBridgeSize> kFromUnicode = [] {
    std::array<short, kBridgeSize> table{};
    table.fill(-1);
    for (int b = 0; b < 256; ++b) table[kCp1251ToUnicode[static_cast<std::size_t>(b)]] = static_cast<short>(b);
    return table;
}();
}  // namespace detail

// The Windows-1251 byte of a Unicode character, or -1 when it has none.
constexpr int toCp1251(char32_t u) noexcept { return u < detail::kBridgeSize ? detail::kFromUnicode[u] : -1; }

// Recodes one UTF-16 unit as described above.
constexpr char16_t recodeUnit(char16_t u) noexcept { return u < detail::kBridgeSize ? detail::kBridge[u] : u; }

// Recodes n UTF-16 units from in to out; in and out may be the same buffer.
void recodeUtf16(const char16_t* in, char16_t* out, std::size_t n) noexcept;

std::u16string recodeUtf16(std::u16string_view text);

}  // namespace sumpleks
