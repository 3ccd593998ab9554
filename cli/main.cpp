// sumpleks-cli: the window's recoding for files, pipes and assembler sources.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iostream>
#include <optional>

#include "kernels.h"
#include "run/messages.h"
#include "run/converter.h"
#include "run/option_settings.h"
#include "run/option_tables.h"
#include "tape/audio.h"
#include "file_input.h"
#include "output.h"
#include "source/source.h"
#include "system.h"

using namespace sumpleks;
using namespace sumpleks::cli;

namespace {

constexpr const char* kExamples = R"(Formats, with what they print for the line "Привет, мир!":
  text  the recoded text as the window shows it (UTF-8, one line per line)
          $ sumpleks-cli letter.txt
          priwet, mir!
  bin   the bytes the machine gets, lines ended by --eol (CR LF by default)
          $ sumpleks-cli --format bin --zero -o LETTER.BIN letter.txt
  asm   DB lines for 8080 cross-assemblers
          $ printf 'Привет, мир!\n' | sumpleks-cli --format asm --zero
          DB 'priwet, mir!',0DH,0AH,0
  hex   the bytes as hex, one input line per line
          $ sumpleks-cli --format hex --eol none letter.txt
          70 72 69 77 65 74 2C 20 6D 69 72 21
  c     C string literals with \x escapes
          $ sumpleks-cli --format c letter.txt
          "priwet, mir!\x0D\x0A"
  screen  the machine's screen (64 x 25 on the rk86) after its monitor printed the text, as UTF-8
          $ sumpleks-cli --format screen letter.txt | head -n 1
          ПРИВЕТ, МИР!
  png   the same screen as a picture, in the machine's dots
          $ sumpleks-cli --format png -o letter.png letter.txt
  tape  the bytes as a tape file's data block, for the monitor's I command (--org, --machine)
          $ sumpleks-cli --format tape --zero --org 3000h -o letter.rk letter.txt
  program  a tape file that prints the text: on the machine I, then G0
          $ sumpleks-cli --format program -o letter.rk letter.txt
          $ sumpleks-cli --machine mikrosha --format program -o letter.rkm letter.txt
A table of messages, one string per line:
          $ sumpleks-cli --format asm --eol none --zero-each --label MSG messages.txt
          MSG1: DB 'priwet!',0
The Russian strings of an assembler (or C) source recoded in place, read as pasmo reads them:
          $ sumpleks-cli --source asm --asm pasmo -o hello.rk.asm hello.asm
Reading the machine's texts back (up to the 00h that ends them), tape files checked:
          $ sumpleks-cli --decode LETTER.BIN
          ПРИВЕТ, МИР!
          $ sumpleks-cli --decode letter.rkm
          ПРИВЕТ, МИР!
)";
// (The machines are listed between the two, from their table.)
constexpr const char* kAboutWarnings = R"(

Characters the machine shows differently ("`{|}~" appear as Ю Ш Э Щ Ч there, "$" as
"¤", control codes as pictures) or not at all (the monitor's commands, codes from 0x80
up, characters missing from Windows-1251) are reported on standard error as
FILE:LINE:COLUMN, 20 per file at most.
Exit status: 0 done, 1 an input, output or --strict error (nothing written), 2 a usage error.)";

int usageError(const std::string& message) {
    error(std::cerr) << message << "\nTry '" << kProgramName << " --help' for more information.\n";
    return 2;
}

// What the command line asks for.
struct Command {
    Settings settings;
    std::vector<std::string> files;  // "-" for standard input
    std::string output = "-";
    bool machineGiven = false;      // --machine named one
    bool dryRun = false;            // --source: list the literals that would change, write nothing
    std::optional<bool> tapeInput;  // --decode: --from tape (true) or bin or text (false); else by each file's extension
    bool wav = false;               // --wav: a recording on standard output
};

// A file name's extension with its dot (".rk"), or empty.
std::string extensionOf(const std::string& file) {
    const std::size_t slash = file.find_last_of("/\\");
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return file.substr(dot);
}

// A recording, by its name.
bool isWav(const std::string& file) { return sumpleks::tape::audio::isRecordingName(file); }

// Whether an input is a tape: a recording, or by its extension or --from tape
// a machine's tape file.
bool isTape(const Command& command, const std::string& file) {
    if (command.tapeInput == false || file == "-") return command.tapeInput == true;
    return command.tapeInput == true || isWav(file) || sumpleks::machineOfExtension(extensionOf(file));
}

