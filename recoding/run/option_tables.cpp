/*
 * Looks up option values in the constant tables of the header and parses the values that have no
 * table: addresses, labels and file extensions. A lookup by name returns a pointer to the table's
 * own row, which stays valid for the whole run, or nullptr for an unknown name. A lookup by value
 * returns a reference and has no way to report a miss.
 */
#include "run/option_tables.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace sumpleks {

namespace {

template <typename Table>
auto named(const Table& table, std::string_view name) -> decltype(&*std::begin(table)) {
    // The loop variable must stay a reference: the address returned is that of the table's row,
    // and a copy would be gone on return.
    for (const auto& entry : table)
        if (sameName(entry.name, name)) return &entry;
    return nullptr;
}

}  // namespace

const EncodingEntry* encodingNamed(std::string_view name) {
    for (const EncodingEntry& entry : kEncodings) {
        if (sameName(entry.name, name)) return &entry;
        // The alias array has two places whatever the encoding, so unused ones are empty and must
        // be skipped, or an empty name could match them.
        for (const std::string_view alias : entry.aliases)
            if (!alias.empty() && sameName(alias, name)) return &entry;
    }
    return nullptr;
}

// The value must have a row in kEncodings, as the search result is dereferenced unchecked;
// Encoding::Machine, for one, has none.
const EncodingEntry& encodingEntry(Encoding e) {
    return *std::find_if(std::begin(kEncodings), std::end(kEncodings),
                         [&](const EncodingEntry& x) { return x.value == e; });
}

const FormatEntry* formatNamed(std::string_view name) { return named(kFormats, name); }

const FormatEntry& formatEntry(Format f) {
    return *std::find_if(std::begin(kFormats), std::end(kFormats), [&](const FormatEntry& x) { return x.value == f; });
}

const EolEntry* eolNamed(std::string_view name) { return named(kEols, name); }
const LanguageEntry* languageNamed(std::string_view name) { return named(kLanguages, name); }
const DecodeInputEntry* decodeInputNamed(std::string_view name) { return named(kDecodeInputs, name); }
const LiteralsEntry* literalsNamed(std::string_view name) { return named(kLiterals, name); }

// Compares exactly, unlike the other lookups, because DB and db are separate rows.
const SpellingEntry* spelt(std::span<const SpellingEntry> table, std::string_view name) {
    const auto e = std::find_if(table.begin(), table.end(), [&](const SpellingEntry& x) { return x.name == name; });
    return e == table.end() ? nullptr : &*e;
}

std::optional<std::uint16_t> parseAddress(std::string_view text) {
    std::string_view digits;
    if (text == "0") return 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) digits = text.substr(2);
    else if (text.size() > 1 && text[0] == '$') digits = text.substr(1);
    else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) digits = text.substr(0, text.size() - 1);
    else return std::nullopt;
    // Five digits leave room for a leading zero, as in 0FFFFh; 12345h also passes here and is
    // refused by the range check below.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return std::nullopt;
    const unsigned long value = std::stoul(std::string(digits), nullptr, 16);
    if (value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> parseMonitorAddress(std::string_view text) {
    // The marked forms go first; what they refuse may still be bare digits. 3000 and #3000 both
    // give 3000h, while 03000 is too long; with four digits at most, no range check is needed.
    if (const auto address = parseAddress(text)) return address;
    if (text.size() > 1 && text[0] == '#') text.remove_prefix(1);
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return std::nullopt;
    return static_cast<std::uint16_t>(std::stoul(std::string(text), nullptr, 16));
}

Language sourceLanguageOf(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    // A dot before the last path separator belongs to a directory: src.c/main has no extension and
    // counts as assembler.
    if (dot == std::string_view::npos || fileName.find_first_of("/\\", dot) != std::string_view::npos)
        return Language::Asm;
    const std::string_view extension = fileName.substr(dot + 1);
    for (const std::string_view c : {"c", "h", "cc", "cpp", "hpp"})
        if (sameName(extension, c)) return Language::C;
    return Language::Asm;
}

bool validLabel(std::string_view label) {
    // The cast matters: isdigit is undefined for negative values, which a plain char above 7Fh may
    // have.
    if (label.empty() || label.size() > 32 || std::isdigit(static_cast<unsigned char>(label[0]))) return false;
    return std::all_of(label.begin(), label.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c == '?' || c == '@'; });
}

}  // namespace sumpleks
