/*
 * Turns the options given by name into Settings, from one table that holds for each option the
 * modes it acts in, the function that settles it, its help and its control. settle runs the rows'
 * functions, each after those of the rows it reads, then works out the mode from the result and
 * refuses an option that does nothing in it. An empty message means success; a filled one is a
 * usage error and stops the work at once. Rows pass results to one another only through Settings,
 * so a row that needs another's result has to name it in its reads, whatever their order in the
 * table.
 */
#include "job/options.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "machines.h"
#include "run/option_tables.h"
#include "source/asm_dialects.h"
#include "tape/audio.h"

namespace sumpleks {
namespace {

// Modes are bits: joined with | into the set of modes an option acts in, and tested with & against
// the one mode of a run.
constexpr Modes kBin = modeOf(Format::Bin), kAsm = modeOf(Format::Asm), kHex = modeOf(Format::Hex),
                kC = modeOf(Format::C), kScreen = modeOf(Format::Screen), kPng = modeOf(Format::Png),
                kTape = modeOf(Format::Tape), kProgram = modeOf(Format::Program);
// Shared by the rows of --eol and --zero-each, so a format added here takes both.
constexpr Modes kLineEnds = kBin | kAsm | kHex | kC | kScreen | kPng | kTape | kProgram;
// The formats in which --org, --wav, --baud and --rate act.
constexpr Modes kRecording = kTape | kProgram;

// The names a table lists, for messages and help.
template <typename Table>
ListArg names(const Table& table, bool orLast = true) {
    ListArg list{{}, orLast};
    // An entry not marked as listed stays out of messages and help.
    for (const auto& entry : table)
        if (entry.listed) list.names.emplace_back(entry.name);
    return list;
}
ListArg machineNames(bool orLast = true) {
    ListArg list{{}, orLast};
    for (const MachineInfo& m : machines()) list.names.emplace_back(m.name);
    return list;
}

// A whole number from low to high, or nothing.
std::optional<unsigned> parseNumber(std::string_view text, unsigned low, unsigned high) {
    // Digits only, because stoul by itself would also take leading spaces and a sign. At most 9 of
    // them, so the largest value is 999999999, which fits an unsigned long of 32 bits, and stoul
    // cannot throw. Leading zeros are allowed: "007" is 7.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const unsigned long value = std::stoul(std::string(text));
    // Both bounds are included: from 1 to 1000000, "1" and "1000000" pass and "0" does not.
    if (value < low || value > high) return std::nullopt;
    return static_cast<unsigned>(value);
}

// "unknown WHAT 'value' (use a, b or c)"
Message unknown(std::string_view id, const std::string& value, ListArg list) {
    return Message(id, {{"value", value}, {"names", std::move(list)}});
}

Message settleMachine(const Given& given, Settings& settings) {
    // Without the option the settings keep the machine they came with. --eol takes its default
    // from this result.
    if (!given.has("machine")) return {};
    const MachineInfo* m = machineNamed(given.value("machine"));
    if (!m) return unknown("option.unknown-machine", given.value("machine"), machineNames());
    settings.format.machine = m->id;
    return {};
}

Message settleSource(const Given& given, Settings& settings) {
    if (!given.has("source")) return {};
    const LanguageEntry* l = languageNamed(given.value("source"));
    if (!l) return unknown("option.unknown-language", given.value("source"), names(kLanguages));
    // A language here decides the mode of the whole run in settle, and how --from is understood.
    settings.source = l->value;
    return {};
}

Message settleAssembler(const Given& given, Settings& settings) {
    // Whether --asm makes sense at all is not asked here; settle does that once the language is
    // known.
    if (!given.has("asm")) return {};
    const auto a = assemblerNamed(given.value("asm"));
    if (!a) return unknown("option.unknown-assembler", given.value("asm"), ListArg{assemblerList()});
    settings.assembler = *a;
    return {};
}

Message settleLiterals(const Given& given, Settings& settings) {
    if (!given.has("literals")) return {};
    const LiteralsEntry* l = literalsNamed(given.value("literals"));
    if (!l)
        return Message(
            "option.is-one-of",
            {{"option", optionArg("literals")}, {"names", names(kLiterals)}, {"value", given.value("literals")}});
    settings.allLiterals = l->all;
    return {};
}

Message settleDecode(const Given& given, Settings& settings) {
    // Written whether given or not, so a value already in the settings does not survive. The plain
    // flags below work the same way.
    settings.format.decode = given.has("decode");
    return {};
}

// --from: the input's encoding, or with --decode what is read back.
Message settleFrom(const Given& given, Settings& settings) {
    // Empty both when --from is absent and when its value is empty, so the two get the same
    // default.
    const std::string& from = given.value("from");
    // A source language goes before --decode here, as it does in settle's choice of mode. With
    // both given, --from is read as an encoding, and --decode is later refused as having no
    // effect.
    if (settings.format.decode && settings.source == Language::None) {
        const DecodeInputEntry* e = decodeInputNamed(from.empty() ? kDecodeInputs[0].name : from);
        if (!e)
            return Message("option.decode-from", {{"decode", optionArg("decode")},
                                                  {"option", optionArg("from")},
                                                  {"names", names(kDecodeInputs)},
                                                  {"value", from}});
        settings.from = e->value;
        return {};
    }
    const EncodingEntry* e = encodingNamed(from.empty() ? "utf-8" : from);
    if (!e) return unknown("option.unknown-encoding", from, names(kEncodings));
    settings.from = e->value;
    // Source text is taken in 8-bit encodings and UTF-8 only. The value shown cannot be empty
    // here, since the default is utf-8.
    if (settings.source != Language::None &&
        (e->value == Encoding::Utf16 || e->value == Encoding::Utf16Le || e->value == Encoding::Utf16Be))
        return Message("option.source-encoding", {{"source", optionArg("source")},
                                                  {"encodings", ListArg{{"utf-8", "windows-1251", "cp866", "koi8-r"}}},
                                                  {"value", from}});
    return {};
}

Message settleFormat(const Given& given, Settings& settings) {
    const std::string& name = given.value("format");
    // An empty value counts as no option, and gives plain text.
    const FormatEntry* f = formatNamed(name.empty() ? "text" : name);
    if (!f) return unknown("option.unknown-format", name, names(kFormats));
    settings.format.format = f->value;
    return {};
}

Message settleEol(const Given& given, Settings& settings) {
    // Each machine's monitor has its own line end: CR LF, or LF where CR is no line break.
    const std::string& name = given.value("eol");
    // The machine has to be settled by now, which is why the row of --eol reads "machine": that
    // row stands later in the table, and without the link the default would come from the machine
    // the settings started with.
    const EolEntry* e =
        eolNamed(name.empty() ? (machineInfo(settings.format.machine).lineFeedOnly ? "lf" : "crlf") : name);
    if (!e) return unknown("option.unknown-eol", name, names(kEols));
    settings.format.eol = e->value;
    return {};
}

Message settleZero(const Given& given, Settings& settings) {
    settings.format.zero = given.has("zero");
    return {};
}

Message settleZeroEach(const Given& given, Settings& settings) {
    settings.format.zeroEach = given.has("zero-each");
    // Looks at what was given rather than at the settings, so it does not matter which of the two
    // rows is settled first.
    if (given.has("zero") && given.has("zero-each"))
        return Message("option.choose-one", {{"one", optionArg("zero")}, {"other", optionArg("zero-each")}});
    return {};
}

Message settleQuote(const Given& given, Settings& settings) {
    // Asks has rather than testing for an empty value, so an empty --quote= goes to the check
    // below instead of turning into the default. --directive does the same.
    const std::string quote = given.has("quote") ? given.value("quote") : std::string(kQuotes[0].name);
    if (!spelt(kQuotes, quote))
        return Message("option.is-one-of",
                       {{"option", optionArg("quote")}, {"names", names(kQuotes)}, {"value", quote}});
    // Just one character is kept, so the check above has to come first: an unchecked value could
    // be empty or longer.
    settings.format.quote = quote[0];
    return {};
}

Message settleDirective(const Given& given, Settings& settings) {
    const std::string directive = given.has("directive") ? given.value("directive") : std::string(kDirectives[0].name);
    if (!spelt(kDirectives, directive)) return unknown("option.unknown-directive", directive, names(kDirectives));
    // The word is kept as it was typed, not replaced by the table's entry.
    settings.format.directive = directive;
    return {};
}

Message settleLabel(const Given& given, Settings& settings) {
    if (!given.has("label")) return {};
    if (!validLabel(given.value("label")))
        return Message("option.label", {{"option", optionArg("label")}, {"value", given.value("label")}});
    settings.format.label = given.value("label");
    return {};
}

Message settleOrg(const Given& given, Settings& settings) {
    if (!given.has("org")) return {};
    const std::optional<std::uint16_t> org = parseAddress(given.value("org"));
    if (!org) return Message("option.org", {{"option", optionArg("org")}, {"value", given.value("org")}});
    // Kept as an optional, so that address 0 differs from no address given.
    settings.format.org = org;
    return {};
}

Message settleRate(const Given& given, Settings& settings) {
    if (!given.has("rate")) return {};
    const auto rate = parseNumber(given.value("rate"), 0, 1000000);
    const auto& rates = tape::audio::kRates;
    // Being in range is not enough: the number has to be one of kRates, and the message lists them
    // all.
    if (!rate || std::find(rates.begin(), rates.end(), *rate) == rates.end()) {
        ListArg list;
        for (const std::uint32_t r : rates) list.names.push_back(std::to_string(r));
        return Message("option.is-one-of",
                       {{"option", optionArg("rate")}, {"names", std::move(list)}, {"value", given.value("rate")}});
    }
    settings.format.rate = *rate;
    return {};
}

Message settleBaud(const Given& given, Settings& settings) {
    if (!given.has("baud")) return {};
    // The upper limit depends on the sampling rate, so the row of --baud reads "rate", which
    // stands after it in the table. Otherwise the limit would be worked out from a rate not yet
    // settled.
    const unsigned fastest = tape::audio::fastestBaud(settings.format.rate);
    // From 50 up to the fastest, both included; the message names the limit along with the rate it
    // comes from.
    const auto baud = parseNumber(given.value("baud"), 50, fastest);
    if (!baud)
        return Message("option.baud", {{"option", optionArg("baud")},
                                       {"fastest", std::uint64_t(fastest)},
                                       {"rate", std::uint64_t(settings.format.rate)},
                                       {"value", given.value("baud")}});
    settings.format.baud = *baud;
    return {};
}

Message settleBlock(const Given& given, Settings& settings) {
    if (!given.has("block")) return {};
    const std::optional<unsigned> block = parseNumber(given.value("block"), 1, 1000000);
    if (!block) return Message("option.block", {{"option", optionArg("block")}, {"value", given.value("block")}});
    settings.block = *block;
    return {};
}

Message settlePlainPunctuation(const Given& given, Settings& settings) {
    settings.plainPunctuation = given.has("plain-punctuation");
    return {};
}

Message settleStrict(const Given& given, Settings& settings) {
    settings.strict = given.has("strict");
    return {};
}

// The output's name, --dry-run, --wav: the request's own (job::decide), nothing to settle here.
Message requestsOwn(const Given&, Settings&) { return {}; }

Message settleQuiet(const Given& given, Settings& settings) {
    settings.quiet = given.has("quiet");
    return {};
}

// The help texts, with the names each lists from its table.
Message helpFrom() {
    return Message(
        "help.from",
        {{"encodings", names(kEncodings, false)}, {"decode", optionArg("decode")}, {"inputs", names(kDecodeInputs)}});
}
Message helpFormat() { return Message("help.format", {{"formats", names(kFormats, false)}}); }
Message helpEol() {
    ListArg lf{{}, false};
    // Picks machines by the same field from which settleEol takes its default, so the help and the
    // behaviour agree.
    for (const MachineInfo& m : machines())
        if (m.lineFeedOnly) lf.names.emplace_back(m.name);
    return Message("help.eol", {{"eols", names(kEols, false)}, {"machines", std::move(lf)}});
}
Message helpQuote() { return Message("help.quote", {{"quotes", names(kQuotes)}}); }
Message helpDirective() { return Message("help.directive", {{"directives", names(kDirectives, false)}}); }
Message helpAsm() {
    return Message("help.asm",
                   {{"source", OptionArg{"source", "asm"}}, {"assemblers", ListArg{assemblerList(), true}}});
}
Message helpMachine() { return Message("help.machine", {{"machines", machineNames()}}); }
Message helpBaud() {
    ListArg speeds{{}, false};
    // Gives each machine as its name and a whole number; a default speed of 1499.6, for example,
    // would be shown as 1500.
    for (const MachineInfo& m : machines())
        speeds.names.push_back(std::string(m.name) + " " + std::to_string(std::lround(tape::audio::defaultBaud(m))));
    return Message("help.baud", {{"speeds", std::move(speeds)}});
}
Message helpRate() {
    ListArg rates{{}, true};
    for (const std::uint32_t r : tape::audio::kRates) rates.names.push_back(std::to_string(r));
    return Message("help.rate", {{"rates", std::move(rates)}});
}

// (A plain help text: the id alone.)
template <std::size_t N>
struct Id {
    // Carries a string literal as a template argument, which a literal cannot be by itself. The
    // array has to stay public for the type to be allowed there. N counts the closing zero:
    // "help.org" has 8 characters and N is 9.
    char text[N];
    constexpr Id(const char (&s)[N]) { std::copy_n(s, N, text); }
};
// Makes a separate function for each id, so that a row can hold it as a plain function without
// arguments, like helpFrom and the others.
template <Id id>
Message help() {
    // Less 1 to leave out the closing zero. The view stays valid because a template argument of
    // class type lives as long as the program.
    return Message(std::string_view(id.text, sizeof id.text - 1));
}

// In the order they are listed in the help and settled (after the rows each
// reads); a mistake is reported for the first option that does nothing where
// it is given: the mode's own options first (--source's, --decode), then the
// formats'.
const OptionRow kOptions[] = {
    {"output", 'o', false, "FILE", kAllModes, requestsOwn, help<"help.output">, Control::None, {}},
    {"from",
     0,
     false,
     "ENCODING",
     kAllModes,
     settleFrom,
     helpFrom,
     Control::List,
     "control.from",
     {"decode", "source"}},
    {"format", 0, false, "FORMAT", kFormatModes, settleFormat, helpFormat, Control::None, {}},
    {"eol", 0, false, "EOL", kLineEnds, settleEol, helpEol, Control::None, {}, {"machine"}},
    {"zero",
     0,
     true,
     {},
     kBin | kAsm | kHex | kC | kTape,
     settleZero,
     help<"help.zero">,
     Control::Checkbox,
     "control.zero"},
    {"zero-each",
     0,
     true,
     {},
     kLineEnds,
     settleZeroEach,
     help<"help.zero-each">,
     Control::Checkbox,
     "control.zero-each"},
    {"quote", 0, false, "CHAR", kAsm, settleQuote, helpQuote, Control::List, "control.quote"},
    {"directive", 0, false, "WORD", kAsm, settleDirective, helpDirective, Control::List, "control.directive"},
    {"label", 0, false, "NAME", kAsm, settleLabel, help<"help.label">, Control::Field, "control.label"},
    {"source", 0, false, "LANG", kAllModes, settleSource, help<"help.source">, Control::List, "control.source"},
    {"asm", 0, false, "NAME", kSourceMode, settleAssembler, helpAsm, Control::List, "control.asm"},
    {"literals", 0, false, "WHICH", kSourceMode, settleLiterals, help<"help.literals">, Control::None, {}},
    {"dry-run", 0, true, {}, kSourceMode, requestsOwn, help<"help.dry-run">, Control::None, {}},
    {"machine", 0, false, "NAME", kAllModes, settleMachine, helpMachine, Control::List, "control.machine"},
    {"org", 0, false, "ADDR", kRecording, settleOrg, help<"help.org">, Control::Field, "control.org"},
    {"wav", 0, true, {}, kRecording, requestsOwn, help<"help.wav">, Control::None, {}},
    {"baud", 0, false, "N", kRecording, settleBaud, helpBaud, Control::None, {}, {"rate"}},
    {"rate", 0, false, "HZ", kRecording, settleRate, helpRate, Control::None, {}},
    {"block", 0, false, "N", kTape | kDecodeMode, settleBlock, help<"help.block">, Control::None, {}},
    {"plain-punctuation",
     0,
     true,
     {},
     kFormatModes,
     settlePlainPunctuation,
     help<"help.plain-punctuation">,
     Control::Checkbox,
     "control.plain-punctuation"},
    {"decode", 0, true, {}, kDecodeMode, settleDecode, help<"help.decode">, Control::None, {}},
    {"strict", 0, true, {}, kAllModes, settleStrict, help<"help.strict">, Control::None, {}},
    {"quiet", 'q', true, {}, kAllModes, settleQuiet, help<"help.quiet">, Control::None, {}},
};

}  // namespace

// Finds flags too, whose value may be empty; value alone cannot tell an absent option from one
// with an empty value.
bool Given::has(std::string_view name) const {
    return std::any_of(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
}

// Searches from the back, so if a name were there twice the later one would win. The static empty
// string lets an absent option be returned by reference; a found one is valid only while this
// Given is unchanged.
const std::string& Given::value(std::string_view name) const {
    static const std::string kNone;
    for (auto v = values.rbegin(); v != values.rend(); ++v)
        if (v->first == name) return v->second;
    return kNone;
}

std::span<const OptionRow> optionTable() { return kOptions; }

// Null for a name not in the table. A pointer it gives stays valid, since the table is constant
// and never moves.
const OptionRow* optionNamed(std::string_view name) {
    for (const OptionRow& row : kOptions)
        if (row.name == name) return &row;
    return nullptr;
}

namespace {

// A row's rule, after those of the rows it reads; each once.
Message settleRow(const OptionRow& row, const Given& given, Settings& settings, std::vector<const OptionRow*>& done) {
    // Rows are told apart by address. When the loop in settle reaches --machine, the row of --eol
    // has already had it settled, so nothing is done again.
    if (std::find(done.begin(), done.end(), &row) != done.end()) return {};
    done.push_back(&row);  // (before the rows it reads: a loop among them ends here)
    // Unused places in reads are empty and are skipped. Each name in use has to be a row of the
    // table, since what optionNamed returns is dereferenced.
    for (const std::string_view name : row.reads)
        if (!name.empty())
            if (Message m = settleRow(*optionNamed(name), given, settings, done); !m.empty()) return m;
    return row.settle(given, settings);
}

}  // namespace

// All values are checked before any option is refused for having no effect, so a bad value is
// reported first even where the option would do nothing. After an error the settings may be partly
// changed.
Message settle(const Given& given, Settings& settings) {
    std::vector<const OptionRow*> done;
    for (const OptionRow& row : kOptions)
        if (Message m = settleRow(row, given, settings, done); !m.empty()) return m;
    // One mode only, the first that applies: source, then decode, then the format. It has to be
    // worked out after all rows are settled, as it rests on their results.
    const Modes mode = settings.source != Language::None ? kSourceMode
                       : settings.format.decode          ? kDecodeMode
                                                         : modeOf(settings.format.format);
    // Needs its own check: --asm acts in source mode, so the test of modes below would let it pass
    // with C.
    if (settings.source == Language::C && given.has("asm"))
        return Message("option.asm-with-c", {{"option", optionArg("asm")}, {"source", OptionArg{"source", "c"}}});
    // The mode's own options (they act in no format) first, then the formats'.
    for (const bool ownMode : {true, false}) {
        for (const OptionRow& row : kOptions) {
            // Passes over rows of the other round, options not given and those that act in this
            // mode. With --format=hex --org=100 the first round skips --org, as it acts in some
            // formats; the second finds no common bit between its modes and hex, and reports it.
            if (((row.takes & kFormatModes) == 0) != ownMode || !given.has(row.name) || (row.takes & mode)) continue;
            const OptionArg o = optionArg(row.name);
            if (mode == kSourceMode)
                return Message("option.no-effect.source", {{"option", o}, {"source", optionArg("source")}});
            // Asked before decode mode, so that --literals with --decode is answered by pointing
            // to --source, which it needs, rather than by blaming --decode.
            if (row.takes == kSourceMode)
                return Message("option.no-effect.without-source", {{"option", o}, {"source", optionArg("source")}});
            if (mode == kDecodeMode)
                return Message("option.no-effect.decode", {{"option", o}, {"decode", optionArg("decode")}});
            // Only a run in a format gets here, so the format is named as the reason.
            return Message("option.no-effect.format",
                           {{"option", o},
                            {"format", OptionArg{"format", std::string(formatEntry(settings.format.format).name)}}});
        }
    }
    return {};
}

std::string controlName(const OptionArg& o, Lang lang) {
    const OptionRow* row = optionNamed(o.name);
    // An option without a control, or not in the table, is called as it is typed on the command
    // line.
    if (!row || row->control == Control::None) return commandLineOption(o, lang);
    // Both arrays are indexed by the number of the Control value, so their order has to follow
    // that enum. The empty first place belongs to Control::None, which has returned above.
    static constexpr std::string_view kKinds[] = {"", "control.kind.field", "control.kind.checkbox",
                                                  "control.kind.list"};
    static constexpr std::string_view kValued[] = {"", "control.kind.field-value", "control.kind.checkbox",
                                                   "control.kind.list-value"};
    const int kind = static_cast<int>(row->control);
    // Passes itself on as the way to name options, so that one met inside this message would be
    // called by its control too.
    return format(Message(o.value.empty() ? kKinds[kind] : kValued[kind],
                          {{"label", Message(row->controlLabel).nested()}, {"value", o.value}}),
                  lang, controlName);
}

}  // namespace sumpleks
