// Every message of the program as data: what went wrong (or is worth a warning
// or a note), where, and with which values, but not yet in words. Each front
// end puts it in words in its user's language (the catalogue, messages/ru.po,
// holds each message in English and Russian) and names places and options its
// own way: sumpleks-cli as
//
//   FILE:LINE:COLUMN: error: WHAT     where a place in a file is known
//                                     (warning: and note: the same way)
//   sumpleks-cli: FILE: WHAT          where only the file is
//   sumpleks-cli: WHAT                about the run as a whole
//
// with options as their flags (--zero); the windows and the page in Russian,
// with places as «строка 3, символ 7» and options as their controls' labels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sumpleks {

// The program's name, as sumpleks-cli's messages without a place begin: "sumpleks-cli: ...".
inline constexpr const char* kProgramName = "sumpleks-cli";

// How messages name standard input, wherever they name it.
inline constexpr std::string_view kStdinName = "<stdin>";

enum class Severity { Error, Warning, Note };

// The languages messages are put in.
enum class Lang { English, Russian };

struct Message;

// An option of the command line (or a control of the page), by its long name
// ("org", "zero-each"); with a value, the option given that value ("--format tape").
struct OptionArg {
    std::string name, value;
};
// A character of the input: 'X' (U+XXXX), or the code point alone for one with no shape.
struct CharacterArg {
    char32_t code;
};
// Names joined as "a, b or c" ("a, b или c"), or "a, b, c" without the "or".
struct ListArg {
    std::vector<std::string> names;
    bool orLast = true;
};
// A message within a message: a block's problem, the system's reason.
using NestedArg = std::shared_ptr<const Message>;
// Messages listed one to a line, each on a line of its own ("\n  " before each).
struct LinesArg {
    std::vector<Message> lines;
};

// A value a message shows: words that need no translation (a file's name, a
// hex address, what was typed), a number, an option, a character, a list, or
// a message of its own.
using Arg = std::variant<std::string, std::uint64_t, double, OptionArg, CharacterArg, ListArg, NestedArg, LinesArg>;

// What a message says, as its stable id in the catalogue and its values by
// the names its texts use ({size} in "the text is {size} bytes").
struct Message {
    std::string_view id;
    std::vector<std::pair<std::string_view, Arg>> args;

    Message() = default;
    Message(std::string_view id, std::vector<std::pair<std::string_view, Arg>> args = {})
        : id(id), args(std::move(args)) {}
    bool empty() const { return id.empty(); }
    // This message as a value of another.
    NestedArg nested() const { return std::make_shared<const Message>(*this); }
};

// Where a message points: an input (empty: the run as a whole), a line and
// column in it (0: not known), and in a recording the time.
struct Place {
    std::string file;
    std::uint64_t line = 0, column = 0;
    std::optional<double> seconds;

    Place() = default;
    Place(std::string file, std::uint64_t line = 0, std::uint64_t column = 0)
        : file(std::move(file)), line(line), column(column) {}
};

struct Diagnostic {
    Severity severity;
    Message message;
    Place place;
};

// Where the library's diagnostics go: a front end's own formatter, or a list.
class Diagnostics {
public:
    virtual ~Diagnostics() = default;
    virtual void report(const Diagnostic& d) = 0;
    // A long read's progress (a recording), for a person watching; nothing by default.
    virtual void progress(const std::string& /*file*/, double /*seconds*/, std::uint64_t /*blocks*/) {}
    virtual void progressDone() {}

    void error(Message m, Place p = {}) { report({Severity::Error, std::move(m), std::move(p)}); }
    void warning(Message m, Place p = {}) { report({Severity::Warning, std::move(m), std::move(p)}); }
    void note(Message m, Place p = {}) { report({Severity::Note, std::move(m), std::move(p)}); }
};

// Keeps every diagnostic, in order.
class DiagnosticList final : public Diagnostics {
public:
    void report(const Diagnostic& d) override { items.push_back(d); }
    std::vector<Diagnostic> items;
};

// How a front end names an option in its messages: "--org" on the command line.
using OptionNamer = std::string (*)(const OptionArg& option, Lang lang);
std::string commandLineOption(const OptionArg& option, Lang lang);

// A message in words.
std::string format(const Message& m, Lang lang, OptionNamer options = commandLineOption);
// A diagnostic as sumpleks-cli writes it, without the line's end.
std::string commandLineText(const Diagnostic& d, Lang lang);

// The catalogue's texts of a message id: English, Russian; nullptr for an unknown id.
struct CatalogueEntry {
    std::string_view id;
    std::string_view english, englishPlural;  // plural: chosen by the value named n
    std::string_view russian[3];              // Russian's three plural forms (only the first when not plural)
};
const CatalogueEntry* catalogueEntry(std::string_view id);
std::span<const CatalogueEntry> catalogue();

// The language a program on this system speaks to its user: on POSIX systems
// as GNU programs choose it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG; C and POSIX
// are English), on Windows the user's interface language.
Lang systemLanguage();

// What the system said of a failure (errnum from errno) as a message: the
// usual ones in both languages, the others in the system's words.
Message systemError(int errnum);
// "WHAT: REASON": the file (or standard output) that failed and the system's reason.
Message systemError(Arg what, int errnum);
// "N bytes", in the plural form its number takes.
NestedArg bytesMessage(std::uint64_t n);
// How messages name standard output.
Message standardOutput();
// "cannot read: REASON"
Message cannotRead(int errnum);

}  // namespace sumpleks
