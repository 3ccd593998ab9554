// sumpleks-cli --source: the string literals and character constants of an
// assembler or C source recoded in place, everything else copied byte for byte.
//
// A programmer writes MSG: DB 'Привет',0 and CPI 'Я' in the source and gets
// MSG: DB 'priwet',0 and CPI 'q' to assemble. Labels, mnemonics, numbers,
// comments, white space and line ends are never touched, Russian or not; only
// the characters inside quotes go through the recoding, and are reported like
// every other recoded character.
//
// Assembler: a string is quoted with ' or ", a doubled quote inside it is one
// quote, and it ends on its line; ; starts a comment, and AF' is a register.
// Within a data directive (DB, DEFB, DEFM, .db, .ascii, ...) a byte that cannot
// stand between quotes (a control code, the quote, the backslash, codes from
// 80h up) is written as a number beside the quoted runs: 'DON',27H,'T'.
// Elsewhere a constant is one quoted value or one number.
//
// C: string literals (with any prefix) and character constants; their escapes
// are kept as written, except \u and \U, which name characters and are recoded.
// Comments and preprocessor lines are left alone. A byte that cannot stand in
// the literal as itself is written as a three-digit octal escape.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "convert.h"
#include "formats.h"

namespace sumpleks::cli {

class SourceRecoder {
public:
    // A literal as it was read and as it was written, for the tests: offsets of
    // its first byte (its opening quote) and lengths, in input and output.
    struct Span {
        std::uint64_t in, inSize, out, outSize;
    };

    SourceRecoder(const Settings& settings, Sink& sink, std::ostream& messages);
    ~SourceRecoder();

    // Recodes the whole of one source; name is how messages call it. False
    // after an error message: the output is then to be thrown away.
    bool convert(Source& source, const std::string& name);
    // The end of all output.
    void finish();

    std::uint64_t reported() const { return reporter_.reported(); }
    void recordSpans(std::vector<Span>* spans) { spans_ = spans; }

private:
    class Lexer;
    struct Char;  // one character of a literal, as read and as recoded
    bool literal(const std::string& name);
    bool decodeLiteral(const std::string& name, std::size_t from, std::size_t to);
    bool writeAsm(const std::string& name);
    void writeC(const std::string& name);
    void emit(const std::uint8_t* p, std::size_t n);
    std::uint8_t recode(const std::string& name, const Char& c);
    bool error(const std::string& name, std::uint64_t line, std::uint64_t column, const std::string& what);

    const Settings settings_;
    Sink& sink_;
    std::ostream& messages_;
    Reporter reporter_;

    // The literal being read.
    struct Literal {
        std::uint8_t quote = 0;
        bool data = false;      // asm: inside a data directive
        bool verbatim = false;  // C: inside a preprocessor line
        std::uint64_t start = 0, end = 0;  // offsets of the opening quote and past the closing one
        std::uint64_t line = 0, column = 0;       // of the opening quote
        std::vector<std::uint8_t> raw;            // between the quotes, as read
        std::vector<std::uint64_t> lines, columns;  // of each raw byte
    } lit_;
    std::vector<Char> chars_;

    std::string out_;
    std::uint64_t written_ = 0;  // bytes handed to the sink
    std::vector<Span>* spans_ = nullptr;
};

}  // namespace sumpleks::cli
