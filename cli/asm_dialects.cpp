#include "asm_dialects.h"

#include <algorithm>
#include <array>

namespace sumpleks::cli {

namespace {

constexpr Operands M = Operands::Mixed;
constexpr Operands S = Operands::StringsOnly;

// No assembler named: only what every assembler agrees on. The string-only
// directives are listed so that their strings are never split (a split
// .asciz string gains a 00h for every piece).
constexpr Directive kUnnamed[] = {
    {"db", M, false},     {"defb", M, false},   {"defm", M, false},   {"dm", M, false},
    {"dfb", M, false},    {"byte", M, false},   {".db", M, false},    {".defb", M, false},
    {".defm", M, false},  {".dm", M, false},    {".byte", M, false},  {".ascii", S, false},
    {".asciz", S, false}, {".string", S, false}, {".text", S, false}, {".str", S, false},
    {"ascii", S, false},  {"text", S, false},
};
// pasmo: DEFB, DB, DEFM and DM are one directive (measured).
constexpr Directive kPasmo[] = {{"db", M, true}, {"defb", M, true}, {"defm", M, true}, {"dm", M, true}};
// z80asm: "defb/db and defm/dm are really aliases; either can take both quoted strings and numbers" (its manual page).
constexpr Directive kZ80asm[] = {{"db", M, true}, {"defb", M, true}, {"defm", M, true}, {"dm", M, true}};
// GNU as for Z80 (binutils-z80), measured: .ascii, .asciz and .string read escapes and take strings
// only, .asciz and .string end each string with 00h; the Z80 directives db, defb and defm take
// strings and numbers and read their strings as written, escapes and all.
constexpr Directive kGas[] = {
    {".ascii", S, true}, {".asciz", S, true}, {".string", S, true}, {".byte", M, false}, {"db", M, false},
    {".db", M, false},   {"defb", M, false},  {".defb", M, false},  {"defm", M, false},  {".defm", M, false},
};
// sjasmplus manual: BYTE, DB, DEFB, DM and DEFM, with or without a leading dot. DZ and DC
// change the bytes of each string (a final 00h, bit 7 of the last byte), so they are not split.
constexpr Directive kSjasmplus[] = {
    {"db", M, true},  {"defb", M, true},  {"byte", M, true},  {"dm", M, true},  {"defm", M, true},
    {".db", M, true}, {".defb", M, true}, {".byte", M, true}, {".dm", M, true}, {".defm", M, true},
};
// TASM manual: strings follow BYTE, DB and TEXT; .TEXT takes a string alone.
constexpr Directive kTasm[] = {
    {".db", M, true}, {".byte", M, true}, {".text", S, true}, {"db", M, true}, {"byte", M, true}, {"text", S, true},
};
// M80 style: no escapes, a doubled quote is one quote.
constexpr Directive kPlain[] = {
    {"db", M, false},  {"defb", M, false},  {"defm", M, false},  {"dm", M, false},  {"dfb", M, false},
    {"byte", M, false}, {".db", M, false}, {".defb", M, false}, {".defm", M, false}, {".byte", M, false},
};

constexpr std::array<AsmDialect, 7> kDialects{{
    // name        single quote     double quote    octal  \x  separator
    {Assembler::Unnamed, "", {false, true}, {false, true}, false, 0, false, kUnnamed},
    // pasmo (measured, and its manual): '...' raw, '' is one quote; "..." reads \n \r \t \a \\ \",
    // \ooo and \xhh (two digits at most), and any other escaped character as itself.
    {Assembler::Pasmo, "pasmo", {false, true}, {true, false}, true, 2, false, kPasmo},
    // z80asm (measured): escapes in both quotes, \ooo but no \x; no doubled quotes.
    {Assembler::Z80asm, "z80asm", {true, false}, {true, false}, true, 0, false, kZ80asm},
    // GNU as (measured): "..." reads \b \f \n \r \t \\ \ooo and \x with every hex digit that follows;
    // '...' is a character constant without escapes.
    {Assembler::Gas, "gas", {false, false}, {true, false}, true, -1, false, kGas},
    // sjasmplus manual: "..." reads \\ \? \' \" \0 \A \B \D \E \F \N \R \T \V, no numeric escapes;
    // '...' raw, where '' is one quote.
    {Assembler::Sjasmplus, "sjasmplus", {false, true}, {true, false}, false, 0, false, kSjasmplus},
    // TASM manual: "..." reads \n \r \b \t \f \\ \" and \ooo; 'x' is a character constant without
    // escapes; outside strings a backslash separates statements.
    {Assembler::Tasm, "tasm", {false, false}, {true, false}, true, 0, true, kTasm},
    {Assembler::Plain, "plain", {false, true}, {false, true}, false, 0, false, kPlain},
}};

}  // namespace

const Directive* AsmDialect::directive(std::string_view word) const {
    const auto d = std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == word; });
    return d == directives.end() ? nullptr : &*d;
}

const AsmDialect& asmDialect(Assembler a) { return kDialects[static_cast<std::size_t>(a)]; }

std::optional<Assembler> assemblerNamed(std::string_view name) {
    for (const AsmDialect& d : kDialects)
        if (!d.name.empty() && d.name == name) return d.id;
    return std::nullopt;
}

std::string assemblerNames() {
    std::string names;
    for (std::size_t i = 1; i < kDialects.size(); ++i) {
        if (i > 1) names += i + 1 == kDialects.size() ? " or " : ", ";
        names += kDialects[i].name;
    }
    return names;
}

}  // namespace sumpleks::cli
