// sumpleks-cli: the window's recoding for files, pipes and assembler sources.
// Its options come from the library's table of them, its runs are the
// library's one job, and its messages are put in words here, in the language
// of the user's locale.
#include <cerrno>
#include <cstdio>
#include <optional>

#include "files/file_input.h"
#include "files/output.h"
#include "files/system.h"
#include "job/command_line.h"
#include "job/job.h"
#include "job/request.h"
#include "kernels.h"
#include "messages/messages.h"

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

// What the command line asks for: the job the library made of it, and the output's name.
struct Command {
    job::Decided job;
    std::string output = "-";
};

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
    // What the library needs to know of the system: where the output and the messages go.
    job::Request request;
    request.given = std::move(line.given);
    request.inputs = std::move(line.files);
    command.output = request.given.has("output") ? request.given.value("output") : "-";
    if (command.output != "-") request.output = command.output;
    const int fd = command.output == "-" ? sys::kStdout : sys::namedDescriptor(command.output);
    request.outputIsTerminal = fd >= 0 && sys::isTerminal(fd);
    request.messagesToTerminal = sys::isTerminal(sys::kStderr);
    if (const Message error = job::decide(request, command.job); !error.empty()) return usageError(error);
    return std::nullopt;
}

// Opens every input before anything is written: a missing file stops the run
// first, and the output may not be one of the inputs. Empty after a message.
std::vector<int> openInputs(const Command& command) {
    std::vector<int> fds;
    const sys::FileIdentity output =
        command.output == "-" ? sys::identity(sys::kStdout, true) : sys::identity(command.output);
    for (const std::string& file : command.job.inputs) {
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
    const Settings& settings = command.job.settings;
    if (!command.job.dryRun) {
        out = Output::open(command.output, settings.strict, problem);
        if (!out) {
            error(problem);
            return 1;
        }
    }
    std::vector<FdInput> streams;
    streams.reserve(fds.size());
    std::vector<job::Input> inputs;
    for (std::size_t i = 0; i < command.job.inputs.size(); ++i) {
        streams.emplace_back(fds[i]);
        inputs.push_back({streams.back(), job::inputName(command.job.inputs[i]), command.job.tapes[i]});
    }
    Messages messages(out.get());
    job::Extras extras;
    extras.changes = command.job.dryRun ? &sys::textOutput() : nullptr;
    extras.outputName = command.output == "-" ? std::string() : command.output;
    job::Outcome outcome;
    try {
        outcome = job::run(settings, inputs, out ? static_cast<Sink&>(*out) : nowhere, messages, extras);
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
    if (!command.job.warning.empty())
        sys::writeText(sys::kStderr,
                       commandLineText({Severity::Warning, command.job.warning, {command.output}}, g_lang) + '\n');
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
