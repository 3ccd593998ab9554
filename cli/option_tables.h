// The names the command line takes, one table each: the input encodings, the
// output formats with the options each accepts, the line ends, the source
// languages. The name lookup, the "(use ...)" lists of the messages, the help
// text and the check for options that would do nothing all read these tables.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings.h"
#include "formats.h"

namespace sumpleks::cli {

struct EncodingEntry {
    std::string_view name;                  // as --from takes it
    std::array<std::string_view, 2> aliases;
    Encoding value;
    std::string_view display;              // in messages: "Windows-1251"
    bool listed;                            // named in "(use ...)" lists and the help
};

inline constexpr EncodingEntry kEncodings[] = {
    {"utf-8", {"utf8"}, Encoding::Utf8, "UTF-8", true},
    {"windows-1251", {"cp1251", "1251"}, Encoding::Windows1251, "Windows-1251", true},
    {"cp866", {"ibm866", "866"}, Encoding::Cp866, "CP866", true},
    {"koi8-r", {"koi8r"}, Encoding::Koi8r, "KOI8-R", true},
    {"utf-16", {"utf16"}, Encoding::Utf16, "UTF-16", true},
    {"utf-16le", {}, Encoding::Utf16Le, "UTF-16LE", false},
    {"utf-16be", {}, Encoding::Utf16Be, "UTF-16BE", false},
};

// The format options, in the order a conflict is reported.
inline constexpr std::string_view kFormatOptions[] = {"eol", "zero", "zero-each", "quote", "directive", "label", "org"};

struct FormatEntry {
    std::string_view name;  // as --format takes it
    Format value;
    std::span<const std::string_view> accepts;  // the format options it takes
    static constexpr bool listed = true;
};

namespace detail {
inline constexpr std::string_view kLineEnds[] = {"eol", "zero", "zero-each"};
inline constexpr std::string_view kAsm[] = {"eol", "zero", "zero-each", "quote", "directive", "label"};
inline constexpr std::string_view kScreen[] = {"eol", "zero-each"};
inline constexpr std::string_view kTape[] = {"eol", "zero", "zero-each", "org"};
inline constexpr std::string_view kProgram[] = {"eol", "zero-each", "org"};
}  // namespace detail

inline constexpr FormatEntry kFormats[] = {
    {"text", Format::Text, {}},
    {"bin", Format::Bin, detail::kLineEnds},
    {"asm", Format::Asm, detail::kAsm},
    {"hex", Format::Hex, detail::kLineEnds},
    {"c", Format::C, detail::kLineEnds},
    {"screen", Format::Screen, detail::kScreen},
    {"png", Format::Png, detail::kScreen},
    {"tape", Format::Tape, detail::kTape},
    {"program", Format::Program, detail::kProgram},
};

struct EolEntry {
    std::string_view name;
    Eol value;
    static constexpr bool listed = true;
};
inline constexpr EolEntry kEols[] = {{"crlf", Eol::CrLf}, {"cr", Eol::Cr}, {"lf", Eol::Lf}, {"none", Eol::None}};

struct LanguageEntry {
    std::string_view name;
    Language value;
    static constexpr bool listed = true;
};
inline constexpr LanguageEntry kLanguages[] = {{"asm", Language::Asm}, {"c", Language::C}};

// The entry a name (or alias) stands for, case aside; nullptr for none.
const EncodingEntry* encodingNamed(std::string_view name);
const EncodingEntry& encodingEntry(Encoding e);
const FormatEntry* formatNamed(std::string_view name);
const FormatEntry& formatEntry(Format f);
const EolEntry* eolNamed(std::string_view name);
const LanguageEntry* languageNamed(std::string_view name);

// "a, b, c or d": the names of a table, for messages; "a, b, c, d" for the help.
template <typename Table>
std::string nameList(const Table& table, bool orLast = true) {
    std::string list;
    std::size_t shown = 0, total = 0;
    for (const auto& entry : table) total += entry.listed;
    for (const auto& entry : table) {
        if (!entry.listed) continue;
        if (shown > 0) list += orLast && shown + 1 == total ? " or " : ", ";
        list += entry.name;
        ++shown;
    }
    return list;
}

}  // namespace sumpleks::cli
