#include "job/request.h"

#include <algorithm>
#include <optional>

#include "run/option_tables.h"
#include "tape/audio.h"

namespace sumpleks::job {
namespace {

// A file name's extension with its dot (".rk"), or empty.
std::string extensionOf(const std::string& file) {
    const std::size_t slash = file.find_last_of("/\\");
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return file.substr(dot);
}

// A recording, by its name.
bool isWav(const std::string& file) { return tape::audio::isRecordingName(file); }

// The request as it is being settled.
struct Settling {
    const Request& request;
    Decided& decided;
    bool machineGiven = false;  // --machine named one (or the output's name did)
    std::optional<bool>
        tapeInput;  // --decode: --from tape (true) or bin or text (false); else by each file's extension
};

// Whether an input is a tape: a recording, or by its extension or --from tape
// a machine's tape file.
bool isTape(const Settling& s, const std::string& file) {
    if (s.tapeInput == false || file == "-") return s.tapeInput == true;
    return s.tapeInput == true || isWav(file) || machineOfExtension(extensionOf(file));
}

// With --decode or copying a tape: a tape file's layout and checksum are its
// machine's, the one --machine names or else the one the files' extensions
// tell (which must agree; a recording tells none, and copying into a tape file
// its name tells); a usage error, or empty.
Message settleTapeMachine(Settling& s) {
    if (s.machineGiven || s.tapeInput == false) return {};
    const MachineInfo* found = nullptr;
    for (const std::string& file : s.decided.inputs) {
        if (isWav(file)) continue;  // (a recording's machine is --machine's, or the default)
        const MachineInfo* m = file == "-" ? nullptr : machineOfExtension(extensionOf(file));
        if (!m && s.tapeInput) {
            ListArg names;
            for (const MachineInfo& each : machines()) names.names.emplace_back(each.name);
            return Message("request.tape-needs-machine",
                           {{"file", inputName(file)}, {"option", optionArg("machine")}, {"names", std::move(names)}});
        }
        if (m && found && m != found)
            return Message(
                "request.different-machines",
                {{"one", std::string(found->name)}, {"other", std::string(m->name)}, {"option", optionArg("machine")}});
        if (m) found = m;
    }
    if (found) s.decided.settings.format.machine = found->id;
    return {};
}

// Tapes: a recording written (--wav, -o FILE.wav, --baud, --rate), a tape read
// and copied (--format tape from a tape file or recording, --block), and a tape
// given where neither is asked for; a usage error, or empty.
Message settleTape(Settling& s) {
    const Given& given = s.request.given;
    const std::string& output = s.request.output;
    Settings& settings = s.decided.settings;
    FormatOptions& format = settings.format;
    const bool tapeFormat = format.format == Format::Tape || format.format == Format::Program;
    if (settings.source == Language::None && !format.decode) {
        std::string tape;
        for (const std::string& file : s.decided.inputs)
            if (isTape(s, file)) tape = inputName(file);
        if (!tape.empty() && format.format != Format::Tape)
            return Message("request.input-is-tape",
                           {{"file", tape},
                            {"decode", optionArg("decode")},
                            {"format", optionArg("format", "tape")},
                            {"extension", std::string(machineInfo(format.machine).extension)}});
        if (!tape.empty()) {
            if (s.decided.inputs.size() > 1) return Message("request.one-tape");
            if (given.has("org")) return Message("request.org-on-copy", {{"option", optionArg("org")}});
            for (const char* o : {"zero", "zero-each", "eol"})
                if (given.has(o)) return Message("request.no-effect-on-copy", {{"option", optionArg(o)}});
            // The machine: --machine's, else the one the output's name tells, else the input's.
            if (!s.machineGiven)
                if (const MachineInfo* m = machineOfExtension(extensionOf(output))) {
                    format.machine = m->id;
                    s.machineGiven = true;
                }
            if (Message error = settleTapeMachine(s); !error.empty()) return error;
        } else if (given.has("block")) {
            return Message("request.block-without-recording", {{"option", optionArg("block")}});
        }
    }
    format.sound = tapeFormat && (given.has("wav") || (!output.empty() && isWav(output)));
    if (!format.sound) {
        for (const char* o : {"baud", "rate"})
            if (given.has(o))
                return Message("request.for-recording", {{"option", optionArg(o)}, {"wav", optionArg("wav")}});
        return {};
    }
    return tape::audio::unreadable(machineInfo(format.machine), {format.rate, format.baud});
}

// Where the output goes and what is read: a picture or a tape file is no text
// for a terminal, and standard input can be read once.
Message settleFiles(const Settling& s) {
    const Settings& settings = s.decided.settings;
    const bool writes = !settings.format.decode && settings.source == Language::None && s.request.outputIsTerminal;
    if (writes && settings.format.format == Format::Png)
        return Message("request.png-to-terminal", {{"format", optionArg("format", "png")}});
    if (writes && settings.format.sound) return Message("request.wav-to-terminal", {{"option", optionArg("wav")}});
    if (writes && (settings.format.format == Format::Tape || settings.format.format == Format::Program))
        return Message("request.tape-to-terminal",
                       {{"format", optionArg("format", std::string(formatEntry(settings.format.format).name))},
                        {"extension", std::string(machineInfo(settings.format.machine).extension)}});
    const std::vector<std::string>& inputs = s.decided.inputs;
    if (std::count(inputs.begin(), inputs.end(), "-") > 1) return Message("request.stdin-twice");
    return {};
}

// With --decode, or --format tape copying a tape: the machine whose tape an
// input is, or nullptr when it is the machine's plain bytes (or text).
const MachineInfo* tapeOf(const Settling& s, const std::string& file) {
    const Settings& settings = s.decided.settings;
    const bool reads = settings.format.decode || settings.format.format == Format::Tape;
    if (!reads || settings.source != Language::None || !isTape(s, file)) return nullptr;
    return &machineInfo(settings.format.machine);
}

// A tape file written under a name whose extension is not its machine's (or none).
Message tapeNameWarning(const Settling& s) {
    const Settings& settings = s.decided.settings;
    const Format format = settings.format.format;
    const std::string& output = s.request.output;
    if ((format != Format::Tape && format != Format::Program) || output.empty() || settings.format.sound ||
        settings.source != Language::None || settings.format.decode || settings.quiet)
        return {};
    const MachineInfo& m = machineInfo(settings.format.machine);
    const MachineInfo* named = machineOfExtension(extensionOf(output));
    if (named == &m) return {};
    std::vector<std::pair<std::string_view, Arg>> args{{"machine", std::string(m.russian)},
                                                       {"extension", std::string(m.extension)}};
    if (named) args.emplace_back("other", std::string(named->russian));
    return Message(named ? "request.tape-name-other" : "request.tape-name", args);
}

}  // namespace

std::string inputName(const std::string& input) { return input == "-" ? std::string(kStdinName) : input; }

Message decide(const Request& request, Decided& decided) {
    decided = Decided{};
    decided.inputs = request.inputs;
    Settling s{request, decided, false, std::nullopt};
    const Given& given = request.given;
    Settings& settings = decided.settings;
    if (Message error = settle(given, settings); !error.empty()) return error;
    if (request.recoded) settings.from = Encoding::Machine;
    s.machineGiven = given.has("machine");
    decided.dryRun = given.has("dry-run");
    if (decided.inputs.empty()) decided.inputs.push_back("-");
    if (settings.format.decode && settings.source == Language::None) {
        if (given.has("from"))  // (bin and text are no tape files)
            s.tapeInput = decodeInputNamed(given.value("from"))->tape;
        if (Message error = settleTapeMachine(s); !error.empty()) return error;
    }
    if (Message error = settleTape(s); !error.empty()) return error;
    settings.progress = !settings.quiet && request.messagesToTerminal;
    if (Message error = settleFiles(s); !error.empty()) return error;
    for (const std::string& input : decided.inputs) decided.tapes.push_back(tapeOf(s, input));
    decided.warning = tapeNameWarning(s);
    return {};
}

}  // namespace sumpleks::job
