/*
 * Turns messages, held as a catalogue id with named values, into English or Russian text. format()
 * finds the id's entry, picks the wording by language and count, and fills each {name} through
 * ArgText, which calls format() again for messages held inside a message. commandLineText() puts
 * the place or the program's name before that text. The functions at the end go the other way and
 * build messages from errno values, to be worded later in whichever language is asked for.
 */
#include "messages/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

#include "utf8.h"

namespace sumpleks {
namespace {

#include "message_catalogue.h"  // kCatalogue: messages/ru.po, sorted by id

std::string codePoint(char32_t c) {
    char text[16];
    // Pads to four digits but never cuts: 0xD gives U+000D, 0x1F600 gives U+1F600.
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// 'X' (U+XXXX), or only the code point when the character has no visible shape.
std::string describe(char32_t c) {
    // Besides control characters and blanks, this catches surrogates, which have no valid UTF-8
    // form, and line separators and direction marks, which would disturb the message around them.
    const bool invisible = c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0xD800 && c <= 0xDFFF) ||
                           c == 0xFEFF || (c >= 0x2028 && c <= 0x202E);
    if (invisible) return codePoint(c);
    std::string s = "'";
    appendUtf8(s, c);
    return s + "' (" + codePoint(c) + ")";
}

// Which of Russian's three plural forms goes with n: 1 21 31 ..., 2-4 22-24 ..., the rest.
int russianPlural(std::uint64_t n) {
    // The teens are the exception: 21 takes form 0, but 11 fails here and on the next line and
    // takes form 2, as do 12 to 14 and 0.
    if (n % 10 == 1 && n % 100 != 11) return 0;
    if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20)) return 1;
    return 2;
}

// The first value of that name wins. The pointer leads into m.args, so it holds only while the
// message lives unchanged.
const Arg* argNamed(const Message& m, std::string_view name) {
    for (const auto& [n, value] : m.args)
        if (n == name) return &value;
    return nullptr;
}

// The visitor for Arg: std::visit needs a call operator here for every alternative of the variant.
struct ArgText {
    Lang lang;
    OptionNamer options;
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::uint64_t n) const { return std::to_string(n); }
    std::string operator()(double x) const {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", x);
        std::string s = text;
        if (lang == Lang::Russian) std::replace(s.begin(), s.end(), '.', ',');
        // A small negative such as -0.04 rounds to "-0.0"; its sign is dropped. The comma is
        // already in place by now, hence both spellings.
        return s == "-0.0" || s == "-0,0" ? s.substr(1) : s;
    }
    std::string operator()(const OptionArg& o) const { return options(o, lang); }
    std::string operator()(const CharacterArg& c) const { return describe(c.code); }
    std::string operator()(const ListArg& l) const {
        std::string s;
        for (std::size_t i = 0; i < l.names.size(); ++i) {
            if (i > 0) s += l.orLast && i + 1 == l.names.size() ? (lang == Lang::Russian ? " или " : " or ") : ", ";
            s += l.names[i];
        }
        return s;
    }
    std::string operator()(const NestedArg& m) const { return m ? format(*m, lang, options) : std::string(); }
    std::string operator()(const LinesArg& l) const {
        std::string s;
        for (const Message& m : l.lines) s += "\n  " + format(m, lang, options);
        return s;
    }
};

}  // namespace

std::span<const CatalogueEntry> catalogue() { return kCatalogue; }

const CatalogueEntry* catalogueEntry(std::string_view id) {
    // Binary search finds an entry only while the table stays in the byte order of its ids.
    const auto e = std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), id,
                                    [](const CatalogueEntry& c, std::string_view i) { return c.id < i; });
    // lower_bound gives the first id not less than the one sought, so an unknown id lands on a
    // neighbour or the end.
    return e != std::end(kCatalogue) && e->id == id ? &*e : nullptr;
}

std::string commandLineOption(const OptionArg& option, Lang) {
    return "--" + option.name + (option.value.empty() ? "" : " " + option.value);
}

