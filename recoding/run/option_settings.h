// The options that say what to make of a text, as typed on the command line
// or chosen on the page, checked and turned into Settings: the machine, the
// source language and its assembler, the input's encoding, the format and its
// options. Each returns a usage error's message (naming the option as the
// command line spells it), or empty. The command line's own options (files,
// --decode's inputs, tapes and recordings) are its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "run/option_tables.h"
#include "run/settings.h"

namespace sumpleks {

// The options as typed, before they are checked and looked up.
struct TypedOptions {
    std::string from, format = "text", eol, quote{kQuotes[0].name}, directive{kDirectives[0].name}, source, assembler,
                      literals, machine, org, label;
    // Whether the option of this long name ("org", "zero-each") was given.
    std::function<bool(std::string_view)> given;
    bool has(std::string_view name) const { return given && given(name); }
};

// --machine, --source, --asm and --literals.
std::string settleMachineAndSource(const TypedOptions& typed, Settings& settings);
// --from, for text to recode (not --decode's input): its encoding.
std::string settleEncoding(const TypedOptions& typed, Settings& settings);
// --format and its options; after the machine, whose line end is the default.
std::string settleFormat(const TypedOptions& typed, FormatOptions& format);
// An option that would do nothing in the mode asked for is a mistake worth telling.
std::string conflict(const TypedOptions& typed, const Settings& settings);

}  // namespace sumpleks
