// sumpleks-cli --source: the Russian text in the string literals and character
// constants of an assembler or C source recoded in place, everything else
// copied byte for byte.
//
// A programmer writes MSG: DB 'Привет',0 and CPI 'Я' in the source and gets
// MSG: DB 'priwet',0 and CPI 'q' to assemble. Labels, mnemonics, numbers,
// comments, white space and line ends are never touched, Russian or not. A
// literal of plain ASCII is left as it is too (CP 'a', "%d\n", ".config", text
// already in the machine's codes): only a literal holding a character outside
// ASCII is Russian text for the machine, unless allLiterals asks for all.
//
// Assembler: strings are read as the assembler named in the settings reads
// them (asm_dialects.h): its quotes, escapes and doubled quotes. Escapes are
// kept as written, and only the characters between them are recoded. Within a
// data directive (DB) a byte that cannot stand between quotes (a control code,
// the quote, a backslash where escapes apply) is written as a number beside the
// quoted runs: 'DON',27H,'T'; where the directive takes strings only (.ascii),
// as an octal escape inside the string. Elsewhere a constant is one quoted
// value or one number. With no assembler named, a backslash in a string to be
// recoded is an error: assemblers read it differently.
//
// C: string literals (with any prefix, raw ones included) and character
// constants; their escapes and printf conversions (%d, %-5s) are kept as
// written, except \u and \U, which name characters and are recoded. Comments
// and preprocessor lines other than #define are left alone. A byte that cannot
// stand in the literal as itself is written as a three-digit octal escape; where
// one cannot stand in a raw string, the raw string ends and an ordinary one
// goes on with the rest.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source/asm_dialects.h"
#include "run/input.h"
#include "run/reporter.h"
#include "run/settings.h"
#include "formats/formats.h"

namespace sumpleks {

class SourceRecoder {
public:
    // A literal as it was read and as it was written, for the tests: offsets of
    // its first byte (its opening quote) and lengths, in input and output.
    struct Span {
        std::uint64_t in, inSize, out, outSize;
    };

    SourceRecoder(const Settings& settings, Sink& sink, Diagnostics& messages);
    ~SourceRecoder();

    // Recodes the whole of one source; name is how messages call it. False
    // after an error message: the output is then to be thrown away.
    bool convert(InputStream& source, const std::string& name);
    // The end of all output.
    void finish();

    std::uint64_t reported() const { return reporter_.reported(); }
    const Reporter& reporter() const { return reporter_; }
    void recordSpans(std::vector<Span>* spans) { spans_ = spans; }
    // --dry-run: each literal that changes, as FILE:LINE:COLUMN: before → after, to list.
    void listChanges(std::ostream* list) { changes_ = list; }

private:
    class Lexer;
    // What a kept escape lets join it when written right after it.
    enum class Joins : std::uint8_t { Nothing, OctalDigit, HexDigit };
    struct Char;  // one character of a literal, as read and as recoded, or an escape kept as written
    bool literal(const std::string& name);
    void appendOriginal(std::string& to) const;
    void listChange(const std::string& name, std::string_view after) const;
    void warnLowercase(const std::string& name);
    bool holdsText() const;
    bool splitLiteral();
    bool splitEscape(std::size_t& i, std::size_t end);
    bool decodeLiteral(std::size_t from, std::size_t to);
    bool writeAsm(const std::string& name);
    std::string asmBytes(const std::string& name);
    bool standsQuoted(const std::string& bytes, std::size_t i) const;
    void writeQuoted(const std::string& bytes);
    void writeOperands(const std::string& bytes);
    void writeC(const std::string& name);
    void writeRaw(const std::string& name);
    void writeCByte(const Char& c, std::uint8_t code, Joins& joins);
    void emit(const std::uint8_t* p, std::size_t n);
    std::uint8_t recode(const std::string& name, const Char& c, bool report = true);
    // Records the error that stops the file, at line and column; false.
    bool stop(std::uint64_t line, std::uint64_t column, Message what, bool hint = false);

    // asm, with no assembler named: a place from which the text may be read two
    // ways (in a comment or not; after a string that a backslash may or may not
    // have closed). Until both readings meet again (at the end of the line, or
    // at "*/"), a literal to recode stops the file, and so does a quote left
    // open, unless the other reading is a comment: then the line is the
    // assembler's only if it is one, and it is copied as it stands.
    struct Doubt {
        bool active = false;
        bool block = false;    // it lasts to the next "*/", not to the end of the line
        bool comment = false;  // the other reading is a comment (not a string closed elsewhere)
        std::uint64_t line = 0, column = 0;
        const char* what = "";  // the message id of the other reading
    } doubt_;
    void doubt(bool block, bool comment, std::uint64_t line, std::uint64_t column, const char* what) {
        doubt_ = {true, block, comment, line, column, what};
    }
    Message doubtMessage() const;

    const Settings settings_;
    const AsmDialect& dialect_;
    Sink& sink_;
    Diagnostics& messages_;
    Reporter reporter_;

    // The literal being read.
    struct Literal {
        std::uint8_t quote = 0;
        const Directive* directive = nullptr;  // asm: the directive of its statement
        bool escapes = false;                  // a backslash starts an escape
        bool doubled = false;                  // asm: two quotes stand for one (kept as one in bytes)
        bool verbatim = false;  // copied as it stands: C, in a preprocessor line other than #define; asm, a
                                // string of a directive whose operands are the PC's (INCLUDE "file")
        bool closed = true;     // asm: it has its closing quote (GNU as takes 'a without one)
        bool raw = false;       // C: a raw string, delim( ... )delim
        // asm: the macro it is passed to, whose body gives a parameter to a directive of the PC's
        // (the macro's name and that directive), or nullptr.
        const std::pair<const std::string, std::string>* macro = nullptr;
        std::string delim, prefix;           // raw: its delimiter, and the prefix of an ordinary literal (u8R: u8)
        std::uint64_t start = 0, end = 0;    // offsets of the opening quote and past the closing one
        std::uint64_t line = 0, column = 0;  // of the opening quote
        std::vector<std::uint8_t> bytes;     // between the quotes (raw: between the parentheses), as read
        std::vector<std::uint64_t> lines, columns;  // of each byte
    } lit_;
    std::vector<Char> chars_;

    std::string out_;
    std::uint64_t written_ = 0;  // bytes handed to the sink
    std::vector<Span>* spans_ = nullptr;
    std::ostream* changes_ = nullptr;
    Message error_;                                    // the error that stopped the file
    std::pair<std::uint64_t, std::uint64_t> errorAt_;  // its line and column
    bool hint_ = false;                                // it is about the input's encoding: add a guess of it
    std::string head_;                                 // the file's first bytes, for that guess
};

}  // namespace sumpleks
