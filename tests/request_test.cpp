// A request in, the job the library decides out: which inputs are tapes and of
// which machine, what the output is, and every mistake of inputs and outputs
// that go together badly, by its message, whichever front end asks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "job/job.h"
#include "job/request.h"

using namespace sumpleks;

namespace {

struct Case {
    std::vector<std::pair<std::string, std::string>> options;  // by name, the value as typed ("" for a flag)
    std::vector<std::string> inputs;
    std::string output;
    bool terminal;        // the output is a terminal
    std::string error;    // the usage error's message id, or empty
    std::string machine;  // when decided: the machine settled
    std::string tapes;    // when decided: each input's tape machine, "-" for none, comma-separated
    bool sound;           // when decided: a recording is written
    std::string warning;  // when decided: the warning's id, or empty
};

std::string tapesOf(const job::Decided& d) {
    std::string out;
    for (const MachineInfo* m : d.tapes) out.append(out.empty() ? "" : ",").append(m ? m->name : "-");
    return out;
}

}  // namespace

// Every row of the table has its rule, and the rows it reads are rows: the
// order of settling comes from the rows, with no list of them to forget one in.
TEST(Request, EveryOptionHasItsRuleAndReadsRows) {
    for (const OptionRow& row : optionTable()) {
        EXPECT_NE(row.settle, nullptr) << row.name;
        for (const std::string_view read : row.reads)
            EXPECT_TRUE(read.empty() || optionNamed(read)) << row.name << " reads " << read;
    }
}

TEST(Request, InputsAndOutputsDecidedOrRefused) {
    const Case cases[] = {
        // Text in, text out; standard input where no file is named.
        {{}, {"a.txt"}, "", false, "", "rk86", "-", false, ""},
        {{}, {}, "", false, "", "rk86", "-", false, ""},
        // A tape given where text is expected, or too many of them, or with what a copy cannot do.
        {{}, {"game.rkm"}, "", false, "request.input-is-tape", "", "", false, ""},
        {{{"format", "tape"}}, {"a.rk", "b.rk"}, "out.rk", false, "request.one-tape", "", "", false, ""},
        {{{"format", "tape"}, {"org", "3000h"}}, {"a.rk"}, "out.rk", false, "request.org-on-copy", "", "", false, ""},
        {{{"format", "tape"}, {"eol", "lf"}},
         {"a.rk"},
         "out.rk",
         false,
         "request.no-effect-on-copy",
         "",
         "",
         false,
         ""},
        // A copy takes its machine from the output's name, else the input's.
        {{{"format", "tape"}}, {"game.rkm"}, "", false, "", "mikrosha", "mikrosha", false, ""},
        {{{"format", "tape"}}, {"game.rkm"}, "game.rks", false, "", "specialist", "specialist", false, ""},
        {{{"format", "tape"}}, {"game.rkm"}, "game.wav", false, "", "mikrosha", "mikrosha", true, ""},
        // Recordings: a .wav name, --wav, and the options only they take.
        {{{"format", "program"}}, {"a.txt"}, "a.wav", false, "", "rk86", "-", true, ""},
        {{{"format", "tape"}, {"baud", "1200"}}, {"a.txt"}, "a.rk", false, "request.for-recording", "", "", false, ""},
        {{{"block", "2"}}, {"a.txt"}, "", false, "option.no-effect.format", "", "", false, ""},
        {{{"block", "2"}, {"format", "tape"}},
         {"a.txt"},
         "a.rk",
         false,
         "request.block-without-recording",
         "",
         "",
         false,
         ""},
        {{{"block", "2"}, {"source", "asm"}}, {"a.asm"}, "", false, "option.no-effect.source", "", "", false, ""},
        // What a terminal cannot show, and standard input twice.
        {{{"format", "png"}}, {"a.txt"}, "", true, "request.png-to-terminal", "", "", false, ""},
        {{{"format", "program"}, {"wav", ""}}, {"a.txt"}, "", true, "request.wav-to-terminal", "", "", false, ""},
        {{{"format", "tape"}}, {"a.txt"}, "", true, "request.tape-to-terminal", "", "", false, ""},
        {{}, {"-", "-"}, "", false, "request.stdin-twice", "", "", false, ""},
        // --decode: the machine from the files' extensions, which must agree, or --machine.
        {{{"decode", ""}}, {"a.rkm", "b.rk"}, "", false, "request.different-machines", "", "", false, ""},
        {{{"decode", ""}, {"from", "tape"}}, {"-"}, "", false, "request.tape-needs-machine", "", "", false, ""},
        {{{"decode", ""}}, {"x.rks"}, "", false, "", "specialist", "specialist", false, ""},
        {{{"decode", ""}, {"machine", "apogee"}}, {"x.rk", "y.bin"}, "", false, "", "apogee", "apogee,-", false, ""},
        {{{"decode", ""}, {"from", "bin"}}, {"x.rk"}, "", false, "", "rk86", "-", false, ""},
        // A source is text, whatever its name.
        {{{"source", "asm"}}, {"a.rk"}, "", false, "", "rk86", "-", false, ""},
        // A tape file named for another machine, or for none, is written with a warning.
        {{{"format", "tape"}}, {"a.txt"}, "a.rkm", false, "", "rk86", "-", false, "request.tape-name-other"},
        {{{"format", "tape"}, {"machine", "mikrosha"}},
         {"a.txt"},
         "a.bin",
         false,
         "",
         "mikrosha",
         "-",
         false,
         "request.tape-name"},
        {{{"format", "tape"}, {"quiet", ""}}, {"a.txt"}, "a.bin", false, "", "rk86", "-", false, ""},
    };
    for (const Case& c : cases) {
        job::Request request;
        for (const auto& [name, value] : c.options) request.given.set(name, value);
        request.inputs = c.inputs;
        request.output = c.output;
        request.outputIsTerminal = c.terminal;
        job::Decided decided;
        const Message error = job::decide(request, decided);
        std::string what;  // (the command line it stands for)
        for (const auto& [name, value] : c.options)
            what.append(" --").append(name).append(value.empty() ? "" : " ").append(value);
        for (const std::string& input : c.inputs) what.append(" ").append(input);
        if (!c.output.empty()) what.append(" -o ").append(c.output);
        EXPECT_EQ(std::string(error.id), c.error) << what;
        if (!c.error.empty() || !error.empty()) continue;
        EXPECT_EQ(std::string(machineInfo(decided.settings.format.machine).name), c.machine) << what;
        EXPECT_EQ(tapesOf(decided), c.tapes) << what;
        EXPECT_EQ(decided.settings.format.sound, c.sound) << what;
        EXPECT_EQ(std::string(decided.warning.id), c.warning) << what;
    }
}

