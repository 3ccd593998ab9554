/*
 * Turns typed options into Settings one group at a time, looking each value up in the option
 * tables and returning an error's text, or an empty string for success. The order of calls
 * matters: settleMachineAndSource comes first, because settleEncoding reads the source language it
 * stores and settleFormat the machine. conflict goes last, since it judges the settled source,
 * mode and format together with which options were given. An error ends a function at once, and
 * what was stored before it stays in the settings, so they are complete only when the result is
 * empty.
 */
#include "run/option_settings.h"

#include <algorithm>
#include <optional>

#include "machines.h"

namespace sumpleks {

// Each option is looked up only if it was given, so one left out keeps the value the caller put in
// settings.
std::string settleMachineAndSource(const TypedOptions& typed, Settings& settings) {
    if (typed.has("machine")) {
        const MachineInfo* m = machineNamed(typed.machine);
        if (!m) return "unknown machine '" + typed.machine + "' (use " + std::string(machineNameList()) + ")";
        settings.format.machine = m->id;
    }
    if (typed.has("source")) {
        const LanguageEntry* l = languageNamed(typed.source);
        if (!l) return "unknown source language '" + typed.source + "' (use " + nameList(kLanguages) + ")";
        settings.source = l->value;
    }
    if (typed.has("asm")) {
        const auto a = assemblerNamed(typed.assembler);
        if (!a) return "unknown assembler '" + typed.assembler + "' (use " + assemblerNames() + ")";
        settings.assembler = *a;
    }
    if (typed.has("literals")) {
        const LiteralsEntry* l = literalsNamed(typed.literals);
        if (!l) return "--literals is " + nameList(kLiterals) + ", not '" + typed.literals + "'";
        settings.allLiterals = l->all;
    }
    return {};
}

std::string settleEncoding(const TypedOptions& typed, Settings& settings) {
    // Leaving --from empty means utf-8, so the lookup can fail only on a name that was typed.
    const EncodingEntry* e = encodingNamed(typed.from.empty() ? "utf-8" : typed.from);
    if (!e) return "unknown encoding '" + typed.from + "' (use " + nameList(kEncodings) + ")";
    settings.from = e->value;
    // The test is on the value found, not on the spelling, so the alias utf16 is refused just as
    // utf-16 is. It relies on settings.source being settled already.
    if (settings.source != Language::None &&
        (e->value == Encoding::Utf16 || e->value == Encoding::Utf16Le || e->value == Encoding::Utf16Be))
        return "--source reads sources in utf-8, windows-1251, cp866 or koi8-r, not " + typed.from;
    return {};
}

std::string settleFormat(const TypedOptions& typed, FormatOptions& format) {
    const FormatEntry* f = formatNamed(typed.format);
    if (!f) return "unknown format '" + typed.format + "' (use " + nameList(kFormats) + ")";
    format.format = f->value;
    // Each machine's monitor has its own line end: CR LF, or LF where CR is no line break.
    const bool lineFeedOnly = machineInfo(format.machine).lineFeedOnly;
    // Only an empty --eol falls back on the machine's line end; a typed one wins even where it
    // differs from the machine's.
    const EolEntry* e = eolNamed(typed.eol.empty() ? (lineFeedOnly ? "lf" : "crlf") : typed.eol);
    if (!e) return "unknown line ending '" + typed.eol + "' (use " + nameList(kEols) + ")";
    format.eol = e->value;
    if (typed.has("org")) {
        const std::optional<std::uint16_t> org = parseAddress(typed.org);
        if (!org) return "--org takes a hex address from 0 to FFFFh, as 3000h or 0x3000, not '" + typed.org + "'";
        format.org = org;
    }
    // The match is exact and both rows of kQuotes are one character long, so quote[0] below exists
    // and is the whole value.
    if (!spelt(kQuotes, typed.quote)) return "--quote is " + nameList(kQuotes) + ", not '" + typed.quote + "'";
    format.quote = typed.quote[0];
    if (!spelt(kDirectives, typed.directive))
        return "unknown directive '" + typed.directive + "' (use " + nameList(kDirectives) + ")";
    format.directive = typed.directive;
    if (typed.has("label")) {
        if (!validLabel(typed.label))
            return "--label takes a name of letters, digits and _ that does not start with a digit, not '" +
                   typed.label + "'";
        format.label = typed.label;
    }
    return {};
}

// Stops at the first conflict found, so a command line with several mistakes reports one at a
// time.
std::string conflict(const TypedOptions& typed, const Settings& settings) {
    if (typed.has("zero") && typed.has("zero-each")) return "--zero and --zero-each: choose one";
    // The first of these options given, then the first format option given.
    const auto firstOf = [&](std::initializer_list<std::string_view> names, bool formatOptions) -> std::string {
        // The names passed in are tried before the format options, in table order rather than
        // typing order: in source mode, with both --decode and --format given, --decode is named.
        for (const std::string_view name : names)
            if (typed.has(name)) return "--" + std::string(name);
        for (const std::string_view name : kFormatOptions)
            if (formatOptions && typed.has(name)) return "--" + std::string(name);
        return {};
    };
    // Both ways out of this block return, so --source with --decode is reported here and the
    // decode branch below sees only runs without a source.
    if (settings.source != Language::None) {
        const std::string o = firstOf({"decode", "format"}, true);
        if (!o.empty()) return o + " has no effect with --source, which keeps the source's own form";
        if (settings.source == Language::C && typed.has("asm")) return "--asm has no effect with --source c";
        return {};
    }
    if (const std::string o = firstOf({"asm", "literals", "dry-run"}, false); !o.empty())
        return o + " has no effect without --source";
    if (settings.format.decode) {
        const std::string o = firstOf({"format"}, true);
        if (!o.empty()) return o + " has no effect with --decode, which prints text";
        return {};
    }
    // Reached only when text is recoded into a format: the source and decode modes have returned
    // above.
    const FormatEntry& format = formatEntry(settings.format.format);
    for (const std::string_view option : kFormatOptions) {
        const std::string name(option);
        if (typed.has(name) && std::find(format.accepts.begin(), format.accepts.end(), option) == format.accepts.end())
            return "--" + name + " has no effect with --format " + typed.format;
    }
    return {};
}

}  // namespace sumpleks
