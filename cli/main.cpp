// sumpleks-cli: the window's recoding for files, pipes and assembler sources.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>

#include "buffer.h"
#include "convert.h"
#include "output.h"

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
Reading the machine's texts back:
          $ sumpleks-cli --decode LETTER.BIN
          ПРИВЕТ, МИР!

Characters the machine shows differently ("`{|}~" appear as Ю Ш Э Щ Ч there) or
not at all (codes outside 0x20..0x7E, characters missing from Windows-1251) are
reported on standard error as FILE:LINE:COLUMN, 20 per file at most.
Exit status: 0 done, 1 an input, output or --strict error (nothing written), 2 a usage error.)";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

template <typename T>
std::optional<T> lookup(const std::map<std::string, T>& names, const std::string& value) {
    const auto it = names.find(lower(value));
    if (it == names.end()) return std::nullopt;
    return it->second;
}

int usageError(const std::string& message) {
    std::cerr << "sumpleks-cli: " << message << "\nTry 'sumpleks-cli --help' for more information.\n";
    return 2;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Recodes Russian text for the Radio-86RK (KOI-7 N2: capitals at 60h..7Eh), exactly as the "
                 "Sumpleks window does, line for line.",
                 "sumpleks-cli"};
    if (const std::string error = sumpleks::kernelSettingError(); !error.empty()) return usageError(error);
    app.set_version_flag("-V,--version", std::string("sumpleks-cli " SUMPLEKS_VERSION "\nrecoding kernel: ") +
                                             sumpleks::kernelName(sumpleks::bestKernel()));
    app.footer(kExamples);
    app.get_formatter()->column_width(28);

    std::vector<std::string> files;
    std::string output = "-", from, format = "text", eol = "crlf", quote = "'", directive = "DB";
    bool zero = false, decode = false, strict = false, quiet = false;
    app.add_option("FILE", files, "Input files; standard input when none or -")->type_name("");
    app.add_option("-o,--output", output, "Write to FILE instead of standard output (whole or not at all)")
        ->option_text("FILE");
    app.add_option("--from", from,
                   "Input encoding: utf-8 (default), windows-1251, cp866, koi8-r; with --decode: bin (default) or text")
        ->option_text("ENCODING");
    app.add_option("--format", format, "Output format: text (default), bin, asm, hex, c")->option_text("FORMAT");
    app.add_option("--eol", eol, "Line ending of bin, asm, hex and c: crlf (default), cr, lf, none")
        ->option_text("EOL");
    app.add_flag("--zero", zero, "End the output with a 00h byte (for the monitor's print-string routine)");
    app.add_option("--quote", quote, "Quote of asm strings: ' (default) or \"")->option_text("CHAR");
    app.add_option("--directive", directive, "Keyword of asm lines: DB (default), db, DEFB, .db, defm")
        ->option_text("WORD");
    app.add_flag("--decode", decode, "Read the machine's text back: codes 60h..7Eh become Cyrillic capitals");
    app.add_flag("--strict", strict, "Treat warnings as errors: exit status 1 and nothing written");
    app.add_flag("-q,--quiet", quiet, "Do not list warnings");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }

    Settings settings;
    settings.strict = strict;
    settings.quiet = quiet;
    settings.format.zero = zero;
    settings.format.decode = decode;

    static const std::map<std::string, Encoding> encodings = {
        {"utf-8", Encoding::Utf8},          {"utf8", Encoding::Utf8},          {"windows-1251", Encoding::Windows1251},
        {"cp1251", Encoding::Windows1251},  {"1251", Encoding::Windows1251},   {"cp866", Encoding::Cp866},
        {"ibm866", Encoding::Cp866},        {"866", Encoding::Cp866},          {"koi8-r", Encoding::Koi8r},
        {"koi8r", Encoding::Koi8r},
    };
    if (decode) {
        static const std::map<std::string, Encoding> decodeInputs = {{"bin", Encoding::Machine},
                                                                     {"text", Encoding::Utf8}};
        const auto e = lookup(decodeInputs, from.empty() ? "bin" : from);
        if (!e) return usageError("with --decode, --from is bin or text, not '" + from + "'");
        settings.from = *e;
    } else {
        const auto e = lookup(encodings, from.empty() ? "utf-8" : from);
        if (!e) return usageError("unknown encoding '" + from + "' (use utf-8, windows-1251, cp866 or koi8-r)");
        settings.from = *e;
    }
    static const std::map<std::string, Format> formats = {
        {"text", Format::Text}, {"bin", Format::Bin}, {"asm", Format::Asm}, {"hex", Format::Hex}, {"c", Format::C}};
    const auto f = lookup(formats, format);
    if (!f) return usageError("unknown format '" + format + "' (use text, bin, asm, hex or c)");
    settings.format.format = *f;
    static const std::map<std::string, Eol> eols = {
        {"crlf", Eol::CrLf}, {"cr", Eol::Cr}, {"lf", Eol::Lf}, {"none", Eol::None}};
    const auto e = lookup(eols, eol);
    if (!e) return usageError("unknown line ending '" + eol + "' (use crlf, cr, lf or none)");
    settings.format.eol = *e;
    if (quote != "'" && quote != "\"") return usageError("--quote is ' or \", not '" + quote + "'");
    settings.format.quote = quote[0];
    static const std::vector<std::string> directives = {"DB", "db", "DEFB", "defb", ".db", ".DB", "defm", "DEFM"};
    if (std::find(directives.begin(), directives.end(), directive) == directives.end())
        return usageError("unknown directive '" + directive + "' (use DB, db, DEFB, .db or defm)");
    settings.format.directive = directive;
    if (files.empty()) files.push_back("-");
    if (std::count(files.begin(), files.end(), "-") > 1) return usageError("standard input named more than once");

    // Open every input first: a missing file stops the run before anything is written,
    // and the output may not be one of the inputs.
    std::vector<int> fds;
    struct stat outStat {};
    const bool outExists = output == "-" ? fstat(STDOUT_FILENO, &outStat) == 0 && S_ISREG(outStat.st_mode)
                                         : stat(output.c_str(), &outStat) == 0;
    for (const std::string& file : files) {
        const int fd = file == "-" ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::cerr << "sumpleks-cli: " << file << ": " << std::strerror(errno) << '\n';
            return 1;
        }
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            std::cerr << "sumpleks-cli: " << file << ": is a directory\n";
            return 1;
        }
        if (outExists && sameFile(st, outStat)) {
            std::cerr << "sumpleks-cli: " << (output == "-" ? "standard output" : output)
                      << ": is also an input file; not overwriting it\n";
            return 1;
        }
        fds.push_back(fd);
    }

    std::string error;
    installCleanupOnSignals();
    auto out = Output::open(output, error);
    if (!out) {
        std::cerr << "sumpleks-cli: " << error << '\n';
        return 1;
    }
    const auto formatter = Formatter::make(settings.format, *out);
    Converter converter(settings, *formatter, std::cerr);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i] == "-" ? "<stdin>" : files[i];
        FdSource source(fds[i]);
        if (!converter.convert(source, name)) {
            out->discard();
            return 1;
        }
    }
    formatter->finish();
    if (strict && converter.reported() > 0) {
        out->discard();
        std::cerr << "sumpleks-cli: " << converter.reported()
                  << " character(s) the machine would not show as they are; nothing written (--strict)\n";
        return 1;
    }
    if (!out->commit(error)) {
        std::cerr << "sumpleks-cli: cannot write " << error << '\n';
        return 1;
    }
    return 0;
}
