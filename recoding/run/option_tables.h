// The values options take, one table each: the input encodings (and what
// --decode reads), the output formats, the line ends, the asm format's quotes
// and directives, the source languages and which literals they recode. The
// name lookup and the "(use ...)" lists of the messages and the help read these
// tables (job/options.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "names.h"
#include "run/settings.h"
#include "formats/formats.h"

namespace sumpleks {

struct EncodingEntry {
    std::string_view name;  // as --from takes it
    std::array<std::string_view, 2> aliases;
    Encoding value;
    std::string_view display;  // in messages: "Windows-1251"
    bool listed;               // named in "(use ...)" lists and the help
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

struct FormatEntry {
    std::string_view name;  // as --format takes it
    Format value;
    static constexpr bool listed = true;
};

inline constexpr FormatEntry kFormats[] = {
    {"text", Format::Text}, {"bin", Format::Bin},   {"asm", Format::Asm},
    {"hex", Format::Hex},   {"c", Format::C},       {"screen", Format::Screen},
    {"png", Format::Png},   {"tape", Format::Tape}, {"program", Format::Program},
};

struct EolEntry {
    std::string_view name;
    Eol value;
    static constexpr bool listed = true;
};
inline constexpr EolEntry kEols[] = {{"crlf", Eol::CrLf}, {"cr", Eol::Cr}, {"lf", Eol::Lf}, {"none", Eol::None}};

// What --decode --from reads.
struct DecodeInputEntry {
    std::string_view name;
    Encoding value;
    bool tape;  // a tape file, whatever its name
    static constexpr bool listed = true;
};
inline constexpr DecodeInputEntry kDecodeInputs[] = {
    {"bin", Encoding::Machine, false}, {"tape", Encoding::Machine, true}, {"text", Encoding::Utf8, false}};

// --quote and --directive of the asm format, taken as written (case and all); the first is the default.
struct SpellingEntry {
    std::string_view name;
    bool listed;
};
inline constexpr SpellingEntry kQuotes[] = {{"'", true}, {"\"", true}};
inline constexpr SpellingEntry kDirectives[] = {{"DB", true},   {"db", true},    {"DEFB", true}, {".db", true},
                                                {"defm", true}, {"defb", false}, {".DB", false}, {"DEFM", false}};

// --literals: those with text outside ASCII, or all.
struct LiteralsEntry {
    std::string_view name;
    bool all;
    static constexpr bool listed = true;
};
inline constexpr LiteralsEntry kLiterals[] = {{"text", false}, {"all", true}};

struct LanguageEntry {
    std::string_view name;
    Language value;
    static constexpr bool listed = true;
};
inline constexpr LanguageEntry kLanguages[] = {{"asm", Language::Asm}, {"c", Language::C}};

// The language of a source by its file's name: C for .c, .h, .cc, .cpp and
// .hpp, else assembler.
Language sourceLanguageOf(std::string_view fileName);

// The entry a name (or alias) stands for, case aside; nullptr for none.
const EncodingEntry* encodingNamed(std::string_view name);
const EncodingEntry& encodingEntry(Encoding e);
const FormatEntry* formatNamed(std::string_view name);
const FormatEntry& formatEntry(Format f);
const EolEntry* eolNamed(std::string_view name);
const LanguageEntry* languageNamed(std::string_view name);
const DecodeInputEntry* decodeInputNamed(std::string_view name);
const LiteralsEntry* literalsNamed(std::string_view name);
// A hex address as 8080 programmers write it (--org): 3000h, 0x3000 or $3000
// (0 alone too); a bare number is refused, as it may be meant as decimal or hex.
std::optional<std::uint16_t> parseAddress(std::string_view text);

// A hex address as the monitors' commands take it (the page's load address):
// 3000, and also 3000h, #3000, $3000 or 0x3000.
std::optional<std::uint16_t> parseMonitorAddress(std::string_view text);

// Whether a name may label the asm format's lines (--label): letters, digits
// and _ . ? @, not starting with a digit, at most 32 characters.
bool validLabel(std::string_view label);

// The entry spelt exactly so, or nullptr.
const SpellingEntry* spelt(std::span<const SpellingEntry> table, std::string_view name);

}  // namespace sumpleks
