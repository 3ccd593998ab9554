#include "source/asm_dialects.h"

#include <algorithm>
#include <array>

#include "names.h"

namespace sumpleks {

namespace {

constexpr Operands M = Operands::Mixed;
constexpr Operands S = Operands::StringsOnly;
constexpr PcDirective::Kind Str = PcDirective::Strings;
constexpr PcDirective::Kind Free = PcDirective::FreeText;

// No assembler named: only what every assembler agrees on. The string-only
// directives are listed so that their strings are never split (a split
// .asciz string gains a 00h for every piece).
constexpr Directive kUnnamed[] = {
    {"db", M, false},    {"defb", M, false},   {"defm", M, false},   {"dm", M, false},      {"dfb", M, false},
    {"byte", M, false},  {".db", M, false},    {".defb", M, false},  {".defm", M, false},   {".dm", M, false},
    {".byte", M, false}, {".ascii", S, false}, {".asciz", S, false}, {".string", S, false}, {".text", S, false},
    {".str", S, false},  {"ascii", S, false},  {"text", S, false},
};
// The directives any of the assemblers here reads as a file to read or write, or as a
// message or title shown while assembling: where one may be meant, its strings are kept.
constexpr PcDirective kUnnamedPc[] = {
    {"include", Str}, {"incbin", Str},  {"binary", Str},  {".include", Str}, {".incbin", Str}, {"title", Str},
    {".echo", Str},   {"display", Str}, {"savebin", Str}, {"output", Str},   {".error", Str},  {".warning", Str},
    {".print", Str},  {".printx", Str}, {".title", Str},  {"subttl", Str},   {"maclib", Str},  {"$include", Str},
};

// pasmo: DEFB, DB, DEFM and DM are one directive (measured).
constexpr Directive kPasmo[] = {{"db", M, true}, {"defb", M, true}, {"defm", M, true}, {"dm", M, true}};
// pasmo (its manual, and measured): INCLUDE and INCBIN take a file name, quoted or not;
// .ERROR and .WARNING take the rest of the line as their message.
constexpr PcDirective kPasmoPc[] = {{"include", Str}, {"incbin", Str}, {".error", Free}, {".warning", Free}};

// z80asm: "defb/db and defm/dm are really aliases; either can take both quoted strings and numbers" (its manual page).
constexpr Directive kZ80asm[] = {{"db", M, true}, {"defb", M, true}, {"defm", M, true}, {"dm", M, true}};
// z80asm (its manual page, and measured): include and incbin take a file name between any
// two equal characters ("the quotes can be any character"), so the rest of the line is theirs.
constexpr PcDirective kZ80asmPc[] = {{"include", Free}, {"incbin", Free}};

// GNU as for Z80 (binutils-z80), measured: .ascii, .asciz and .string read escapes and take strings
// only, .asciz and .string end each string with 00h; the Z80 directives db, defb and defm take
// strings and numbers and read their strings as written, escapes and all.
constexpr Directive kGas[] = {
    {".ascii", S, true}, {".asciz", S, true}, {".string", S, true}, {".byte", M, false}, {"db", M, false},
    {".db", M, false},   {"defb", M, false},  {".defb", M, false},  {"defm", M, false},  {".defm", M, false},
};
// GNU as (measured: each takes a string): files read, messages printed while assembling,
// the listing's titles, and names and flags that go into the object file.
// GNU as 2.40 also takes these without their dot, in either case (measured).
constexpr PcDirective kGasPc[] = {
    {".include", Str}, {".incbin", Str}, {".print", Str}, {".error", Str},   {".warning", Str},  {".title", Str},
    {".sbttl", Str},   {".file", Str},   {".ident", Str}, {".section", Str}, {".linefile", Str}, {".def", Str},
    {".stabs", Str},   {"include", Str}, {"incbin", Str}, {"print", Str},    {"warning", Str},   {"error", Str},
    {"title", Str},    {"sbttl", Str},   {"file", Str},   {"section", Str},
};

// sjasmplus manual: BYTE, DB, DEFB, DM and DEFM, with or without a leading dot. DZ and DC
// change the bytes of each string (a final 00h, bit 7 of the last byte), so they are not split.
constexpr Directive kSjasmplus[] = {
    {"db", M, true},  {"defb", M, true},  {"byte", M, true},  {"dm", M, true},  {"defm", M, true},
    {".db", M, true}, {".defb", M, true}, {".byte", M, true}, {".dm", M, true}, {".defm", M, true},
};
// sjasmplus manual: files read (INCLUDE, INCBIN and its other names BINARY and INSERT, INCHOB,
// INCTRD, INCLUDELUA) and written (OUTPUT, SAVEBIN, SAVEDEV, SAVEHOB, SAVETRD, SAVESNA, SAVETAP,
// SAVENEX, SAVEHEX, HEXOUT, SAVECDT, SAVECPCSNA, SAVECPR, SAVEAMSDOS, SAVE3DOS, EMPTYTAP,
// EMPTYTRD, TAPOUT, LABELSLIST, CSPECTMAP, BPLIST), the messages DISPLAY shows while
// assembling, and the command SHELLEXEC runs.
constexpr PcDirective kSjasmplusPc[] = {
    {"include", Str},    {"incbin", Str},     {"binary", Str},   {"insert", Str},     {"inchob", Str},
    {"inctrd", Str},     {"includelua", Str}, {"output", Str},   {"savebin", Str},    {"savedev", Str},
    {"savehob", Str},    {"savetrd", Str},    {"savesna", Str},  {"savetap", Str},    {"savenex", Str},
    {"savehex", Str},    {"hexout", Str},     {"savecdt", Str},  {"savecpcsna", Str}, {"savecpr", Str},
    {"saveamsdos", Str}, {"save3dos", Str},   {"emptytap", Str}, {"emptytrd", Str},   {"tapout", Str},
    {"labelslist", Str}, {"cspectmap", Str},  {"bplist", Str},   {"display", Str},    {"shellexec", Str},
};

// TASM manual: strings follow BYTE, DB and TEXT; .TEXT takes a string alone.
constexpr Directive kTasm[] = {
    {".db", M, true}, {".byte", M, true}, {".text", S, true}, {"db", M, true}, {"byte", M, true}, {"text", S, true},
};
// TASM manual: #INCLUDE, .ECHO (a message while assembling), .TITLE; .ERROR of its later versions.
constexpr PcDirective kTasmPc[] = {{"include", Str}, {".echo", Str}, {".title", Str}, {".error", Str}};

// M80 style: no escapes, a doubled quote is one quote.
constexpr Directive kPlain[] = {
    {"db", M, false},   {"defb", M, false}, {"defm", M, false},  {"dm", M, false},    {"dfb", M, false},
    {"byte", M, false}, {".db", M, false},  {".defb", M, false}, {".defm", M, false}, {".byte", M, false},
};
// M80 style: INCLUDE, $INCLUDE and MACLIB take a file name, NAME ('...') the module's name,
// TITLE, SUBTTL and .PRINTX the rest of the line as their text.
constexpr PcDirective kPlainPc[] = {
    {"include", Str}, {"$include", Str}, {"incbin", Str},  {"maclib", Str},
    {"name", Str},    {"title", Free},   {"subttl", Free}, {".printx", Free},
};

constexpr std::array<AsmDialect, 7> kDialects{{
    {.id = Assembler::Unnamed,
     .name = "",
     .single = {false, true},
     .dbl = {false, true},
     .directives = kUnnamed,
     .pcDirectives = kUnnamedPc,
     .unsureComments = true},
    // pasmo (measured, and its manual): '...' raw, '' is one quote; "..." reads \n \r \t \a \\ \",
    // \ooo and \xhh (two digits at most), and any other escaped character as itself. Comments:
    // ';' alone ("There are no multiline comments"; // and /* measured as errors).
    {.id = Assembler::Pasmo,
     .name = "pasmo",
     .single = {false, true},
     .dbl = {true, false},
     .octal = true,
     .hexDigits = 2,
     .directives = kPasmo,
     .pcDirectives = kPasmoPc},
    // z80asm (measured): escapes in both quotes, \ooo but no \x; no doubled quotes; nothing after
    // END is read. Comments: ';' alone (// and /* measured: read as division, and z80asm stops on them).
    {.id = Assembler::Z80asm,
     .name = "z80asm",
     .single = {true, false},
     .dbl = {true, false},
     .octal = true,
     .endsAtEnd = true,
     .directives = kZ80asm,
     .pcDirectives = kZ80asmPc},
    // GNU as (measured): "..." reads \b \f \n \r \t \\ \ooo and \x with every hex digit that follows,
    // and a backslash at the line's end continues the string on the next line; 'x is a character
    // constant without escapes, its closing quote optional ('a, 'b and 'a', 'b' are both 61h 62h).
    // Comments: ';' anywhere, '#' first on a line (blanks before it allowed), and /* */ across
    // lines, not nested; // is not one.
    {.id = Assembler::Gas,
     .name = "gas",
     .single = {false, false},
     .dbl = {true, false},
     .octal = true,
     .hexDigits = -1,
     .characterQuote = true,
     .stringContinues = true,
     .comments = {.hashFirst = true, .block = true},
     .directives = kGas,
     .pcDirectives = kGasPc},
    // sjasmplus manual: "..." reads \\ \? \' \" \0 \A \B \D \E \F \N \R \T \V, no numeric escapes;
    // '...' raw, where '' is one quote; ' may separate the digits of a number; statements are
    // joined with ':'; nothing after END is read; LUA ... ENDLUA holds Lua code. Comments: ';' and
    // '//' to the end of the line, /* */ across lines, which "work in nested way".
    {.id = Assembler::Sjasmplus,
     .name = "sjasmplus",
     .single = {false, true},
     .dbl = {true, false},
     .colonSeparates = true,
     .digitSeparator = true,
     .dotOptional = true,
     .endsAtEnd = true,
     .luaBlocks = true,
     .comments = {.slashSlash = true, .block = true, .blockNests = true},
     .directives = kSjasmplus,
     .pcDirectives = kSjasmplusPc},
    // TASM manual: "..." reads \n \r \b \t \f \\ \" and \ooo; 'x' is a character constant without
    // escapes; outside strings a backslash separates statements. Comments: ';' ("the comment field
    // always begins with a semicolon").
    {.id = Assembler::Tasm,
     .name = "tasm",
     .single = {false, false},
     .dbl = {true, false},
     .octal = true,
     .backslashSeparates = true,
     .directives = kTasm,
     .pcDirectives = kTasmPc},
    // M80 style: .COMMENT takes the first character after it as its delimiter, and the text up to
    // the next one is a comment.
    {.id = Assembler::Plain,
     .name = "plain",
     .single = {false, true},
     .dbl = {false, true},
     .comments = {.commentDirective = true},
     .directives = kPlain,
     .pcDirectives = kPlainPc},
}};

}  // namespace

const Directive* AsmDialect::directive(std::string_view word) const {
    const auto d =
        std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == word; });
    return d == directives.end() ? nullptr : &*d;
}

const PcDirective* AsmDialect::pcDirective(std::string_view word) const {
    const auto find = [&](std::string_view w) -> const PcDirective* {
        const auto d =
            std::find_if(pcDirectives.begin(), pcDirectives.end(), [&](const PcDirective& d) { return d.name == w; });
        return d == pcDirectives.end() ? nullptr : &*d;
    };
    if (const PcDirective* d = find(word)) return d;
    return dotOptional && word.size() > 1 && word[0] == '.' ? find(word.substr(1)) : nullptr;
}

const AsmDialect& asmDialect(Assembler a) { return kDialects[static_cast<std::size_t>(a)]; }

std::optional<Assembler> assemblerNamed(std::string_view name) {
    for (const AsmDialect& d : kDialects)
        if (!d.name.empty() && d.name == name) return d.id;
    return std::nullopt;
}

std::vector<std::string> assemblerList() {
    std::vector<std::string> names;
    for (const AsmDialect& d : kDialects)
        if (!d.name.empty()) names.emplace_back(d.name);  // (no assembler named has no name)
    return names;
}

}  // namespace sumpleks
