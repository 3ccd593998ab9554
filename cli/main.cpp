// sumpleks-cli: the window's recoding for files, pipes and assembler sources.
// Its options come from the library's table of them, its runs are the
// library's one job, and its messages are put in words here, in the language
// of the user's locale.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "files/file_input.h"
#include "files/output.h"
#include "files/system.h"
#include "job/command_line.h"
#include "job/job.h"
#include "job/options.h"
#include "kernels.h"
#include "messages/messages.h"
#include "run/option_tables.h"
#include "tape/audio.h"

using namespace sumpleks;
using namespace sumpleks::files;

namespace {

// The user's language, from the locale.
Lang g_lang = Lang::English;

std::string words(const Message& m) { return format(m, g_lang); }

// The messages, as FILE:LINE:COLUMN: error: ... or sumpleks-cli: FILE: ...,
// on standard error; a recording's progress on the same line, where a person watches.
class Messages final : public Diagnostics {
public:
    // output: where the output goes, told of each message (that may go into the same file).
    explicit Messages(Output* output) : output_(output) {}
    void report(const Diagnostic& d) override {
        progressDone();
        if (output_) output_->messageWritten();
        sys::writeText(sys::kStderr, commandLineText(d, g_lang) + '\n');
    }
    void progress(const std::string& file, double seconds, std::uint64_t blocks) override {
        const auto s = static_cast<long>(seconds);
        char at[32];
        std::snprintf(at, sizeof at, "%ld:%02ld", s / 60, s % 60);
        sys::writeText(sys::kStderr, '\r' + words(Message("cli.progress",
                                                          {{"file", file}, {"time", std::string(at)}, {"n", blocks}})));
        shown_ = true;
    }
    void progressDone() override {
        if (shown_) sys::writeText(sys::kStderr, "\r\033[K");
        shown_ = false;
    }

private:
    Output* output_;
    bool shown_ = false;
};

void error(const Message& m, const std::string& file = {}) {
    sys::writeText(sys::kStderr, commandLineText({Severity::Error, m, {file}}, g_lang) + '\n');
}

int print(const std::string& text) {
    sys::writeText(sys::kStdout, text);
    return 0;
}

int usageError(const Message& message) {
    error(message);
    sys::writeText(sys::kStderr, words(Message("cli.try-help", {{"program", std::string(kProgramName)}})) + '\n');
    return 2;
}

OptionArg option(std::string_view name, std::string value = {}) { return {std::string(name), std::move(value)}; }

// What the command line asks for.
struct Command {
    Settings settings;
    Given given;
    std::vector<std::string> files;  // "-" for standard input
    std::string output = "-";
    bool machineGiven = false;  // --machine named one
    bool dryRun = false;        // --source: list the literals that would change, write nothing
    std::optional<bool>
        tapeInput;     // --decode: --from tape (true) or bin or text (false); else by each file's extension
    bool wav = false;  // --wav: a recording on standard output
};

// A file name's extension with its dot (".rk"), or empty.
std::string extensionOf(const std::string& file) {
    const std::size_t slash = file.find_last_of("/\\");
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return file.substr(dot);
}

// A recording, by its name.
bool isWav(const std::string& file) { return tape::audio::isRecordingName(file); }

std::string nameOf(const std::string& file) { return file == "-" ? std::string(kStdinName) : file; }

// Whether an input is a tape: a recording, or by its extension or --from tape
// a machine's tape file.
bool isTape(const Command& command, const std::string& file) {
    if (command.tapeInput == false || file == "-") return command.tapeInput == true;
    return command.tapeInput == true || isWav(file) || machineOfExtension(extensionOf(file));
}

// With --decode, or --format tape copying a tape: the machine whose tape an
// input is, or nullptr when it is the machine's plain bytes (or text).
const MachineInfo* tapeOf(const Command& command, const std::string& file) {
    const Settings& settings = command.settings;
    const bool reads = settings.format.decode || settings.format.format == Format::Tape;
    if (!reads || settings.source != Language::None || !isTape(command, file)) return nullptr;
    return &machineInfo(settings.format.machine);
}

// With --decode or copying a tape: a tape file's layout and checksum are its
// machine's, the one --machine names or else the one the files' extensions
// tell (which must agree; a recording tells none, and copying into a tape file
// its name tells); a usage error, or empty.
Message settleTapeMachine(Command& command) {
    if (command.machineGiven || command.tapeInput == false) return {};
    const MachineInfo* found = nullptr;
    for (const std::string& file : command.files) {
        if (isWav(file)) continue;  // (a recording's machine is --machine's, or the default)
        const MachineInfo* m = file == "-" ? nullptr : machineOfExtension(extensionOf(file));
        if (!m && command.tapeInput) {
            ListArg names;
            for (const MachineInfo& each : machines()) names.names.emplace_back(each.name);
            return Message("cli.tape-needs-machine",
                           {{"file", nameOf(file)}, {"option", option("machine")}, {"names", std::move(names)}});
        }
        if (m && found && m != found)
            return Message(
                "cli.different-machines",
                {{"one", std::string(found->name)}, {"other", std::string(m->name)}, {"option", option("machine")}});
        if (m) found = m;
    }
    if (found) command.settings.format.machine = found->id;
    return {};
}

// Tapes: a recording written (--wav, -o FILE.wav, --baud, --rate), a tape read
// and copied (--format tape from a tape file or recording, --block), and a tape
// given where neither is asked for; a usage error, or empty.
Message settleTape(Command& command) {
    const Given& given = command.given;
    Settings& settings = command.settings;
    FormatOptions& format = settings.format;
    const bool tapeFormat = format.format == Format::Tape || format.format == Format::Program;
    if (settings.source == Language::None && !format.decode) {
        std::string tape;
        for (const std::string& file : command.files)
            if (isTape(command, file)) tape = nameOf(file);
        if (!tape.empty() && format.format != Format::Tape)
            return Message("cli.input-is-tape", {{"file", tape},
                                                 {"decode", option("decode")},
                                                 {"format", option("format", "tape")},
                                                 {"extension", std::string(machineInfo(format.machine).extension)}});
        if (!tape.empty()) {
            if (command.files.size() > 1) return Message("cli.one-tape");
            if (given.has("org")) return Message("cli.org-on-copy", {{"option", option("org")}});
            for (const char* o : {"zero", "zero-each", "eol"})
                if (given.has(o)) return Message("cli.no-effect-on-copy", {{"option", option(o)}});
            // The machine: --machine's, else the one the output's name tells, else the input's.
            if (!command.machineGiven)
                if (const MachineInfo* m = machineOfExtension(extensionOf(command.output))) {
                    format.machine = m->id;
                    command.machineGiven = true;
                }
            if (Message error = settleTapeMachine(command); !error.empty()) return error;
        } else if (given.has("block")) {
            return Message("cli.block-without-recording", {{"option", option("block")}});
        }
    }
    format.sound = tapeFormat && (command.wav || (command.output != "-" && isWav(command.output)));
    if (!format.sound) {
        for (const char* o : {"baud", "rate"})
            if (given.has(o)) return Message("cli.for-recording", {{"option", option(o)}, {"wav", option("wav")}});
        return {};
    }
    return tape::audio::unreadable(machineInfo(format.machine), {format.rate, format.baud});
}

// Where the output goes and what is read: a picture or a tape file is no text
// for a terminal, and standard input can be read once.
Message settleFiles(Command& command) {
    const Settings& settings = command.settings;
    const int fd = command.output == "-" ? sys::kStdout : sys::namedDescriptor(command.output);
    const bool writes = !settings.format.decode && settings.source == Language::None && fd >= 0 && sys::isTerminal(fd);
    if (writes && settings.format.format == Format::Png)
        return Message("cli.png-to-terminal", {{"format", option("format", "png")}});
    if (writes && settings.format.sound) return Message("cli.wav-to-terminal", {{"option", option("wav")}});
    if (writes && (settings.format.format == Format::Tape || settings.format.format == Format::Program))
        return Message("cli.tape-to-terminal",
                       {{"format", option("format", std::string(formatEntry(settings.format.format).name))},
                        {"extension", std::string(machineInfo(settings.format.machine).extension)}});
    if (std::count(command.files.begin(), command.files.end(), "-") > 1) return Message("cli.stdin-twice");
    return {};
}

// Checks the options given and turns them into settings: the library's rules,
// then those of files; a usage error, or empty.
Message settle(Command& command) {
    if (Message error = sumpleks::settle(command.given, command.settings); !error.empty()) return error;
    command.machineGiven = command.given.has("machine");
    if (command.settings.format.decode && command.settings.source == Language::None) {
        if (command.given.has("from"))  // (bin and text are no tape files)
            command.tapeInput = decodeInputNamed(command.given.value("from"))->tape;
        if (command.files.empty()) command.files.push_back("-");
        if (Message error = settleTapeMachine(command); !error.empty()) return error;
    }
    if (command.files.empty()) command.files.push_back("-");
    if (Message error = settleTape(command); !error.empty()) return error;
    command.settings.progress = !command.settings.quiet && sys::isTerminal(sys::kStderr);
    return settleFiles(command);
}

// Reads the command line into command; an exit status when there is nothing
// more to do (help, version, a usage error).
std::optional<int> parse(int argc, char** argv, Command& command) {
    if (const auto problem = kernelSettingProblem()) {
        // (the kernels listed from the narrowest, as the processor's features grow)
        if (problem->missing) return usageError(Message("kernel.missing", {{"name", problem->name}}));
        return usageError(
            Message("kernel.unknown", {{"name", problem->name},
                                       {"names", ListArg{{kernelName(Kernel::Scalar), kernelName(Kernel::Avx2),
                                                          kernelName(Kernel::Avx512Vbmi)}}}}));
    }
    CommandLine line = readCommandLine(argc, argv);
    if (!line.error.empty()) return usageError(line.error);
    if (line.ask == CommandLine::Ask::Help) return print(helpText(kProgramName, g_lang));
    if (line.ask == CommandLine::Ask::Version)
        return print(std::string(kProgramName) +
                     " " SUMPLEKS_VERSION "\nrecoding kernel: " + std::string(kernelName(bestKernel())) + "\n");
    command.given = std::move(line.given);
    command.files = std::move(line.files);
    command.output = command.given.has("output") ? command.given.value("output") : "-";
    command.dryRun = command.given.has("dry-run");
    command.wav = command.given.has("wav");
    if (const Message error = settle(command); !error.empty()) return usageError(error);
    return std::nullopt;
}

// Opens every input before anything is written: a missing file stops the run
// first, and the output may not be one of the inputs. Empty after a message.
std::vector<int> openInputs(const Command& command) {
    std::vector<int> fds;
    const sys::FileIdentity output =
        command.output == "-" ? sys::identity(sys::kStdout, true) : sys::identity(command.output);
    for (const std::string& file : command.files) {
        const int fd = file == "-" ? sys::kStdin : sys::openRead(file);
        if (fd < 0) {
            error(systemError(errno), file);
            return {};
        }
        if (sys::isDirectory(fd)) {
            error(systemError(EISDIR), file);
            return {};
        }
        if (sys::identity(fd) == output) {
            error(Message("cli.output-is-input",
                          {{"output", command.output == "-" ? Arg(standardOutput().nested()) : Arg(command.output)}}));
            return {};
        }
        fds.push_back(fd);
    }
    return fds;
}

// --dry-run's output: it takes the recoded source and keeps none of it.
class Nowhere final : public Sink {
public:
    void write(std::span<const Piece>) override {}
};

// Recodes the inputs into the output, all or nothing; the exit status.
int run(const Command& command, const std::vector<int>& fds) {
    Message problem;
    installCleanupOnSignals();
    std::unique_ptr<Output> out;
    Nowhere nowhere;
    if (!command.dryRun) {
        out = Output::open(command.output, command.settings.strict, problem);
        if (!out) {
            error(problem);
            return 1;
        }
    }
    std::vector<FdInput> streams;
    streams.reserve(fds.size());
    std::vector<job::Input> inputs;
    for (std::size_t i = 0; i < command.files.size(); ++i) {
        streams.emplace_back(fds[i]);
        inputs.push_back({streams.back(), nameOf(command.files[i]), tapeOf(command, command.files[i])});
    }
    Messages messages(out.get());
    job::Extras extras;
    extras.changes = command.dryRun ? &sys::textOutput() : nullptr;
    extras.outputName = command.output == "-" ? std::string() : command.output;
    job::Outcome outcome;
    try {
        outcome = job::run(command.settings, inputs, out ? static_cast<Sink&>(*out) : nowhere, messages, extras);
    } catch (const Output::WriteFailed&) {  // (the run ends at once; commit() says why)
        messages.progressDone();
        outcome.ok = true;
    }
    if (!outcome.ok) {
        if (out) out->discard();
        return 1;
    }
    if (out && !out->commit(problem)) {
        error(Message("cli.cannot-write", {{"what", problem.nested()}}));
        return 1;
    }
    return 0;
}

int runProgram(int argc, char** argv) {
    sys::setUpStandardStreams();
    g_lang = systemLanguage();
    Command command;
    if (const std::optional<int> done = parse(argc, argv, command)) return *done;
    const std::vector<int> fds = openInputs(command);
    if (fds.empty()) return 1;
    const Format format = command.settings.format.format;
    if ((format == Format::Tape || format == Format::Program) && command.output != "-" &&
        !command.settings.format.sound && command.settings.source == Language::None &&
        !command.settings.format.decode && !command.settings.quiet) {
        const MachineInfo& m = machineInfo(command.settings.format.machine);
        const MachineInfo* named = machineOfExtension(extensionOf(command.output));
        if (named != &m) {
            std::vector<std::pair<std::string_view, Arg>> args{{"machine", std::string(m.russian)},
                                                               {"extension", std::string(m.extension)}};
            if (named) args.emplace_back("other", std::string(named->russian));
            sys::writeText(sys::kStderr,
                           commandLineText({Severity::Warning,
                                            Message(named ? "cli.tape-name-other" : "cli.tape-name", args),
                                            {command.output}},
                                           g_lang) +
                               '\n');
        }
    }
    return run(command, fds);
}

}  // namespace

#ifdef _WIN32
// Windows gives the command line in UTF-16: the arguments become UTF-8, the
// form file names and texts have everywhere else in the program.
int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(sys::fromWide(wargv[i]));
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return runProgram(argc, argv.data());
}
#else
int main(int argc, char** argv) { return runProgram(argc, argv); }
#endif
