// Small helpers for names and numbers in messages, shared by every front end:
// names compared as users type them (case aside), and hex digits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace sumpleks {

// ASCII letters compared without regard to case: "KOI8-R" names koi8-r.
constexpr char asciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }
constexpr bool sameName(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Two hex digits: "0D".
inline std::string hexByte(std::uint8_t b) { return {kHexDigits[b >> 4], kHexDigits[b & 15]}; }

}  // namespace sumpleks
