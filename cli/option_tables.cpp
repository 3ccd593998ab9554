#include "option_tables.h"

#include <algorithm>
#include <cctype>

namespace sumpleks::cli {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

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

}  // namespace sumpleks::cli