// With --decode, or --format tape copying a tape: the machine whose tape an
// input is, or nullptr when it is the machine's plain bytes (or text).
const sumpleks::MachineInfo* tapeOf(const Command& command, const std::string& file) {
    const Settings& settings = command.settings;
    const bool reads = settings.format.decode || settings.format.format == Format::Tape;
    if (!reads || settings.source != Language::None || !isTape(command, file)) return nullptr;
    return &sumpleks::machineInfo(settings.format.machine);
}

// The options as typed, before they are checked and looked up: those the
// library settles, and the command line's own.
struct Typed : TypedOptions {
    std::string baud, rate, block;
    std::vector<const CLI::Option*> options;  // the options on the command line
    Typed() {
        given = [this](std::string_view name) {
            return std::any_of(options.begin(), options.end(),
                               [&](const CLI::Option* o) { return o->check_lname(std::string(name)); });
        };
    }
    Typed(const Typed&) = delete;
};

// With --decode or copying a tape: a tape file's layout and checksum are its
// machine's, the one --machine names or else the one the files' extensions
// tell (which must agree; a recording tells none, and copying into a tape file
// its name tells); a usage error's message, or empty.
std::string settleTapeMachine(Command& command) {
    if (command.machineGiven || command.tapeInput == false) return {};
    const sumpleks::MachineInfo* found = nullptr;
    for (const std::string& file : command.files) {
        if (isWav(file)) continue;  // (a recording's machine is --machine's, or the default)
        const sumpleks::MachineInfo* m = file == "-" ? nullptr : sumpleks::machineOfExtension(extensionOf(file));
        if (!m && command.tapeInput)
            return (file == "-" ? std::string(kStdinName) : file) +
                   ": a tape file's layout and checksum depend on its machine; name it with --machine (" +
                   std::string(sumpleks::machineNameList()) + ")";
        if (m && found && m != found)
            return "the files are tape files of different machines (" + std::string(found->name) + " and " +
                   std::string(m->name) + "): decode them one machine at a time, or name one with --machine";
        if (m) found = m;
    }
    if (found) command.settings.format.machine = found->id;
    return {};
}

// --from: the input's encoding, or with --decode what is read back.
std::string settleInput(const Typed& typed, Command& command) {
    Settings& settings = command.settings;
    if (settings.format.decode && settings.source == Language::None) {
        const DecodeInputEntry* e = decodeInputNamed(typed.from.empty() ? kDecodeInputs[0].name : typed.from);
        if (!e) return "with --decode, --from is " + nameList(kDecodeInputs) + ", not '" + typed.from + "'";
        settings.from = e->value;
        if (!typed.from.empty()) command.tapeInput = e->tape;  // (bin and text are no tape files)
        if (command.files.empty()) command.files.push_back("-");
        return settleTapeMachine(command);
    }
    return settleEncoding(typed, settings);
}

// A whole number from low to high, or nothing.
std::optional<unsigned> parseNumber(const std::string& text, unsigned low, unsigned high) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const unsigned long value = std::stoul(text);
    if (value < low || value > high) return std::nullopt;
    return static_cast<unsigned>(value);
}

