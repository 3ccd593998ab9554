// How each assembler reads the strings of a source, for --source asm --asm NAME.
//
// Which quotes make a string, where a backslash starts an escape and how long
// that escape runs, whether a doubled quote stands for one quote, and which
// directives lay down bytes: with numbers beside their strings (DB), or
// strings only (.ascii). The rules of pasmo, z80asm and GNU as were measured
// with the assemblers themselves (tests/toolchain_test.cpp runs them on every
// build); those of sjasmplus and TASM come from their manuals.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sumpleks::cli {

enum class Assembler { Unnamed, Pasmo, Z80asm, Gas, Sjasmplus, Tasm, Plain };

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

struct QuoteRules {
    bool escapes;  // a backslash starts an escape
    bool doubled;  // two quotes stand for one
};

struct AsmDialect {
    Assembler id;
    std::string_view name;  // as --asm takes it
    QuoteRules single, dbl;
    bool octal;               // \ooo, up to three octal digits
    int hexDigits;            // \x: 0 not an escape, 2 at most two digits, -1 every hex digit that follows
    bool backslashSeparates;  // outside strings a backslash starts a new statement (TASM)
    std::span<const Directive> directives;

    const QuoteRules& quote(std::uint8_t q) const { return q == '"' ? dbl : single; }
    // The data directive named word (lowercase), or nullptr.
    const Directive* directive(std::string_view word) const;
};

const AsmDialect& asmDialect(Assembler a);
std::optional<Assembler> assemblerNamed(std::string_view name);
// The names --asm takes, for messages: "pasmo, z80asm, gas, sjasmplus, tasm or plain".
std::string assemblerNames();

}  // namespace sumpleks::cli
