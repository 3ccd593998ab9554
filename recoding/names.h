// Small helpers for names and numbers in messages, shared by every front end:
// names compared as users type them (case aside), lists of names as a sentence
// gives them ("a, b or c"), and hex digits.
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

// The names of a table's entries, name(entry) for each one it lists:
// "a, b, c or d" for messages (orLast), "a, b, c, d" for help texts.
template <typename Table, typename Name>
std::string nameList(const Table& table, Name&& name, bool orLast = true) {
    std::size_t total = 0, shown = 0;
    for (const auto& entry : table) total += !name(entry).empty();
    std::string list;
    for (const auto& entry : table) {
        const auto n = name(entry);  // (a string_view, or a string of its own kept while it is used)
        if (n.empty()) continue;
        if (shown > 0) list += orLast && shown + 1 == total ? " or " : ", ";
        list += n;
        ++shown;
    }
    return list;
}

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Two hex digits: "0D".
inline std::string hexByte(std::uint8_t b) { return {kHexDigits[b >> 4], kHexDigits[b & 15]}; }

}  // namespace sumpleks