// Tapes: a recording written (--wav, -o FILE.wav, --baud, --rate), a tape read
// and copied (--format tape from a tape file or recording, --block), and a tape
// given where neither is asked for; a usage error's message, or empty.
std::string settleTape(const Typed& typed, Command& command) {
    Settings& settings = command.settings;
    FormatOptions& format = settings.format;
    const bool tapeFormat = format.format == Format::Tape || format.format == Format::Program;
    if (settings.source != Language::None || format.decode) {
        if (typed.has("block") && !format.decode) return "--block has no effect with --source";
    } else {
        std::string tape;
        for (const std::string& file : command.files)
            if (isTape(command, file)) tape = file == "-" ? std::string(kStdinName) : file;
        if (!tape.empty() && format.format != Format::Tape)
            return tape + " is a tape (a recording or a tape file): --decode " + tape + " prints its text, " +
                   "--format tape -o FILE" + std::string(sumpleks::machineInfo(format.machine).extension) +
                   " copies its block into a tape file, and --format tape -o FILE.wav into a recording";
        if (!tape.empty()) {
            if (command.files.size() > 1) return "a tape is copied one at a time: give one input file";
            if (typed.has("org")) return "--org has no effect when a tape is copied: its block keeps its address";
            for (const char* o : {"zero", "zero-each", "eol"})
                if (typed.has(o)) return "--" + std::string(o) + " has no effect when a tape is copied as it is";
            // The machine: --machine's, else the one the output's name tells, else the input's.
            if (!command.machineGiven)
                if (const sumpleks::MachineInfo* m = sumpleks::machineOfExtension(extensionOf(command.output))) {
                    format.machine = m->id;
                    command.machineGiven = true;
                }
            if (std::string error = settleTapeMachine(command); !error.empty()) return error;
        } else if (typed.has("block")) {
            return "--block has no effect unless a recording is copied";
        }
    }
    if (typed.has("block")) {
        const std::optional<unsigned> block = parseNumber(typed.block, 1, 1000000);
        if (!block) return "--block takes a block's number, 1 for the first, not '" + typed.block + "'";
        settings.block = *block;
    }
    format.sound = tapeFormat && (command.wav || (command.output != "-" && isWav(command.output)));
    if (typed.has("rate")) {
        const auto rate = parseNumber(typed.rate, 0, 1000000);
        if (!rate || std::find(sumpleks::tape::audio::kRates.begin(), sumpleks::tape::audio::kRates.end(), *rate) ==
                         sumpleks::tape::audio::kRates.end())
            return "--rate is 44100, 22050, 48000 or 8000, not '" + typed.rate + "'";
        format.rate = *rate;
    }
    if (typed.has("baud")) {
        const unsigned fastest = sumpleks::tape::audio::fastestBaud(format.rate);
        const auto baud = parseNumber(typed.baud, 50, fastest);
        if (!baud)
            return "--baud takes bits a second from 50 to " + std::to_string(fastest) + " at " +
                   std::to_string(format.rate) + " Hz, not '" + typed.baud + "'";
        format.baud = *baud;
    }
    if (!format.sound) {
        for (const char* o : {"baud", "rate"})
            if (typed.has(o)) return "--" + std::string(o) + " is for a recording: write one with -o FILE.wav or --wav";
        return {};
    }
    return sumpleks::tape::audio::unreadable(sumpleks::machineInfo(format.machine), {format.rate, format.baud});
}

// Where the output goes and what is read: a picture or a tape file is no text
// for a terminal, and standard input can be read once.
std::string settleFiles(const Typed& typed, Command& command) {
    const Settings& settings = command.settings;
    const bool writes = !settings.format.decode && settings.source == Language::None && command.output == "-" &&
                        sys::isTerminal(sys::kStdout);
    if (writes && settings.format.format == Format::Png)
        return "--format png writes a picture: name its file with -o FILE.png";
    if (writes && settings.format.sound) return "--wav writes a recording: name its file with -o FILE.wav";
    if (writes && (settings.format.format == Format::Tape || settings.format.format == Format::Program))
        return "--format " + typed.format + " writes a tape file: name it with -o FILE" +
               std::string(sumpleks::machineInfo(settings.format.machine).extension);
    if (std::count(command.files.begin(), command.files.end(), "-") > 1) return "standard input named more than once";
    return {};
}

// Checks the typed options and turns them into settings; a usage error's message, or empty.
std::string settle(const Typed& typed, Command& command) {
    if (std::string error = settleMachineAndSource(typed, command.settings); !error.empty()) return error;
    command.machineGiven = typed.has("machine");
    if (std::string error = settleInput(typed, command); !error.empty()) return error;
    if (std::string error = settleFormat(typed, command.settings.format); !error.empty()) return error;
    if (std::string error = conflict(typed, command.settings); !error.empty()) return error;
    if (command.files.empty()) command.files.push_back("-");
    if (std::string error = settleTape(typed, command); !error.empty()) return error;
    command.settings.progress = !command.settings.quiet && sys::isTerminal(sys::kStderr);
    return settleFiles(typed, command);
}

