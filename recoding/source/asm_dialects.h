// How each assembler reads a line of a source, for --source asm --asm NAME.
//
// Which quotes make a string, where a backslash starts an escape and how long
// that escape runs, whether a doubled quote stands for one quote, which
// directives lay down bytes (with numbers beside their strings, DB, or strings
// only, .ascii), where comments start and end, and which directives take
// strings that belong to the PC (file names, messages shown while assembling)
// rather than to the machine. The rules of pasmo, z80asm and GNU as were
// measured with the assemblers themselves (tests/toolchain_test.cpp runs them
// on every build); those of sjasmplus and TASM come from their manuals.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/settings.h"

namespace sumpleks {

// What a directive's operands may be.
enum class Operands {
    Mixed,        // strings and numbers side by side: DB 'TEXT',0DH
    StringsOnly,  // strings alone (.ascii, .asciz): a byte is written as an escape, never as a number
};

struct Directive {
    std::string_view name;  // lowercase, as written (with its dot, if it has one)
    Operands operands;
    bool escapes;  // backslash escapes apply in its double-quoted strings (GNU as reads db strings raw)
};

// A directive whose operands are the PC's: a file to read or write, a message
// shown while assembling, a listing's title. Its strings are never recoded.
struct PcDirective {
    enum Kind : std::uint8_t {
        Strings,   // its operands are read as usual and its strings copied as they stand: INCLUDE "file"
        FreeText,  // the rest of the line is its text, quotes and all: pasmo's .ERROR don't
    };
    std::string_view
        name;  // lowercase, as written (with its dot or leading '#' left off: TASM's #include is "include")
    Kind kind;
};

struct QuoteRules {
    bool escapes;  // a backslash starts an escape
    bool doubled;  // two quotes stand for one
};

struct CommentRules {
    // Every assembler here takes ';' to the end of the line.
    bool slashSlash = false;        // "//" to the end of the line
    bool hashFirst = false;         // '#' as the first character of a line (after blanks) to its end
    bool block = false;             // "/* ... */", across lines
    bool blockNests = false;        // a "/*" inside one opens another, closed by its own "*/" (sjasmplus)
    bool commentDirective = false;  // .COMMENT d ... d: the text up to the next d (M80), across lines
};

// An assembler's row; what a row leaves out is what most assemblers do.
struct AsmDialect {
    Assembler id;
    std::string_view name;  // as --asm takes it
    QuoteRules single, dbl;
    bool octal = false;               // \ooo, up to three octal digits
    int hexDigits = 0;                // \x: 0 not an escape, 2 at most two digits, -1 every hex digit that follows
    bool backslashSeparates = false;  // outside strings a backslash starts a new statement (TASM)
    bool colonSeparates = false;      // outside strings a ':' ends a statement (sjasmplus: LD A,1:RET)
    bool characterQuote = false;   // a single quote takes one character, its closing quote optional ('a, 'b in GNU as)
    bool digitSeparator = false;   // a single quote between the digits of a number is ignored (sjasmplus: %11'01)
    bool dotOptional = false;      // a directive may be written with a leading dot or without (sjasmplus: .INCLUDE)
    bool stringContinues = false;  // a backslash at a line's end inside a string continues it (GNU as)
    bool endsAtEnd = false;        // the text after an END statement is not read (z80asm, sjasmplus)
    bool luaBlocks = false;        // LUA ... ENDLUA holds Lua code (sjasmplus)
    CommentRules comments = {};    // ';' alone unless it says more
    std::span<const Directive> directives;
    std::span<const PcDirective> pcDirectives;
    // With no assembler named: "//", "/*" and a '#' first on a line may each
    // start a comment or not, and a quote after one is an error.
    bool unsureComments = false;

    const QuoteRules& quote(std::uint8_t q) const { return q == '"' ? dbl : single; }
    // The data directive named word (lowercase), or nullptr.
    const Directive* directive(std::string_view word) const;
    // The directive named word (lowercase) whose operands are the PC's, or nullptr.
    const PcDirective* pcDirective(std::string_view word) const;
};

const AsmDialect& asmDialect(Assembler a);
std::optional<Assembler> assemblerNamed(std::string_view name);
// The names --asm takes, in order: pasmo, z80asm, gas, sjasmplus, tasm, plain.
std::vector<std::string> assemblerList();

}  // namespace sumpleks
