// Every option of a run, one row each: its name, its value's rule, the
// formats or modes it does something in, its help text and the page's control
// for it. sumpleks-cli's parser and --help, and the page's controls and
// messages, are all made from this table; adding an option is a row here and
// its effect where the run uses it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/messages.h"
#include "run/settings.h"

namespace sumpleks {

// The options given, by long name, with their values as typed ("" for a flag).
struct Given {
    std::vector<std::pair<std::string, std::string>> values;
    bool has(std::string_view name) const;
    // The value given, or empty.
    const std::string& value(std::string_view name) const;
    void set(std::string name, std::string value = {}) { values.emplace_back(std::move(name), std::move(value)); }
};

// Where an option does something: in some formats (a bit for each Format),
// with --source, with --decode; a run is in exactly one of these modes.
using Modes = std::uint32_t;
constexpr Modes modeOf(Format f) { return Modes{1} << static_cast<unsigned>(f); }
inline constexpr Modes kSourceMode = Modes{1} << 16, kDecodeMode = Modes{1} << 17;
inline constexpr Modes kFormatModes = kSourceMode - 1, kAllModes = ~Modes{0};

// What kind of control the page shows for an option.
enum class Control { None, Field, Checkbox, List };

struct OptionRow {
    std::string_view name;       // its long name: --name
    char letter;                 // its one-letter name (-o), or 0
    bool flag;                   // it takes no value
    std::string_view valueName;  // its value in the help: ADDR
    Modes takes;                 // where it does something; given elsewhere, it is a mistake worth telling
    // Its value's rule, turning what was typed into settings: an error, or
    // empty. Called whether or not it was given, after the rules of the rows
    // it reads (below), else in the table's order. Every row has one (those
    // the request reads, as the output's name, check nothing here).
    Message (*settle)(const Given& given, Settings& settings);
    Message (*help)();              // what --help says of it
    Control control;                // the page's control for it, if any,
    std::string_view controlLabel;  // and that control's label (a message id)
    // The rows whose settings its rule reads (a default that depends on them), settled first.
    std::array<std::string_view, 2> reads = {};
};

std::span<const OptionRow> optionTable();
// An option as a message names it (--machine, --format tape).
inline OptionArg optionArg(std::string_view name, std::string value = {}) {
    return {std::string(name), std::move(value)};
}
const OptionRow* optionNamed(std::string_view name);

// Checks the options given and turns them into settings; a usage error, or
// empty. An option that would do nothing in the mode asked for is an error.
Message settle(const Given& given, Settings& settings);

// How the page names an option in its messages: its control, as
// поле «Адрес загрузки»; an option with no control, by its flag.
std::string controlName(const OptionArg& option, Lang lang);

}  // namespace sumpleks
