#include "run/option_tables.h"

#include <algorithm>

namespace sumpleks {

namespace {

template <typename Table>
auto named(const Table& table, std::string_view name) -> decltype(&*std::begin(table)) {
    for (const auto& entry : table)
        if (sameName(entry.name, name)) return &entry;
    return nullptr;
}

}  // namespace

const EncodingEntry* encodingNamed(std::string_view name) {
    for (const EncodingEntry& entry : kEncodings) {
        if (sameName(entry.name, name)) return &entry;
        for (const std::string_view alias : entry.aliases)
            if (!alias.empty() && sameName(alias, name)) return &entry;
    }
    return nullptr;
}

const EncodingEntry& encodingEntry(Encoding e) {
    return *std::find_if(std::begin(kEncodings), std::end(kEncodings), [&](const EncodingEntry& x) { return x.value == e; });
}

const FormatEntry* formatNamed(std::string_view name) { return named(kFormats, name); }

const FormatEntry& formatEntry(Format f) {
    return *std::find_if(std::begin(kFormats), std::end(kFormats), [&](const FormatEntry& x) { return x.value == f; });
}

const EolEntry* eolNamed(std::string_view name) { return named(kEols, name); }
const LanguageEntry* languageNamed(std::string_view name) { return named(kLanguages, name); }
const DecodeInputEntry* decodeInputNamed(std::string_view name) { return named(kDecodeInputs, name); }
const LiteralsEntry* literalsNamed(std::string_view name) { return named(kLiterals, name); }

const SpellingEntry* spelt(std::span<const SpellingEntry> table, std::string_view name) {
    const auto e = std::find_if(table.begin(), table.end(), [&](const SpellingEntry& x) { return x.name == name; });
    return e == table.end() ? nullptr : &*e;
}

}  // namespace sumpleks