std::string format(const Message& m, Lang lang, OptionNamer options) {
    const CatalogueEntry* entry = catalogueEntry(m.id);
    if (!entry) return std::string(m.id);  // (every id the program uses is in the catalogue: a test checks)
    std::string_view text = entry->english;
    if (!entry->englishPlural.empty()) {
        const Arg* n = argNamed(m, "n");
        // A missing n, or one held as another type than uint64_t, counts as 0 and takes the plural
        // wording.
        const std::uint64_t count = n && std::holds_alternative<std::uint64_t>(*n) ? std::get<std::uint64_t>(*n) : 0;
        // The languages split differently: 21 is plural in English but takes Russian's first form.
        text = lang == Lang::Russian ? entry->russian[russianPlural(count)]
               : count == 1          ? entry->english
                                     : entry->englishPlural;
    } else if (lang == Lang::Russian) {
        text = entry->russian[0];
    }
    // {name} stands for the value of that name; any other brace is itself.
    std::string out;
    out.reserve(text.size() + 32);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t open = text.find('{', i);
        // With no opening brace, close becomes npos too, so one test covers both that and a brace
        // never closed.
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const Arg* value = name.empty() ? nullptr : argNamed(m, name);
        if (value) {
            // The value goes straight to the output and is not searched again, so braces in a
            // file's name stay as they are.
            out += std::visit(ArgText{lang, options}, *value);
            i = close + 1;
        } else {
            out += '{';
            // Only the brace is passed over, so a real name further in is still found: with n = 5,
            // "{a {n}}" becomes "{a 5}".
            i = open + 1;
        }
    }
    return out;
}

std::string commandLineText(const Diagnostic& d, Lang lang) {
    const std::string what = format(d.message, lang);
    if (d.place.line > 0) {
        // The columns follow the order of Severity and the rows that of Lang; a change to either
        // enum must be matched here.
        static constexpr const char* kWords[2][3] = {{"error", "warning", "note"},
                                                     {"ошибка", "предупреждение", "замечание"}};
        return d.place.file + ':' + std::to_string(d.place.line) + ':' + std::to_string(d.place.column) + ": " +
               kWords[lang == Lang::Russian][static_cast<int>(d.severity)] + ": " + what;
    }
    return std::string(kProgramName) + ": " + (d.place.file.empty() ? "" : d.place.file + ": ") + what;
}

Lang systemLanguage() {
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? Lang::Russian : Lang::English;
#else
    const auto env = [](const char* name) {
        const char* v = std::getenv(name);
        // Unset and empty variables look the same, so either falls through to the next one.
        return std::string_view(v ? v : "");
    };
    std::string_view locale = env("LC_ALL");
    if (locale.empty()) locale = env("LC_MESSAGES");
    if (locale.empty()) locale = env("LANG");
    // The C locale speaks English whatever LANGUAGE says, as gettext's programs do
    // (C.UTF-8 is a locale of its own there: LANGUAGE still counts under it).
    if (locale.empty() || locale == "C" || locale == "POSIX") return Lang::English;
    const auto language = [](std::string_view name) -> std::optional<Lang> {
        // The size test comes first and guards name[2]. "ru" and "ru_RU.UTF-8" match, "run" does
        // not.
        if (name.starts_with("ru") && (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@'))
            return Lang::Russian;
        if (name.starts_with("en") && (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@'))
            return Lang::English;
        return std::nullopt;
    };
    // LANGUAGE: the first language of its list this program speaks.
    std::string_view list = env("LANGUAGE");
    // With "de:ru:en", de gives nothing and ru is returned.
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        if (const auto l = language(list.substr(0, colon))) return *l;
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    // Reached when LANGUAGE names neither language; a locale such as de_DE.UTF-8 then ends in
    // English.
    return language(locale).value_or(Lang::English);
#endif
}

Message systemError(int errnum) {
    struct Known {
        int errnum;
        std::string_view id;
    };
    // Message keeps only a view of its id, so these ids must be literals or otherwise outlive it.
    static constexpr Known kKnown[] = {
        {ENOENT, "system.enoent"},   {EACCES, "system.eacces"}, {EISDIR, "system.eisdir"},
        {ENOTDIR, "system.enotdir"}, {ENOSPC, "system.enospc"}, {EROFS, "system.erofs"},
        {EPERM, "system.eperm"},     {EIO, "system.eio"},       {ENAMETOOLONG, "system.enametoolong"},
        {EFBIG, "system.efbig"},     {ELOOP, "system.eloop"},   {EEXIST, "system.eexist"},
        {EPIPE, "system.epipe"},     {EINVAL, "system.einval"},
#ifdef EDQUOT
        {EDQUOT, "system.edquot"},
#endif
    };
    for (const Known& k : kKnown)
        if (k.errnum == errnum) return Message(k.id);
    // Copied into a string at once, because a later strerror call may overwrite its text.
    return Message("system.other", {{"text", std::string(std::strerror(errnum))}});
}

Message standardOutput() { return Message("files.stdout"); }

Message systemError(Arg what, int errnum) {
    return Message("system.failed", {{"what", std::move(what)}, {"reason", systemError(errnum).nested()}});
}

// The value must be named n, since format() picks the plural form by that name.
NestedArg bytesMessage(std::uint64_t n) { return Message("common.bytes", {{"n", n}}).nested(); }

Message cannotRead(int errnum) { return Message("input.cannot-read", {{"reason", systemError(errnum).nested()}}); }

}  // namespace sumpleks
