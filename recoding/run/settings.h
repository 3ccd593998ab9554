// What a run of sumpleks-cli is asked to do: the input encoding, the output
// format and its options, the source language, --strict and --quiet.
#pragma once

#include <array>
#include <cstdint>

#include "formats/formats.h"

namespace sumpleks {

enum class Encoding {
    Utf8,
    Windows1251,
    Cp866,
    Koi8r,
    Utf16,  // UTF-16, little-endian unless a byte-order mark says otherwise
    Utf16Le,
    Utf16Be,
    Machine,  // --decode: the machine's own bytes
};

// The name --from takes for an encoding.
const char* encodingName(Encoding e);

// What each byte of an 8-bit encoding (Windows-1251, CP866, KOI8-R) stands for
// (every byte stands for a character in all three).
const std::array<char32_t, 256>& characterTable(Encoding e);

// --source: the kind of source whose strings are recoded in place.
enum class Language { None, Asm, C };

// --source asm --asm: the assembler whose rules its strings follow (source/asm_dialects.h).
enum class Assembler { Unnamed, Pasmo, Z80asm, Gas, Sjasmplus, Tasm, Plain };

struct Settings {
    Encoding from = Encoding::Utf8;
    Language source = Language::None;
    Assembler assembler = Assembler::Unnamed;  // --source asm: whose rules its strings follow
    bool allLiterals = false;                  // --source: recode ASCII literals too, not only those with Russian text
    FormatOptions format;
    bool strict = false;
    bool quiet = false;
    // --plain-punctuation: the typographic characters the machine has none of
    // (« » „ “ ” ‘ ’ ‚ — – ‒ − … № and the no-break, thin and soft-hyphen ones)
    // written as its nearest (" ' - ... N, a space, nothing).
    bool plainPunctuation = false;
    unsigned block = 0;     // --block: which block of a recording is copied (1 the first); 0: its only one
    bool progress = false;  // show a long read's progress on the messages' stream (a terminal)
};

}  // namespace sumpleks