// The windows' program tape: their text is the machine's codes already, and a
// recording is asked for as --wav asks for it.
TEST(Request, AWindowsRecodedTextAndItsRecording) {
    job::Request request;
    request.given.set("machine", "mikrosha");
    request.given.set("format", "program");
    request.given.set("wav");
    request.recoded = true;
    job::Decided decided;
    ASSERT_TRUE(job::decide(request, decided).empty());
    EXPECT_EQ(decided.settings.from, Encoding::Machine);
    EXPECT_TRUE(decided.settings.format.sound);
    EXPECT_EQ(decided.settings.format.machine, Machine::Mikrosha);
}

// A text file opened to be edited: the encoding chosen, unless the file's own
// byte-order mark says otherwise, or it is UTF-8 with letters, which an 8-bit
// encoding would turn to garbage; each with the note (or warning) that says so.
TEST(Request, AnOpenedFilesEncodingChosenOrTold) {
    const std::string utf8 = "Привет\n", cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2\n", bom = "\xEF\xBB\xBFПривет\n";
    struct OpenCase {
        std::string bytes, chosen;
        Encoding taken;
        const char* why;
        Severity severity;
    };
    const OpenCase cases[] = {
        {utf8, "", Encoding::Utf8, "open.utf8", Severity::Note},
        {utf8, "windows-1251", Encoding::Utf8, "open.utf8-not-chosen", Severity::Warning},
        {cp1251, "windows-1251", Encoding::Windows1251, "open.chosen", Severity::Note},
        {cp1251, "cp866", Encoding::Cp866, "open.chosen", Severity::Note},
        {bom, "cp866", Encoding::Utf8, "open.bom", Severity::Note},
    };
    for (const OpenCase& c : cases) {
        std::string text;
        Encoding taken = Encoding::Machine;
        DiagnosticList messages;
        ASSERT_TRUE(job::openText(c.bytes, "f.txt", c.chosen, text, taken, messages)) << c.chosen;
        EXPECT_EQ(taken, c.taken) << c.chosen;
        ASSERT_EQ(messages.items.size(), 1u) << c.chosen;
        EXPECT_EQ(std::string(messages.items[0].message.id), c.why) << c.chosen;
        EXPECT_EQ(messages.items[0].severity, c.severity) << c.chosen;
        if (c.taken != Encoding::Cp866) {
            EXPECT_EQ(text, utf8) << c.chosen;
        }
    }
}
