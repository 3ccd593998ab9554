#include "job/command_line.h"

#include <getopt.h>

#include <algorithm>

#include "machines.h"

namespace sumpleks {
namespace {

constexpr int kHelp = 'h', kVersion = 'V';
constexpr int kFirstRow = 256;  // getopt's value for the table's row i is kFirstRow + i
constexpr int kFile = 1;        // getopt's value for a word that is no option (the optstring's leading '-')

std::string shortName(int letter) { return {'-', static_cast<char>(letter)}; }

// The option as its word on the command line wrote it: "--name" from
// "--name=value", or the word itself.
std::string asTyped(const char* word) {
    const std::string_view w = word;
    return std::string(w.substr(0, w.starts_with("--") ? w.find('=') : w.npos));
}

}  // namespace

CommandLine readCommandLine(int argc, char* const* argv) {
    const std::span<const OptionRow> rows = optionTable();
    // The table as getopt reads it. (The leading '-' hands each file back in its
    // place, whatever POSIXLY_CORRECT says; the ':' tells a missing value apart.)
    std::string letters = "-:hV";
    std::vector<option> longs{{"help", no_argument, nullptr, kHelp}, {"version", no_argument, nullptr, kVersion}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OptionRow& row = rows[i];
        const int value = kFirstRow + static_cast<int>(i);
        longs.push_back({row.name.data(), row.flag ? no_argument : required_argument, nullptr, value});
        if (row.letter) letters += std::string(1, row.letter) + (row.flag ? "" : ":");
    }
    longs.push_back({nullptr, 0, nullptr, 0});
    const auto rowOfLetter = [&](int letter) -> int {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].letter == letter) return kFirstRow + static_cast<int>(i);
        return -1;
    };

    CommandLine line;
    const auto fail = [&](Message m) {
        line.error = std::move(m);
        line.given = {};
        line.files.clear();
        return line;
    };
    opterr = 0;  // (its mistakes are told here, in the user's language)
    optind = 0;  // (from the start, as if never called)
    for (;;) {
        const int before = optind == 0 ? 1 : optind;
        const int got = getopt_long(argc, argv, letters.c_str(), longs.data(), nullptr);
        if (got == -1) break;
        if (got == kFile) {
            line.files.emplace_back(optarg);
            continue;
        }
        // The word the option stood in (the one before its value, where the value is a word of its own).
        const char* word = argv[std::min(before, argc - 1)];
        // optopt: the option getopt found something wrong with (its value, as
        // got would have been), or 0 for an unknown long one.
        if (got == '?' || got == ':') {
            const int which = optopt == 0 ? -1 : optopt < kFirstRow ? rowOfLetter(optopt) : optopt;
            const OptionRow* row = which >= kFirstRow ? &rows[static_cast<std::size_t>(which - kFirstRow)] : nullptr;
            const std::string typed = asTyped(word);
            if (row && row->flag && typed.size() < std::string_view(word).size())  // --zero=yes
                return fail(Message("cli.takes-no-value", {{"option", optionArg(row->name)}}));
            if (row && got == ':')
                return fail(
                    Message("cli.needs-value", {{"value", typed.starts_with("--") ? typed : shortName(row->letter)}}));
            return fail(Message("cli.unknown-option",
                                {{"value", optopt > 0 && optopt < kFirstRow ? shortName(optopt) : typed}}));
        }
        const int value = got < kFirstRow ? (got == kHelp || got == kVersion ? got : rowOfLetter(got)) : got;
        // A long option by its whole name only (getopt also takes the start of one).
        if (std::string_view(word).starts_with("--")) {
            const std::string typed = asTyped(word).substr(2);
            const std::string_view full = value == kHelp      ? "help"
                                          : value == kVersion ? "version"
                                                              : rows[static_cast<std::size_t>(value - kFirstRow)].name;
            if (typed != full) return fail(Message("cli.unknown-option", {{"value", asTyped(word)}}));
        }
        if (value == kHelp || value == kVersion) {
            line.ask = value == kHelp ? CommandLine::Ask::Help : CommandLine::Ask::Version;
            return line;
        }
        const OptionRow& row = rows[static_cast<std::size_t>(value - kFirstRow)];
        const std::string given = row.flag ? std::string() : std::string(optarg);
        if (line.given.has(row.name)) {
            // A flag twice is the flag; a value twice must agree, or which one was meant is unknown.
            if (row.flag || line.given.value(row.name) == given) continue;
            return fail(
                Message("cli.given-twice",
                        {{"option", optionArg(row.name)}, {"first", line.given.value(row.name)}, {"second", given}}));
        }
        line.given.set(std::string(row.name), given);
    }
    for (int i = optind; i < argc; ++i) line.files.emplace_back(argv[i]);  // (after "--")
    return line;
}

std::string helpText(std::string_view program, Lang lang) {
    const auto words = [&](const Message& m) { return format(m, lang); };
    // Each entry's names, then its text from the 29th column (on a line of its own after longer names).
    std::string out;
    const auto entry = [&](const std::string& names, const std::string& text) {
        out += "  " + names;
        if (names.size() < 26) out.append(26 - names.size(), ' ');
        else out.append("\n").append(28, ' ');
        out += text + "\n";
    };
    out += words(Message("cli.description")) + "\n";
    out += words(Message("cli.usage")) + ": " + std::string(program) + " [" + words(Message("cli.options-usage")) +
           "] [FILE...]\n\n";
    out += words(Message("cli.positionals")) + ":\n";
    entry("FILE ...", words(Message("help.files")));
    out += '\n';
    out += words(Message("cli.options")) + ":\n";
    entry("-h,--help", words(Message("help.help")));
    entry("-V,--version", words(Message("help.version")));
    for (const OptionRow& row : optionTable()) {
        std::string names;
        if (row.letter) names.append("-").append(1, row.letter).append(",");
        names.append("--").append(row.name);
        if (!row.flag) names.append(" ").append(row.valueName);
        entry(names, words(row.help()));
    }
    ListArg rest{{}, false};
    for (const MachineInfo& m : machines()) rest.names.emplace_back(m.name);
    const std::string first = rest.names.front();
    rest.names.erase(rest.names.begin());
    out += "\n\n" + words(Message("cli.examples")) +
           words(Message("cli.machines", {{"option", optionArg("machine")},
                                          {"first", first},
                                          {"rest", ", " + words(Message("common.list", {{"names", rest}}))}})) +
           "\n\n" + words(Message("cli.about-warnings")) + "\n";
    return out;
}

}  // namespace sumpleks