// Reads the command line into command; an exit status when there is nothing
// more to do (help, version, a usage error).
std::optional<int> parse(int argc, char** argv, Command& command) {
    if (const std::string error = sumpleks::kernelSettingError(); !error.empty()) return usageError(error);
    CLI::App app{"Recodes Russian text for the Radio-86RK (KOI-7 N2: capitals at 60h..7Eh), exactly as the "
                 "Sumpleks window does, line for line.",
                 kProgramName};
    app.set_version_flag("-V,--version", std::string(kProgramName) + " " SUMPLEKS_VERSION "\nrecoding kernel: " +
                                             sumpleks::kernelName(sumpleks::bestKernel()));
    const std::string machineList = sumpleks::nameList(sumpleks::machines(), [](const sumpleks::MachineInfo& m) { return m.name; }, false);
    const std::string_view first = sumpleks::machines().front().name;
    app.footer(std::string(kExamples) + "Machines (--machine): " + std::string(first) + " (default)" +
               machineList.substr(first.size()) + "." + kAboutWarnings);
    app.allow_windows_style_options(false);  // (a /path is a file on Windows too, as everywhere)
    app.get_formatter()->column_width(28);

    Typed typed;
    FormatOptions& format = command.settings.format;
    app.add_option("FILE", command.files, "Input files; standard input when none or -")->type_name("");
    app.add_option("-o,--output", command.output, "Write to FILE instead of standard output (whole or not at all)")
        ->option_text("FILE");
    app.add_option("--from", typed.from,
                   "Input encoding: " + nameList(kEncodings, false) +
                       "; utf-8 by default, and a file with a UTF-16 byte-order mark is read as UTF-16; with --decode: " +
                       nameList(kDecodeInputs) + " (bin by default)")
        ->option_text("ENCODING");
    app.add_option("--format", typed.format, "Output format: " + nameList(kFormats, false) + "; text by default")
        ->option_text("FORMAT");
    app.add_option("--eol", typed.eol,
                   "Line ending of bin, asm, hex, c, screen, tape and program: " + nameList(kEols, false) +
                       "; the machine's own by default (crlf; lf on " +
                       sumpleks::nameList(sumpleks::machines(), [](const sumpleks::MachineInfo& m) {
                           return m.lineFeedOnly ? m.name : std::string_view();
                       }, false) + ")")
        ->option_text("EOL");
    app.add_flag("--zero", format.zero, "End the output with a 00h byte (for the monitor's print-string routine)");
    app.add_flag("--zero-each", format.zeroEach, "End every line with a 00h byte: one string per line");
    app.add_option("--quote", typed.quote, "Quote of asm strings: " + nameList(kQuotes) + "; ' by default")
        ->option_text("CHAR");
    app.add_option("--directive", typed.directive, "Keyword of asm lines: " + nameList(kDirectives, false) + "; DB by default")
        ->option_text("WORD");
    app.add_option("--label", typed.label, "Label the asm lines NAME1:, NAME2:, ...")->option_text("NAME");
    app.add_option("--source", typed.source,
                   "Recode only the Russian text in the strings and character constants of an assembler (asm) or "
                   "C (c) source, copying the rest as it is")
        ->option_text("LANG");
    app.add_option("--asm", typed.assembler,
                   "With --source asm: the assembler whose rules (comments, quotes, escapes, directives) the source "
                   "follows: " +
                       assemblerNames())
        ->option_text("NAME");
    app.add_option("--literals", typed.literals,
                   "With --source: recode the literals that hold text outside ASCII (text, the default) or all "
                   "of them, Latin letters as capitals (all)")
        ->option_text("WHICH");
    app.add_flag("--dry-run", command.dryRun,
                 "With --source: write nothing, and list each literal that would change as "
                 "FILE:LINE:COLUMN: before \xE2\x86\x92 after on standard output");
    app.add_option("--machine", typed.machine,
                   "The machine: " + std::string(sumpleks::machineNameList()) +
                       "; rk86 by default. Its letters, screen, control codes, line end (the default of --eol) "
                       "and tape files")
        ->option_text("NAME");
    app.add_option("--org", typed.org,
                   "With --format tape or program: the load address (3000h, 0x3000); the machine's usual one "
                   "by default")
        ->option_text("ADDR");
    app.add_flag("--wav", command.wav,
                 "With --format tape or program: write a WAV recording, as the machine's save command plays "
                 "the block (as -o FILE.wav does)");
    app.add_option("--baud", typed.baud,
                   "A recording's speed in bits a second; the machine's own by default (" +
                       sumpleks::nameList(
                           sumpleks::machines(),
                           [](const sumpleks::MachineInfo& m) {
                               return std::string(m.name) + " " +
                                      std::to_string(std::lround(sumpleks::tape::audio::defaultBaud(m)));
                           },
                           false) +
                       ")")
        ->option_text("N");
    app.add_option("--rate", typed.rate,
                   "A recording's sample rate: 44100 (the default), 22050, 48000 or 8000 Hz; one the machine's "
                   "monitor cannot read is refused")
        ->option_text("HZ");
    app.add_option("--block", typed.block,
                   "Copying a recording that holds several blocks: the one to copy (1 for the first)")
        ->option_text("N");
    app.add_flag("--decode", format.decode,
                 "Read the machine's text back: codes 60h..7Eh become Cyrillic capitals; a tape file (by its "
                 "extension, or --from tape) or a recording (.wav) is checked and its text read");
    app.add_flag("--strict", command.settings.strict, "Treat warnings as errors: exit status 1 and nothing written");
    app.add_flag("-q,--quiet", command.settings.quiet, "Do not list warnings");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    for (const CLI::Option* option : app.get_options())
        if (option->count() > 0) typed.options.push_back(option);
    if (const std::string error = settle(typed, command); !error.empty()) return usageError(error);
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
            error(std::cerr, {file}, {}, errno) << '\n';
            return {};
        }
        if (sys::isDirectory(fd)) {
            error(std::cerr, {file}) << "is a directory\n";
            return {};
        }
        if (sys::identity(fd) == output) {
            error(std::cerr, {command.output == "-" ? "standard output" : command.output})
                << "is also an input file; not overwriting it\n";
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
    std::string error;
    installCleanupOnSignals();
    std::unique_ptr<Output> out;
    Nowhere nowhere;
    if (!command.dryRun) {
        out = Output::open(command.output, error);
        if (!out) {
            sumpleks::error(std::cerr) << error << '\n';
            return 1;
        }
    }
    Sink& sink = out ? static_cast<Sink&>(*out) : nowhere;
    const auto discard = [&] {
        if (out) out->discard();
    };
    // The whole text through the converter and a format, or a source through
    // the recoder of its literals.
    const bool source = command.settings.source != Language::None;
    const auto formatter = source ? nullptr : Formatter::make(command.settings.format, sink);
    std::optional<Converter> converter;
    std::optional<SourceRecoder> recoder;
    if (source) recoder.emplace(command.settings, sink, std::cerr);
    else converter.emplace(command.settings, *formatter, std::cerr);
    if (command.dryRun) recoder->listChanges(&std::cout);
    for (std::size_t i = 0; i < command.files.size(); ++i) {
        const std::string name = command.files[i] == "-" ? std::string(kStdinName) : command.files[i];
        FdInput input(fds[i]);
        if (!(source ? recoder->convert(input, name) : converter->convert(input, name, tapeOf(command, command.files[i])))) {
            discard();
            return 1;
        }
    }
    if (source) {
        recoder->finish();
    } else if (!formatter->finish()) {
        discard();
        sumpleks::error(std::cerr) << formatter->error() << '\n';
        return 1;
    }
    if (!source && !formatter->note().empty() && !command.settings.quiet)
        note(std::cerr, {command.output == "-" ? std::string_view() : std::string_view(command.output)})
            << formatter->note() << '\n';
    const Reporter& reporter = source ? recoder->reporter() : converter->reporter();
    if (command.settings.strict && reporter.reported() > 0) {
        discard();
        sumpleks::error(std::cerr) << reporter.strictSummary() << '\n';
        return 1;
    }
    if (out && !out->commit(error)) {
        sumpleks::error(std::cerr) << "cannot write " << error << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

namespace {
int runProgram(int argc, char** argv) {
    sys::setUpStandardStreams();
    Command command;
    if (const std::optional<int> done = parse(argc, argv, command)) return *done;
    const std::vector<int> fds = openInputs(command);
    if (fds.empty()) return 1;
    const Format format = command.settings.format.format;
    if ((format == Format::Tape || format == Format::Program) && command.output != "-" &&
        !command.settings.format.sound && command.settings.source == Language::None &&
        !command.settings.format.decode && !command.settings.quiet) {
        const sumpleks::MachineInfo& m = sumpleks::machineInfo(command.settings.format.machine);
        const sumpleks::MachineInfo* named = sumpleks::machineOfExtension(extensionOf(command.output));
        if (named != &m)
            warning(std::cerr, {command.output}) << "the " << m.russian << "'s tape files are named *" << m.extension
                                                 << (named ? "; this name is the " + std::string(named->russian) + "'s" : "")
                                                 << '\n';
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
