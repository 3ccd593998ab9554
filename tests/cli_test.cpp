// sumpleks-cli as its users run it: the real executable, through the shell.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "reference_convert.h"

namespace {

using namespace support;

// One small text with what every format has to get right: a quote, a
// backslash, a blank line, a letter that is not in Windows-1251, and a last
// line without a line break.
const std::string kFixture = "Привет, мир!\nit's \"ok\" \\ 7\n\nЁж 日\n";

struct FormatCase {
    const char* args;
    std::string expected;
};

class Formats : public Cli, public testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, PrintExactly) {
    const Result r = run(std::string(GetParam().args) + " -q", kFixture);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, Formats,
    testing::Values(
        FormatCase{"", "priwet, mir!\nIT'S \"OK\" \\ 7\n\nev 日\n"},
        FormatCase{"--format text --from utf8", "priwet, mir!\nIT'S \"OK\" \\ 7\n\nev 日\n"},
        FormatCase{"--format bin", "priwet, mir!\r\nIT'S \"OK\" \\ 7\r\n\r\nev ?\r\n"},
        FormatCase{"--format bin --eol lf --zero", std::string("priwet, mir!\nIT'S \"OK\" \\ 7\n\nev ?\n\0", 34)},
        FormatCase{"--format bin --eol cr", "priwet, mir!\rIT'S \"OK\" \\ 7\r\rev ?\r"},
        FormatCase{"--format bin --eol none", "priwet, mir!IT'S \"OK\" \\ 7ev ?"},
        FormatCase{"--format asm --zero",
                   "DB 'priwet, mir!',0DH,0AH\n"
                   "DB 'IT',27H,'S \"OK\" ',5CH,' 7',0DH,0AH\n"
                   "DB 0DH,0AH\n"
                   "DB 'ev ?',0DH,0AH,0\n"},
        FormatCase{"--format asm --quote '\"' --directive defm --eol none",
                   "defm \"priwet, mir!\"\n"
                   "defm \"IT'S \",22H,\"OK\",22H,\" \",5CH,\" 7\"\n"
                   "\n"
                   "defm \"ev ?\"\n"},
        // A message table: every line a string of its own, labelled.
        FormatCase{"--format asm --zero-each --eol none --label MSG",
                   "MSG1: DB 'priwet, mir!',0\n"
                   "MSG2: DB 'IT',27H,'S \"OK\" ',5CH,' 7',0\n"
                   "MSG3: DB 0\n"
                   "MSG4: DB 'ev ?',0\n"},
        FormatCase{"--format asm --label M --eol none",
                   "M1: DB 'priwet, mir!'\nM2: DB 'IT',27H,'S \"OK\" ',5CH,' 7'\nM3:\nM4: DB 'ev ?'\n"},
        FormatCase{"--format asm --label m.b?@ --eol none",
                   "m.b?@1: DB 'priwet, mir!'\nm.b?@2: DB 'IT',27H,'S \"OK\" ',5CH,' 7'\nm.b?@3:\nm.b?@4: DB 'ev ?'\n"},
        FormatCase{"--format bin --eol lf --zero-each",
                   std::string("priwet, mir!\n\0IT'S \"OK\" \\ 7\n\0\n\0ev ?\n\0", 37)},
        FormatCase{"--format c --eol none --zero-each",
                   "\"priwet, mir!\\0\"\n\"IT'S \\\"OK\\\" \\\\ 7\\0\"\n\"\\0\"\n\"ev ?\\0\"\n"},
        FormatCase{"--format hex",
                   "70 72 69 77 65 74 2C 20 6D 69 72 21 0D 0A\n"
                   "49 54 27 53 20 22 4F 4B 22 20 5C 20 37 0D 0A\n"
                   "0D 0A\n"
                   "65 76 20 3F 0D 0A\n"},
        FormatCase{"--format hex --eol none --zero",
                   "70 72 69 77 65 74 2C 20 6D 69 72 21\n"
                   "49 54 27 53 20 22 4F 4B 22 20 5C 20 37\n"
                   "\n"
                   "65 76 20 3F 00\n"},
        FormatCase{"--format c --zero",
                   "\"priwet, mir!\\x0D\\x0A\"\n"
                   "\"IT'S \\\"OK\\\" \\\\ 7\\x0D\\x0A\"\n"
                   "\"\\x0D\\x0A\"\n"
                   "\"ev ?\\x0D\\x0A\\0\"\n"}));

TEST_F(Cli, TheExampleOfTheHelp) {
    const Result r = run("--format asm --zero", "Привет, мир!\n");
    EXPECT_EQ(r.out, "DB 'priwet, mir!',0DH,0AH,0\n");
    EXPECT_EQ(r.err, "");
}

// The forms a command line may take: values joined or apart, options after the
// files (whatever POSIXLY_CORRECT says), "--" before a file named like an option.
TEST_F(Cli, EveryFormOfAValueAndAFile) {
    writeFile(dir_ / "in.txt", "да\n");
    writeFile(dir_ / "-q", "нет\n");
    const std::pair<const char*, const char*> table[] = {
        {"--format asm in.txt", "DB 'da',0DH,0AH\n"},
        {"--format=asm in.txt", "DB 'da',0DH,0AH\n"},
        {"in.txt --format asm", "DB 'da',0DH,0AH\n"},
        {"--format asm --format asm in.txt", "DB 'da',0DH,0AH\n"},
        {"-qo out.txt in.txt && cat out.txt", "da\n"},
        {"-oout.txt in.txt && cat out.txt", "da\n"},
        {"in.txt -- -q", "da\nnet\n"},
        {"- < in.txt", "da\n"},
    };
    for (const auto& [args, out] : table) {
        const Result r = shell(cliCommand() + " " + args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_EQ(r.out, out) << args;
    }
    const Result posix = shell("POSIXLY_CORRECT=1 " + cliCommand() + " in.txt --format asm");
    EXPECT_EQ(posix.out, "DB 'da',0DH,0AH\n") << posix.err;
}

TEST_F(Cli, EdgesOfTheCFormat) {
    // A hex escape must not swallow the hex digits after it, and "??" must not start a trigraph.
    const Result r = run("--format c --eol none -q",
                         "\x01"
                         "ab?\?=\n");
    EXPECT_EQ(r.out, "\"\\x01\"\"AB?\\?=\"\n");
}

TEST_F(Cli, EmptyInputGivesEmptyOutput) {
    for (const char* format : {"text", "bin", "asm", "hex", "c"}) {
        const Result r = run(std::string("--format ") + format, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "") << format;
    }
    EXPECT_EQ(run("--format asm --zero").out, "DB 0\n");
}

TEST_F(Cli, LineBreaksOfEveryKindAndTheWindowsLineRules) {
    // LF, CR LF and CR are all one break; one final break adds no empty line, two add one.
    EXPECT_EQ(run("", "а\r\nб\rв\nг").out, "a\nb\nw\ng\n");
    EXPECT_EQ(run("", "а\n\n").out, "a\n\n");
    EXPECT_EQ(run("", "\r\n").out, "\n");
}

TEST_F(Cli, EveryInputEncodingGivesTheSameText) {
    const std::string text = "Съешь же ещё этих мягких французских булок, да выпей чаю. 86РК!\n";
    const std::string expected = run("", text).out;
    EXPECT_EQ(expected, "sxe{x ve e}e |tih mqgkih francuzskih bulok, da wypej ~a`. 86rk!\n");
    writeFile(dir_ / "bom.txt", "\xEF\xBB\xBF" + text);
    EXPECT_EQ(run("-q bom.txt").out, expected);
    for (const auto& [name, iconvName] :
         {std::pair{"windows-1251", "CP1251"}, std::pair{"cp866", "CP866"}, std::pair{"koi8-r", "KOI8-R"}}) {
        const Result r = run(std::string("-q --from ") + name, convert("UTF-8", iconvName, text));
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, expected) << name;
    }
    // Windows-1251 takes every byte, the unassigned 0x98 included.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const Result r = run("-q --from windows-1251 --format hex --eol none", all);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(" 98 "), std::string::npos);
}

TEST_F(Cli, UnicodeFromNotepadIsReadAndOtherEncodingsAreNamed) {
    const std::string text = "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\nВторая строка.\r\n";
    const std::string expected = run("-q", text).out;
    // UTF-16 with its byte-order mark ("Unicode" to Windows Notepad), either way round.
    for (const char* utf16 : {"UTF-16LE", "UTF-16BE"}) {
        const std::string mark = std::string(utf16) == "UTF-16LE" ? "\xFF\xFE" : "\xFE\xFF";
        const Result r = run("-q", mark + convert("UTF-8", utf16, text));
        EXPECT_EQ(r.status, 0) << utf16 << ": " << r.err;
        EXPECT_EQ(r.out, expected) << utf16;
    }
    EXPECT_EQ(run("-q --from utf-16le", convert("UTF-8", "UTF-16LE", text)).out, expected);
    // Text in the wrong encoding: what it most likely is, and the --from that reads it.
    struct Case {
        const char* iconvName;
        const char* says;
    };
    for (const Case c : {Case{"UTF-16LE", "this looks like UTF-16 text without a byte-order mark; try --from utf-16le"},
                         Case{"UTF-16BE", "this looks like UTF-16 text without a byte-order mark; try --from utf-16be"},
                         Case{"CP1251", "; the text looks like Windows-1251: try --from windows-1251"},
                         Case{"KOI8-R", "; the text looks like KOI8-R: try --from koi8-r"},
                         Case{"CP866", "; the text looks like CP866: try --from cp866"}}) {
        const Result r = run("", convert("UTF-8", c.iconvName, text));
        EXPECT_EQ(r.status, 1) << c.iconvName;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.iconvName << ": " << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A single word is enough to tell.
    EXPECT_EQ(run("", convert("UTF-8", "CP1251", "Привет")).err,
              "sumpleks-cli: <stdin>: invalid UTF-8 at byte 0; the text looks like Windows-1251: try --from "
              "windows-1251\n");
    // UTF-8 with one stray byte is not taken for another encoding.
    EXPECT_EQ(run("", "Привет, мир, это \xFF текст").err, "sumpleks-cli: <stdin>: invalid UTF-8 at byte 29\n");
    // A source in UTF-16 is refused, not half read.
    const Result source = run("--source asm", "\xFF\xFE" + convert("UTF-8", "UTF-16LE", " DB 'да'\n"));
    EXPECT_EQ(source.status, 1);
    EXPECT_NE(source.err.find("this source is UTF-16"), std::string::npos) << source.err;
}

// Messages and --help speak the locale's language: Russian under a Russian
// locale, English under C (and on Windows, the user's interface language).
TEST_F(Cli, MessagesSpeakTheLocalesLanguage) {
    writeFile(dir_ / "x.txt", "Цена: 5$\n");
    const auto in = [&](const std::string& locale, const std::string& args) {
        return shell("LC_ALL=" + locale + " " + cliCommand() + " " + args);
    };
    struct Case {
        const char *locale, *args;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"ru_RU.UTF-8", "--org xyz --format tape x.txt", 2,
         "sumpleks-cli: --org: нужен шестнадцатеричный адрес от 0 до FFFFh, например 3000h или 0x3000, а не «xyz»\n"
         "Подробнее: «sumpleks-cli --help».\n"},
        {"C", "--org xyz --format tape x.txt", 2,
         "sumpleks-cli: --org takes a hex address from 0 to FFFFh, as 3000h or 0x3000, not 'xyz'\n"
         "Try 'sumpleks-cli --help' for more information.\n"},
        // A warning at its place, --strict's summary, and an error of the input.
        {"ru_RU.UTF-8", "x.txt", 0, "x.txt:1:8: предупреждение: '$' (U+0024) машина покажет как '¤'\n"},
        {"ru_RU.UTF-8", "--strict x.txt", 1,
         "x.txt:1:8: ошибка: '$' (U+0024) машина покажет как '¤'\n"
         "sumpleks-cli: 1 символ, который машина не покажет как есть; ничего не записано (--strict)\n"},
        {"ru_RU.UTF-8", "missing.txt", 1, "sumpleks-cli: missing.txt: Нет такого файла или каталога\n"},
    };
    for (const Case& c : cases) {
        const Result r = in(c.locale, c.args);
        EXPECT_EQ(r.status, c.status) << c.locale << " " << c.args;
        EXPECT_EQ(r.err, c.err) << c.locale << " " << c.args;
    }
    // And the help.
    const Result ru = in("ru_RU.UTF-8", "--help");
    EXPECT_EQ(ru.status, 0);
    EXPECT_EQ(ru.out.substr(0, ru.out.find('\n')),
              "Перекодирует русский текст для «Радио-86РК» (КОИ-7 Н2: заглавные буквы в 60h..7Eh) точно так же, как "
              "окно «Сумплекс», строка за строкой.");
    EXPECT_NE(ru.out.find("  --org ADDR                При --format tape или program: адрес загрузки"),
              std::string::npos);
    const Result en = in("C", "--help");
    EXPECT_NE(en.out.find("  --org ADDR                With --format tape or program: the load address"),
              std::string::npos);
}

// --plain-punctuation: each typographic character as the machine's nearest,
// with no warning about it, and the warnings left at their places in the text.
TEST_F(Cli, PlainPunctuationWritesTheMachinesNearest) {
    const std::pair<const char*, const char*> table[] = {
        {"«»„“”", "\"\"\"\"\""},       {"‘’‚", "'''"}, {"—–‒−", "----"}, {"…", "..."}, {"№", "N"},
        {"\u00A0\u2009\u202F", "   "}, {"\u00AD", ""},
    };
    for (const auto& [in, out] : table) {
        const Result r = run("--plain-punctuation --format bin --eol none -q", std::string("a") + in + "b");
        EXPECT_EQ(r.status, 0) << in;
        EXPECT_EQ(r.out, std::string("A") + out + "B") << in;
    }
    Result r = run("--plain-punctuation --format bin --eol lf", "«Ёлку» — №5… 5$\n");
    EXPECT_EQ(r.out, "\"elku\" - N5... 5$\n");
    EXPECT_EQ(r.err,
              "<stdin>:1:15: warning: '$' (U+0024) shows as '¤' on the machine\n"
              "sumpleks-cli: 5 typographic characters written as the machine's nearest\n");
    // Without it, today's default: each is kept and warned about.
    r = run("--format bin --eol lf", "«Ёлку»\n");
    EXPECT_EQ(r.out,
              "\xAB"
              "elku\xBB\n");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "<stdin>:1:1: warning: '«' (U+00AB) has no 7-bit code on the machine; it stays ABh");
    r = run("--plain-punctuation --source asm", "\tDB '«Ёлку»'\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "sumpleks-cli: --plain-punctuation has no effect with --source, which keeps the source's own form");
}

TEST_F(Cli, DecodeEndsTheTextAtItsZeroAndReportsControlCodes) {
    // What --zero wrote ends at its 00h byte, as the machine's print routine ends it.
    EXPECT_EQ(run("--decode", std::string("priwet\r\n\0", 9)).out, "ПРИВЕТ\n");
    const Result table = run("--decode", std::string("da\0net\0", 7));
    EXPECT_EQ(table.out, "ДА\n");
    EXPECT_EQ(table.err,
              "sumpleks-cli: <stdin>: the text ends at its 00h byte, as the machine prints it; 4 bytes "
              "after it not shown\n");
    const Result controls = run("--decode", "zwonok\x07\r\nkonec\x1F\ttab\n");
    // The monitor's commands stay themselves, with a warning; other codes are what the screen shows.
    EXPECT_EQ(controls.out, "ЗВОНОК\x07\nКОНЕЦ\x1F🯅ТАБ\n");
    EXPECT_EQ(controls.err,
              "<stdin>:1:7: warning: control character U+0007 is a command to the machine's monitor, not shown\n"
              "<stdin>:2:6: warning: control character U+001F is a command to the machine's monitor, not shown\n");
    EXPECT_EQ(run("--decode --strict -q", "zwonok\x07").status, 1);
}

TEST_F(Cli, DecodeOfAnEncodeGivesTheFoldedText) {
    const std::string text = "Привет, Мир! Ёлка съела объём; Hello 123\nвторая строка\n";
    const std::string folded = "ПРИВЕТ, МИР! ЕЛКА СЬЕЛА ОБЬЕМ; HELLO 123\nВТОРАЯ СТРОКА\n";
    writeFile(dir_ / "in.txt", text);
    ASSERT_EQ(run("--format bin -o machine.bin in.txt").status, 0);
    EXPECT_EQ(run("--decode machine.bin").out, folded);
    EXPECT_EQ(run("--decode --from bin", readFile(dir_ / "machine.bin")).out, folded);
    EXPECT_EQ(run("--decode --from text", run("", text).out).out, folded);
    // The five signs come back as the letters the machine shows for them; the upper half as Windows-1251.
    EXPECT_EQ(run("--decode", "`{|}~ \xB9").out, "ЮШЭЩЧ №\n");
    // What the screen shows: "$" is "¤" there, and reported as such on the way in.
    EXPECT_EQ(run("--decode", "cena: 5$").out, "ЦЕНА: 5¤\n");
    EXPECT_EQ(run("", "цена: 5$").err, "<stdin>:1:8: warning: '$' (U+0024) shows as '¤' on the machine\n");
}

TEST_F(Cli, WarningsNameFileLineColumnAndCharacter) {
    writeFile(dir_ / "in.txt", "Строка один\nШ{x} №7\tтаб\x01 日\n");
    const Result r = run("in.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "stroka odin\n{{X} №7\ttab\x01 日\n");
    EXPECT_EQ(r.err,
              "in.txt:2:2: warning: '{' (U+007B) shows as 'Ш' on the machine\n"
              "in.txt:2:4: warning: '}' (U+007D) shows as 'Щ' on the machine\n"
              "in.txt:2:6: warning: '№' (U+2116) has no 7-bit code on the machine; it stays B9h\n"
              "in.txt:2:8: warning: control character U+0009 shows as '🯅' on the machine\n"
              "in.txt:2:12: warning: control character U+0001 shows as '▘' on the machine\n"
              "in.txt:2:14: warning: '日' (U+65E5) is not in Windows-1251; kept as it is\n");
    EXPECT_EQ(run("--quiet in.txt").err, "");
}

TEST_F(Cli, AtMostTwentyWarningsAFileThenACount) {
    const Result r = run("", std::string(25, '~') + "\n" + std::string(5, '`'));
    std::istringstream lines(r.err);
    std::string line;
    int listed = 0;
    std::string last;
    while (std::getline(lines, line)) {
        if (line.find(": warning: ") != std::string::npos) ++listed;
        last = line;
    }
    EXPECT_EQ(listed, 20);
    EXPECT_EQ(last, "sumpleks-cli: <stdin>: 10 more warnings like these");
}

TEST_F(Cli, StrictWritesNothingAndFails) {
    writeFile(dir_ / "out.bin", "old");
    const Result r = run("--strict --format bin -o out.bin", "хорошо {плохо}\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("<stdin>:1:8: error: '{' (U+007B) shows as 'Ш' on the machine"), std::string::npos);
    // Under --strict nothing is written: a character without a form "would be" written as '?'.
    EXPECT_NE(run("--strict --format bin", "日\n").err.find("is not in Windows-1251; would be written as '?'"),
              std::string::npos);
    EXPECT_NE(r.err.find("nothing written (--strict)"), std::string::npos);
    EXPECT_EQ(readFile(dir_ / "out.bin"), "old");
    // To standard output, a file or a pipe: nothing either.
    EXPECT_EQ(run("--strict -q", "{\n").out, "");
    EXPECT_EQ(run("--strict -q", "{\n", "2>/dev/null | cat > stdout").out, "");
    EXPECT_EQ(run("--strict", "чисто\n").status, 0);
}

struct BadCase {
    const char* args;
    const char* input;
    int status;
    const char* message;
};

class BadInput : public Cli, public testing::WithParamInterface<BadCase> {};

const std::string kLongLine(300, 'x');

TEST_P(BadInput, OneClearLineAndAStatus) {
    fs::create_directory(dir_ / "folder");
    writeFile(dir_ / "in.txt", "текст\n");
    const BadCase& c = GetParam();
    const Result r = run(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), std::string(c.message) + "\n");
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BadInput,
    testing::Values(
        BadCase{"", "ok \xD0\xBF \xFF rest", 1, "sumpleks-cli: <stdin>: invalid UTF-8 at byte 6"},
        BadCase{"", "ok \xE0\x80\xAF", 1, "sumpleks-cli: <stdin>: invalid UTF-8 at byte 3"},
        BadCase{"", "ends inside \xD0", 1,
                "sumpleks-cli: <stdin>: invalid UTF-8 at byte 12: the text ends inside a character"},
        BadCase{"missing.txt", "", 1, "sumpleks-cli: missing.txt: No such file or directory"},
        BadCase{"in.txt missing.txt", "", 1, "sumpleks-cli: missing.txt: No such file or directory"},
        BadCase{"folder", "", 1, "sumpleks-cli: folder: is a directory"},
        BadCase{"--bogus", "", 2, "sumpleks-cli: unrecognized option '--bogus'"},
        // The command line's own mistakes, each named as typed; a long option only by its whole name.
        BadCase{"--bogus=3 in.txt", "", 2, "sumpleks-cli: unrecognized option '--bogus'"},
        BadCase{"--form bin in.txt", "", 2, "sumpleks-cli: unrecognized option '--form'"},
        BadCase{"-qx in.txt", "", 2, "sumpleks-cli: unrecognized option '-x'"},
        BadCase{"in.txt --format", "", 2, "sumpleks-cli: option '--format' requires an argument"},
        BadCase{"-qo", "", 2, "sumpleks-cli: option '-o' requires an argument"},
        BadCase{"--format bin --zero=yes in.txt", "", 2, "sumpleks-cli: --zero takes no value"},
        BadCase{"--format bin --format=asm in.txt", "", 2,
                "sumpleks-cli: --format is given twice, as 'bin' and as 'asm': give it once"},
        BadCase{"--from utf-9", "", 2,
                "sumpleks-cli: unknown encoding 'utf-9' (use utf-8, windows-1251, cp866, koi8-r or utf-16)"},
        BadCase{"--format pdf", "", 2,
                "sumpleks-cli: unknown format 'pdf' (use text, bin, asm, hex, c, screen, png, tape or program)"},
        BadCase{"--eol crcr", "", 2, "sumpleks-cli: unknown line ending 'crcr' (use crlf, cr, lf or none)"},
        // Options that would do nothing where they stand.
        BadCase{"--eol lf", "", 2, "sumpleks-cli: --eol has no effect with --format text"},
        BadCase{"--format bin --quote '\"'", "", 2, "sumpleks-cli: --quote has no effect with --format bin"},
        BadCase{"--format c --label M", "", 2, "sumpleks-cli: --label has no effect with --format c"},
        BadCase{"--decode --format bin", "", 2,
                "sumpleks-cli: --format has no effect with --decode, which prints text"},
        BadCase{"--decode --zero", "", 2, "sumpleks-cli: --zero has no effect with --decode, which prints text"},
        BadCase{"--format bin --zero --zero-each", "", 2, "sumpleks-cli: --zero and --zero-each: choose one"},
        BadCase{"--format asm --label 9lives", "", 2,
                "sumpleks-cli: --label takes a name of letters, digits and _ . ? @ that does not start with a digit "
                "and is at most 32 characters long, not '9lives'"},
        BadCase{"--format asm --label ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdef", "", 2,
                "sumpleks-cli: --label takes a name of letters, digits and _ . ? @ that does not start with a digit "
                "and is at most 32 characters long, not 'ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdef'"},
        BadCase{"--source bin", "", 2, "sumpleks-cli: unknown source language 'bin' (use asm or c)"},
        BadCase{"--source asm --format bin", "", 2,
                "sumpleks-cli: --format has no effect with --source, which keeps the source's own form"},
        // A source whose literals cannot be read: where, and nothing written.
        BadCase{"--source asm", "  DB 'ok'\n  DB 'открыта,0\n", 1,
                "<stdin>:2:6: error: this quote is not closed on its line"},
        BadCase{"--source c", "char *s = \"ok\";\nchar c = 'x;\n", 1,
                "<stdin>:2:10: error: this character constant is not closed on its line"},
        // A source is in one encoding throughout: a byte that is not UTF-8, even in a comment.
        BadCase{"--source c", "/* \xFF is not UTF-8 */ char *s = \"ж\";", 1,
                "<stdin>:1:4: error: invalid UTF-8 here, so this source is not UTF-8 and none of its literals is "
                "read as UTF-8"},
        BadCase{"--source asm -q --literals all",
                "  LXI H,'\x01"
                "A'\n",
                1,
                "<stdin>:1:9: error: this constant becomes the bytes 01H,41H, which cannot all stand between "
                "quotes; only a data line (DB) can hold them"},
        // Strings whose bytes depend on the assembler, with none named.
        BadCase{"--source asm", "MSG: DB \"Нажми \\\"Да\\\"\",0\n", 1,
                "<stdin>:1:9: error: this string holds a backslash, which assemblers read differently (an escape, "
                "or itself); name yours with --asm pasmo, z80asm, gas, sjasmplus, tasm or plain"},
        // An ASCII string ending in a backslash is left alone, but where an escaped quote would
        // move the string's end, what follows on its line depends on the assembler too.
        BadCase{"--source asm", "  DB 'C:\\DOS\\', 'Файл'\n", 1,
                "<stdin>:1:6: error: this string ends in a backslash, which some assemblers read as an escaped "
                "quote, so that the string would go on; name your assembler with --asm pasmo, z80asm, gas, "
                "sjasmplus, tasm or plain to say how it reads this line"},
        BadCase{"--source asm -q", "  .asciz \"Да\tнет\"\n", 1,
                "<stdin>:1:10: error: this string holds the bytes 09H, which cannot stand between quotes, and .asciz "
                "takes no numbers beside its strings; name the assembler with --asm pasmo, z80asm, gas, sjasmplus, "
                "tasm or plain to write them as escapes"},
        BadCase{"--source asm --asm z80asm", "  DB \"\\Ж\"\n", 1,
                "<stdin>:1:7: error: a backslash before a character outside ASCII, which compilers and assemblers "
                "read differently; write the character without it"},
        BadCase{"--source asm --asm masm", "", 2,
                "sumpleks-cli: unknown assembler 'masm' (use pasmo, z80asm, gas, sjasmplus, tasm or plain)"},
        BadCase{"--asm pasmo", "", 2, "sumpleks-cli: --asm has no effect without --source"},
        BadCase{"--source c --asm gas", "", 2, "sumpleks-cli: --asm has no effect with --source c"},
        BadCase{"--source c --literals some", "", 2, "sumpleks-cli: --literals is text or all, not 'some'"},
        BadCase{"--source c", "auto s = R\"x(Привет\n", 1, "<stdin>:1:11: error: this raw string is not closed"},
        BadCase{"--source c", "auto s = R\"a b(x)a b\";\n", 1,
                "<stdin>:1:11: error: this raw string's delimiter is not up to 16 characters followed by '('"},
        BadCase{"-o in.txt in.txt", "", 1, "sumpleks-cli: in.txt: is also an input file; not overwriting it"},
        BadCase{"-o folder", "x", 1, "sumpleks-cli: folder: is a directory"},
        // The family and its tape files.
        BadCase{
            "--machine zx", "", 2,
            "sumpleks-cli: unknown machine 'zx' (use rk86, mikrosha, micro80, ut88, apogee, partner or specialist)"},
        BadCase{"--format tape --org 3000 -o t.rk", "x", 2,
                "sumpleks-cli: --org takes a hex address from 0 to FFFFh, as 3000h or 0x3000, not '3000'"},
        BadCase{"--format tape --org 10000h -o t.rk", "x", 2,
                "sumpleks-cli: --org takes a hex address from 0 to FFFFh, as 3000h or 0x3000, not '10000h'"},
        BadCase{"--format bin --org 0x100", "x", 2, "sumpleks-cli: --org has no effect with --format bin"},
        BadCase{"--format tape -o t.rk", "", 1,
                "sumpleks-cli: the text is empty, and a tape block holds at least one byte: give it a 00h with --zero"},
        BadCase{"--format tape --org 0xFFFE -o t.rk", "abc", 1,
                "sumpleks-cli: the text is 5 bytes; a block at FFFEh holds 2 at most (up to FFFFh)"},
        BadCase{"--format program --org 7500h -o t.rk", kLongLine.c_str(), 1,
                "sumpleks-cli: the text is 302 bytes; a program at 7500h on the Радио-86РК holds 227 at most (29 bytes "
                "of program, free memory up to 75FFh)"},
        BadCase{"--decode --from tape", "", 2,
                "sumpleks-cli: <stdin>: a tape file's layout and checksum depend on its machine; name it with "
                "--machine (rk86, mikrosha, micro80, ut88, apogee, partner or specialist)"},
        BadCase{"--decode a.rk b.rkm", "", 2,
                "sumpleks-cli: the files are tape files of different machines (rk86 and mikrosha): decode them one "
                "machine at a time, or name one with --machine"}));

// Each machine: its letters, what it warns about, its line end, its screen.
TEST_F(Cli, EachMachineHasItsLettersWarningsLineEndsAndScreen) {
    struct Case {
        const char* machine;
        const char* bin;  // "Съел $1\n" as the machine's bytes
        bool dollarWarned;
        int screenRows;
        const char* shown;  // what its screen shows of it, and --decode reads back
    };
    const Case cases[] = {
        {"rk86", "sxel $1\r\n", true, 25, "СЬЕЛ ¤1"},
        {"mikrosha",
         "s\x7F"
         "el $1\r\n",
         true, 25, "СЪЕЛ ¤1"},
        {"micro80", "sxel $1\n", false, 32, "СЬЕЛ $1"},
        {"ut88", "sxel $1\n", false, 28, "СЬЕЛ $1"},
        {"apogee", "sxel $1\r\n", true, 25, "СЬЕЛ ¤1"},
        {"partner", "sxel $1\r\n", true, 25, "СЬЕЛ ¤1"},
        {"specialist", "sxel $1\n", false, 25, "СЬЕЛ $1"},
    };
    for (const Case& c : cases) {
        const std::string machine = std::string(" --machine ") + c.machine;
        const Result bin = run("--format bin" + machine, "Съел $1\n");
        EXPECT_EQ(bin.status, 0) << c.machine;
        EXPECT_EQ(bin.out, c.bin) << c.machine;
        EXPECT_EQ(bin.err.find("'$'") != std::string::npos, c.dollarWarned) << c.machine << bin.err;
        const Result screen = run("-q --format screen" + machine, "Съел $1\n");
        EXPECT_EQ(std::count(screen.out.begin(), screen.out.end(), '\n'), c.screenRows) << c.machine;
        EXPECT_EQ(screen.out.substr(0, screen.out.find('\n')), c.shown) << c.machine;
        // --decode reads the machine's codes as that machine shows them.
        EXPECT_EQ(run("--decode" + machine, bin.out).out, std::string(c.shown) + "\n") << c.machine;
    }
    // The Апогей takes a code from 80h up as a video attribute: said in the warning.
    const Result apogee = run("--format bin --machine apogee", "№\n");
    EXPECT_NE(apogee.err.find("it stays B9h, which the Апогей БК-01 takes as a video attribute"), std::string::npos)
        << apogee.err;
    // --source follows the machine too.
    EXPECT_EQ(run("--source asm --machine mikrosha", "  DB 'Подъезд$'\n").out, "  DB 'pod',7FH,'ezd$'\n");
    // A tape file's name should say its machine.
    const Result named = run("--format tape --machine mikrosha -o text.rk", "x");
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.err,
              "sumpleks-cli: text.rk: the Микроша's tape files are named *.rkm; this name is the Радио-86РК's\n");
    EXPECT_EQ(run("--format tape --machine mikrosha -o text.rkm", "x").err, "");
}

TEST_F(Cli, ASourceKeepsAllButItsLiteralsAndReportsInsideThem) {
    // Any encoding: the bytes outside the literals stay as they were (here Windows-1251 comments).
    const std::string source = "; Комментарий\r\nMSG: DB 'Тест {1}',0 ; ещё\r\n";
    writeFile(dir_ / "prog.asm", convert("UTF-8", "CP1251", source));
    const Result r = run("--source asm --from windows-1251 prog.asm");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, convert("UTF-8", "CP1251", "; Комментарий\r\nMSG: DB 'test {1}',0 ; ещё\r\n"));
    EXPECT_EQ(r.err,
              "prog.asm:2:15: warning: '{' (U+007B) shows as 'Ш' on the machine\n"
              "prog.asm:2:17: warning: '}' (U+007D) shows as 'Щ' on the machine\n");
    // --strict: nothing written, the old file kept.
    writeFile(dir_ / "out.asm", "old");
    EXPECT_EQ(run("--source asm --from windows-1251 --strict -q -o out.asm prog.asm").status, 1);
    EXPECT_EQ(readFile(dir_ / "out.asm"), "old");
    // A character with no Windows-1251 form becomes '?', and in C a '?' no trigraph can take.
    const Result c = run("--source c", "char *s = \"日?=\";\n");
    EXPECT_EQ(c.out, "char *s = \"\\?\?=\";\n");
    EXPECT_EQ(c.err, "<stdin>:1:12: warning: '日' (U+65E5) is not in Windows-1251; written as '?'\n");
    // A quote left open on a line of megabytes: an error, not a string held whole.
    const Result open = run("--source asm -q", "  DB '" + std::string(3 << 20, 'x'));
    EXPECT_EQ(open.status, 1);
    EXPECT_EQ(open.err, "<stdin>:1:6: error: this literal runs on for more than 1048576 bytes; is a quote missing?\n");
    // Refused: the source as its own output.
    EXPECT_EQ(run("--source asm -o prog.asm prog.asm").status, 1);
}

TEST_F(Cli, ASourceKeepsItsAsciiLiteralsAndTheirMeaning) {
    // Key codes, formats, file names and text already in the machine's codes stay byte for byte;
    // only the Russian text is recoded, its escapes kept as written.
    const std::string source =
        "  CP 'a'\n  DB \"%d\\n\", \".config\", \"\\x80morozow\"\n"
        "  DB \"Нажми \\\"Да\\\"\\n\",0\n  DB 'ГОТОВО$'\n";
    const Result r = run("--source asm --asm pasmo", source);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "  CP 'a'\n  DB \"%d\\n\", \".config\", \"\\x80morozow\"\n"
              "  DB \"navmi \\\"da\\\"\\n\",0\n  DB 'gotowo$'\n");
    EXPECT_EQ(r.err, "");  // (a '$' ending a string ends it for CP/M's print routine: no warning)
    // --literals all: every literal, Latin letters as capitals.
    EXPECT_EQ(run("--source asm --asm pasmo -q --literals all", "  CP 'a'\n  DB \"x\\ny\"\n").out,
              "  CP 'A'\n  DB \"X\\nY\"\n");

    // C: conversions kept, #define strings recoded, other preprocessor lines and #error's free text left.
    const Result c = run("--source c -q",
                         "#define TITLE \"ИГРА\"\n#include \"файл.h\"\n#error don't\n"
                         "printf(\"Счёт: %-5d %%\\n\", 'x', \"%s\");\n");
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out,
              "#define TITLE \"igra\"\n#include \"файл.h\"\n#error don't\n"
              "printf(\"s~et: %-5d %%\\n\", 'x', \"%s\");\n");
    // A raw string: a byte that would end it early ends it there, an ordinary literal goes on.
    EXPECT_EQ(run("--source c -q", "auto s = u8R\"x(Текст)ь\" конец)x\";\n").out,
              "auto s = u8R\"x(tekst)x)x\" u8\"\\\" konec\";\n");
}

// Each assembler's whole line: its comments (a quote in one opens nothing), the
// directives whose strings are the PC's (file names, messages while assembling),
// GNU as's 'a, sjasmplus's 1'000 and ':'. Written out where pasmo, z80asm and GNU
// as are not there to assemble it (toolchain_test does, for those three).
TEST_F(Cli, EachAssemblersCommentsAndThePcsStringsAreLeftAlone) {
    struct Case {
        const char* args;
        const char* in;
        const char* out;  // the whole output: only the machine's strings change
    };
    const Case cases[] = {
        {"--asm gas", "/* don't forget */ msg: .ascii \"Ж\" /* it's Russian */\n",
         "/* don't forget */ msg: .ascii \"v\" /* it's Russian */\n"},
        {"--asm gas", "# it's\n  # \"Ж\"\n/* 'Ж\n 'Ж */ .byte 'Ж, 'a\n",
         "# it's\n  # \"Ж\"\n/* 'Ж\n 'Ж */ .byte 'v, 'a\n"},
        {"--asm gas --literals all", ".byte 'a, 'b\n", ".byte 'A, 'B\n"},
        {"--asm gas", " .include \"текст.s\"\n .incbin \"данные.bin\"\n .print \"Готово\"\n .error \"Ошибка\"\n",
         " .include \"текст.s\"\n .incbin \"данные.bin\"\n .print \"Готово\"\n .error \"Ошибка\"\n"},
        {"--asm sjasmplus", " nop /* don't */\n DB \"Привет\" // don't\n",
         " nop /* don't */\n DB \"priwet\" // don't\n"},
        {"--asm sjasmplus", "/* 'Ж\n*/ ld a,%11'01 : DISPLAY \"Счёт: \",/D,score : DB \"Ж\"\n",
         "/* 'Ж\n*/ ld a,%11'01 : DISPLAY \"Счёт: \",/D,score : DB \"v\"\n"},
        {"--asm sjasmplus", " OUTPUT \"игра.bin\"\n .INCLUDE \"текст.asm\"\n SAVEBIN \"код.bin\",0,100\n",
         " OUTPUT \"игра.bin\"\n .INCLUDE \"текст.asm\"\n SAVEBIN \"код.bin\",0,100\n"},
        {"--asm pasmo", " INCLUDE \"текст.asm\"\n .ERROR Нельзя: don't \"Ж\n DB 'Ж'\n",
         " INCLUDE \"текст.asm\"\n .ERROR Нельзя: don't \"Ж\n DB 'v'\n"},
        {"--asm z80asm", " include %текст.asm%\n incbin 'данные.bin' ; it's\n",
         " include %текст.asm%\n incbin 'данные.bin' ; it's\n"},
        {"--asm tasm", " .ECHO \"ПЕРЕПОЛНЕНИЕ !!! \"\n#include \"текст.asm\"\n .TITLE \"Игра\" \\ .db \"Ж\"\n",
         " .ECHO \"ПЕРЕПОЛНЕНИЕ !!! \"\n#include \"текст.asm\"\n .TITLE \"Игра\" \\ .db \"v\"\n"},
        {"--asm plain", " TITLE Игра 'Ж\n DB 'Ж'\n", " TITLE Игра 'Ж\n DB 'v'\n"},
        // With no assembler named: the names all of them share, and what reads the same either way.
        {"", " INCLUDE \"текст.asm\"\n INCBIN \"данные.bin\"\n TITLE \"Игра\"\n",
         " INCLUDE \"текст.asm\"\n INCBIN \"данные.bin\"\n TITLE \"Игра\"\n"},
        {"", "TITLE: DB 'Ж'\n", "TITLE: DB 'v'\n"},  // (a label, whatever its name)
        {"", " LD C,'\\'\n CP '\\' ; it's\n", " LD C,'\\'\n CP '\\' ; it's\n"},
        {"", " DB 'Ж' // don't\n#if 0 'x\n DB \"Ж\"\n", " DB 'v' // don't\n#if 0 'x\n DB \"v\"\n"},
        {"", " DB 1 // don't", " DB 1 // don't"},  // (the file's end ends the line)
        // A quote in what may be a block comment, with nothing outside ASCII: the same either way.
        {"", " nop /* it's a demo */\n DB 'Ж'\n", " nop /* it's a demo */\n DB 'v'\n"},
        // Messages and files of the PC in any of the assemblers.
        {"",
         " .ECHO \"ПЕРЕПОЛНЕНИЕ !!! \"\n DISPLAY \"Счёт\"\n SAVEBIN \"код.bin\",0,1\n OUTPUT \"игра.bin\"\n"
         " .ERROR \"Ошибка\"\n .WARNING \"Ж\"\n .PRINT \"Ж\"\n .PRINTX \"Ж\"\n .TITLE \"Ж\"\n SUBTTL \"Ж\"\n"
         " MACLIB \"Ж\"\n $INCLUDE \"Ж\"\n DB 'Ж'\n",
         " .ECHO \"ПЕРЕПОЛНЕНИЕ !!! \"\n DISPLAY \"Счёт\"\n SAVEBIN \"код.bin\",0,1\n OUTPUT \"игра.bin\"\n"
         " .ERROR \"Ошибка\"\n .WARNING \"Ж\"\n .PRINT \"Ж\"\n .PRINTX \"Ж\"\n .TITLE \"Ж\"\n SUBTTL \"Ж\"\n"
         " MACLIB \"Ж\"\n $INCLUDE \"Ж\"\n DB 'v'\n"},
        {"--asm gas",
         "include \"данные.inc\"\n INCBIN \"ф.bin\"\n Print \"Ж\"\n warning \"Ж\"\n error \"Ж\"\n"
         " title \"Ж\"\n sbttl \"Ж\"\n file \"Ж\"\n section \"Ж\"\n .ascii \"ПРИВЕТ\\\nМИР\"\n",
         "include \"данные.inc\"\n INCBIN \"ф.bin\"\n Print \"Ж\"\n warning \"Ж\"\n error \"Ж\"\n"
         " title \"Ж\"\n sbttl \"Ж\"\n file \"Ж\"\n section \"Ж\"\n .ascii \"priwet\\\nmir\"\n"},
        {"--asm sjasmplus",
         " INSERT \"ф.bin\"\n .INSERT \"ф\"\n SAVEHEX \"ф\"\n HEXOUT \"ф\"\n SAVECDT \"ф\"\n"
         " SAVECPCSNA \"ф\"\n SAVECPR \"ф\"\n SAVEAMSDOS \"ф\"\n SAVE3DOS \"ф\"\n CSPECTMAP \"ф\"\n"
         " BPLIST \"ф\"\n DB 'Ж'\n",
         " INSERT \"ф.bin\"\n .INSERT \"ф\"\n SAVEHEX \"ф\"\n HEXOUT \"ф\"\n SAVECDT \"ф\"\n"
         " SAVECPCSNA \"ф\"\n SAVECPR \"ф\"\n SAVEAMSDOS \"ф\"\n SAVE3DOS \"ф\"\n CSPECTMAP \"ф\"\n"
         " BPLIST \"ф\"\n DB 'v'\n"},
        // sjasmplus: nested block comments ("/* a /* b */ DB 2 */ DB 3" gives 01 03 there), Lua code
        // copied, a doubled quote in DC, nothing read after END.
        {"--asm sjasmplus",
         "/* a /* b */ DB 'Ж' */ DB 'Ж'\n LUA ALLPASS\n  x = 'a' -- it's\n ENDLUA\n DC 'ЭТО''Ж'\n"
         " END\n it's 'Ж\n",
         "/* a /* b */ DB 'Ж' */ DB 'v'\n LUA ALLPASS\n  x = 'a' -- it's\n ENDLUA\n DC '|to''v'\n END\n it's 'Ж\n"},
        {"--asm z80asm", " DB 'Ж'\n end\n it's 'Ж\n", " DB 'v'\n end\n it's 'Ж\n"},
        // M80 style: .COMMENT's delimited text, $INCLUDE, NAME, a doubled quote in DC.
        {"--asm plain", " .COMMENT * it's\n 'Ж' * DB 'Ж'\n $INCLUDE 'ф'\n NAME ('ИМЯ')\n DC 'ЭТО''Ж'\n",
         " .COMMENT * it's\n 'Ж' * DB 'Ж'\n $INCLUDE 'ф'\n NAME ('ИМЯ')\n DC '|to''v'\n"},
        // TASM: #define's text read as its directive reads it.
        {"--asm tasm", "#define M .ECHO \"Привет\"\n#define T .db \"Ж\"\n",
         "#define M .ECHO \"Привет\"\n#define T .db \"v\"\n"},
    };
    for (const Case& c : cases) {
        const Result r = run(std::string("--source asm ") + c.args, c.in);
        EXPECT_EQ(r.status, 0) << c.args << ": " << c.in << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, "") << c.args << ": " << c.in;
    }
}

// C: the text of a group the preprocessor skips (#if 0), and the comments of
// sdcc's inline assembler, are no C tokens: an apostrophe there opens nothing
// (gcc and sdcc compile both, with a warning at most).
TEST_F(Cli, WhatTheCompilerSkipsIsLeftAlone) {
    const std::pair<const char*, const char*> cases[] = {
        {"#if 0\nit's a note, \"Ж\"\n#if 1\n'\n#endif\n#else\nchar *s = \"Ж\";\n#endif\nchar *t = \"Д\";\n",
         "#if 0\nit's a note, \"Ж\"\n#if 1\n'\n#endif\n#else\nchar *s = \"v\";\n#endif\nchar *t = \"d\";\n"},
        {"#if 0 /* old */\n/* #endif */ it's\n# endif\nchar c = 'Ж';\n",
         "#if 0 /* old */\n/* #endif */ it's\n# endif\nchar c = 'v';\n"},
        {"void f(void) {\n__asm\n ld a,#1 ; it's\n__endasm;\n}\nchar *s = \"Ж\";\n",
         "void f(void) {\n__asm\n ld a,#1 ; it's\n__endasm;\n}\nchar *s = \"v\";\n"},
    };
    for (const auto& [in, out] : cases) {
        const Result r = run("--source c", in);
        EXPECT_EQ(r.status, 0) << in << r.err;
        EXPECT_EQ(r.out, out);
    }
}

// A source read as UTF-8 is taken only where glibc's iconv takes it as UTF-8:
// the edges of each sequence's length, overlong forms, surrogates, past
// U+10FFFF, stray and missing continuation bytes, in a comment and in a literal.
TEST_F(Cli, ASourceIsUtf8WhereIconvSaysSo) {
    const char* sequences[] = {"\xC2\x80",
                               "\xDF\xBF",
                               "\xE0\xA0\x80",
                               "\xEF\xBF\xBF",
                               "\xED\x9F\xBF",
                               "\xF0\x90\x80\x80",
                               "\xF4\x8F\xBF\xBF",
                               "\xC0\x80",
                               "\xC1\xBF",
                               "\xE0\x9F\xBF",
                               "\xED\xA0\x80",
                               "\xF0\x8F\xBF\xBF",
                               "\xF4\x90\x80\x80",
                               "\xF5\x80\x80\x80",
                               "\x80",
                               "\xBF",
                               "\xC2",
                               "\xE1\x80",
                               "\xC2\x41",
                               "\xFE"};
    for (const char* sequence : sequences) {
        for (const std::string& line : {"; " + std::string(sequence) + "\n", " DB '" + std::string(sequence) + "'\n"}) {
            writeFile(dir_ / "in.asm", line);
            const bool iconv = shell("iconv -f UTF-8 -t UTF-32 in.asm > /dev/null").status == 0;
            const Result r = run("--source asm -q in.asm");
            EXPECT_EQ(r.status == 0, iconv) << line << r.err;
        }
    }
}

// What may be read two ways stops the run, with the place and the way out; nothing is written.
TEST_F(Cli, WhatAnAssemblerMightReadOtherwiseIsAnError) {
    const std::string name =
        "name your assembler with --asm pasmo, z80asm, gas, sjasmplus, tasm or plain to say how "
        "it reads this line\n";
    const std::pair<const char*, std::string> cases[] = {
        {" nop /* 'Ж' */\n",
         "<stdin>:1:6: error: '/*' starts a comment in some assemblers, and a quote follows it "
         "before any '*/'; " +
             name},
        {" nop /* it's\n DB 'Ж' */\n",
         "<stdin>:1:6: error: '/*' starts a comment in some assemblers, and a quote "
         "follows it before any '*/'; " +
             name},
        {" nop /* it's */ DB 'Ж'\n",
         "<stdin>:1:15: error: a quote inside '/* ... */' opens a string in assemblers "
         "without block comments, which would go on after the '*/'; " +
             name},
        {" DB 1 // 'Ж'\n",
         "<stdin>:1:7: error: '//' starts a comment in some assemblers, and what follows it on "
         "this line would then not be a string; " +
             name},
        {"#define T \"Ж\"\n",
         "<stdin>:1:1: error: a '#' first on a line starts a comment in some assemblers, and what "
         "follows it on this line would then not be a string; " +
             name},
    };
    for (const auto& [in, err] : cases) {
        writeFile(dir_ / "out.asm", "old");
        const Result r = run("--source asm -o out.asm", in);
        EXPECT_EQ(r.status, 1) << in;
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(readFile(dir_ / "out.asm"), "old");
    }
    // Where a string reaches a directive of the PC's through a macro, or sits in Lua code, it is
    // not known whose it is.
    const std::pair<std::string, std::string> unknown[] = {
        {"--asm pasmo", "PIC MACRO name\n INCBIN name\n ENDM\n PIC \"a.bin\"\n PIC \"КАРТИНКА.BIN\"\n"},
        {"--asm sjasmplus", " MACRO PIC name\n INCBIN name\n ENDM\n DB 'x'\n PIC \"КАРТИНКА.BIN\"\n"},
        {"--asm gas", " .macro pic name\n .incbin \"\\name\"\n .endm\n nop\n pic \"КАРТИНКА.BIN\"\n"},
        {"", "PIC MACRO name\n INCBIN name\n ENDM\n nop\n PIC \"КАРТИНКА.BIN\"\n"},
        {"--asm z80asm", "pic: macro name\n incbin name\n endm\n nop\n pic \"КАРТИНКА.BIN\"\n"},
    };
    for (const auto& [args, in] : unknown) {
        const Result r = run("--source asm " + args, in);
        EXPECT_EQ(r.status, 1) << in;
        EXPECT_NE(r.err.find("<stdin>:5:6: error: this string is passed to the macro pic, whose body gives a parameter "
                             "to "),
                  std::string::npos)
            << args << ": " << r.err;
    }
    EXPECT_EQ(run("--source asm --asm sjasmplus", " LUA ALLPASS\n  print(\"Привет\") -- it's\n ENDLUA\n").err,
              "<stdin>:2:10: error: a string in Lua code (between LUA and ENDLUA), which may be text for the machine "
              "or for the PC: it is not recoded; write it in the machine's codes, or move the text out of the Lua "
              "code\n");
    // A CP866 source whose literal happens to be valid UTF-8 ("шаг" is): not UTF-8 in part.
    const Result cp866 = run("--source asm", convert("UTF-8", "CP866", "; Вывод слова\nMSG: DB \"шаг\",0\n"));
    EXPECT_EQ(cp866.status, 1);
    EXPECT_EQ(cp866.out, "");
    EXPECT_NE(cp866.err.find("<stdin>:1:3: error: invalid UTF-8 here"), std::string::npos) << cp866.err;
    EXPECT_NE(cp866.err.find("try --from cp866"), std::string::npos) << cp866.err;
}

// Text typed in the machine's codes (nachalo for НАЧАЛО) with a Cyrillic letter
// among it: the Latin letters become capitals, and that is said.
TEST_F(Cli, LowercaseLatinLettersInARecodedStringAreTold) {
    const Result r = run("--source asm", ".db \"аna~alo  wypolneniq\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ".db \"aNA~ALO  WYPOLNENIQ\"\n");
    EXPECT_EQ(r.err,
              "<stdin>:1:7: warning: lowercase Latin letters in this string become capitals ('n' becomes 'N'), "
              "while the machine shows their codes as Cyrillic letters ('n' as 'Н'): was it typed in the "
              "machine's codes?\n"
              "<stdin>:1:9: warning: '~' (U+007E) shows as 'Ч' on the machine\n");
    EXPECT_EQ(run("--source asm -q", ".db \"аna~alo\"\n").err, "");
    const Result strict = run("--source asm --strict", ".db \"Ваш ход, player\"\n");
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_NE(strict.err.find("1 string whose lowercase Latin letters would become capitals; nothing written "
                              "(--strict)"),
              std::string::npos)
        << strict.err;
    // C too; an ASCII literal is left alone, so there is nothing to tell.
    EXPECT_NE(run("--source c", "puts(\"Нажмите Enter\");\n").err.find("('n' becomes 'N')"), std::string::npos);
    EXPECT_EQ(run("--source asm", " DB 'nachalo'\n").err, "");
}

// --dry-run writes nothing and lists what would change.
TEST_F(Cli, ADryRunListsTheChanges) {
    writeFile(dir_ / "prog.asm", convert("UTF-8", "CP1251",
                                         "; Привет\nMSG: DB 'Привет, мир',0DH,0AH,'ok',0\n"
                                         "    CPI 'Д'\n    INCLUDE 'файл.asm'\n"));
    const Result r = run("--source asm --from windows-1251 --dry-run -o out.asm prog.asm");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "prog.asm:2:9: 'Привет, мир' → 'priwet, mir'\nprog.asm:3:9: 'Д' → 'd'\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.asm"));
    EXPECT_EQ(run("--dry-run", "x").status, 2);
}

TEST_F(Cli, ASourceInAnotherEncodingIsNamed) {
    // The guess is made from the file's bytes, whichever literal the bad byte is in.
    const std::string source =
        "; Программа вывода сообщения на экран\n; Автор неизвестен, год выпуска 1987\n"
        "START:  LXI H,MSG ; адрес строки\nMSG:    DB 'ПРИВЕТ, МИР!',0DH,0AH,0\n";
    for (const auto& [iconvName, name] :
         {std::pair{"CP866", "cp866"}, {"CP1251", "windows-1251"}, {"KOI8-R", "koi8-r"}}) {
        writeFile(dir_ / "prog.asm", convert("UTF-8", iconvName, source));
        const Result r = run("--source asm prog.asm");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("none of its literals is read as UTF-8; the text looks like"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string("try --from ") + name + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(run(std::string("--source asm -q --from ") + name + " prog.asm").out,
                  convert("UTF-8", iconvName,
                          "; Программа вывода сообщения на экран\n; Автор неизвестен, год выпуска 1987\n"
                          "START:  LXI H,MSG ; адрес строки\n") +
                      "MSG:    DB 'priwet, mir!',0DH,0AH,0\n");
    }
}

// The encoding hint against Debian's enca, on texts made here in each 8-bit
// encoding: prose, the same in capitals (these machines' sources mostly are),
// message tables, an assembler line, box drawing. The hint may say it cannot
// tell, but never names a wrong encoding; past a few words it names the right
// one, and wherever enca is right, so is the hint (but for a word or two).
TEST_F(Cli, TheEncodingHintIsRightInCapitalsToo) {
    ASSERT_EQ(shell("command -v enca").status, 0) << "enca is not installed (./setup.sh test installs it)";
    struct Text {
        const char* text;
        bool enough;       // long enough that the hint must name the encoding
        bool box = false;  // box drawing, which Windows-1251 has not
    };
    const std::string prose =
        "Каждый вечер мы собирались у старого приёмника и слушали, как дядя рассказывает "
        "о своих путешествиях по северу: о метелях, оленях и долгой полярной ночи.\n";
    std::string capitals;
    for (std::size_t i = 0; i < prose.size();) {  // (the test's own upper-casing: no locale needed)
        const auto c = static_cast<unsigned char>(prose[i]);
        const unsigned next = i + 1 < prose.size() ? static_cast<unsigned char>(prose[i + 1]) : 0;
        if (c == 0xD0 && next >= 0xB0 && next <= 0xBF) capitals += {'\xD0', static_cast<char>(next - 0x20)};
        else if (c == 0xD1 && next >= 0x80 && next <= 0x8F) capitals += {'\xD0', static_cast<char>(next + 0x20)};
        else if (c == 0xD1 && next == 0x91) capitals += "Ё";
        else if (c >= 0xD0) capitals += {static_cast<char>(c), static_cast<char>(next)};
        else capitals += static_cast<char>(c);
        i += c >= 0xD0 ? 2 : 1;
    }
    const Text texts[] = {
        {prose.c_str(), true},
        {capitals.c_str(), true},
        {"НАЧАЛО ИГРЫ\nНАЖМИТЕ ЛЮБУЮ КЛАВИШУ\nИГРА ОКОНЧЕНА\nВАШ СЧЁТ:\nРЕКОРД:\n", true},
        {"MSG:    DB 'ПРИВЕТ, МИР!',0DH,0AH,0\n", true},
        {"        DB 'ВЫЙТИ? (Д/Н)',0\n", false},
        {"Введите имя игрока:\n", true},
        {"Ошибка чтения файла\n", true},
        {"╔════════════════╗\n║  ГЛАВНОЕ МЕНЮ  ║\n╠════════════════╣\n║ 1. НОВАЯ ИГРА  ║\n"
         "║ 2. ВЫХОД       ║\n╚════════════════╝\n",
         true, true},
        {"СЧЁТ: 000  ЖИЗНИ: 3\n", true},
        {"ОШИБКА\n", false},
        {"ДА/НЕТ\n", false},
        {"Да\n", false},
    };
    const std::pair<const char*, const char*> encodings[] = {
        {"CP1251", "windows-1251"}, {"KOI8-R", "koi8-r"}, {"CP866", "cp866"}};
    const std::map<std::string, std::string> encaNames = {
        {"CP1251", "CP1251"}, {"KOI8-R", "KOI8-R"}, {"IBM866", "CP866"}};
    int cases = 0, namedRightly = 0, encaRight = 0, encaWrong = 0;
    for (const Text& t : texts) {
        for (const auto& [iconvName, name] : encodings) {
            if (t.box && std::string(iconvName) == "CP1251") continue;
            const std::string bytes = convert("UTF-8", iconvName, t.text);
            ++cases;
            writeFile(dir_ / "in.txt", bytes);
            const Result r = run("--format bin in.txt");
            ASSERT_EQ(r.status, 1) << t.text;
            const std::string what = std::string(t.text).substr(0, 40) + " in " + iconvName + ": " + r.err;
            const bool right = r.err.find(std::string("try --from ") + name + "\n") != std::string::npos;
            const bool named = r.err.find("try --from") != std::string::npos;  // (a word or two may get no hint)
            EXPECT_TRUE(right || !named) << what;
            if (t.enough) {
                EXPECT_TRUE(right) << what;
            }
            namedRightly += right;
            const Result enca = shell("enca -L russian -i in.txt");
            const std::string guess = enca.out.substr(0, enca.out.find('\n'));
            const auto known = encaNames.find(guess);
            if (known != encaNames.end() && known->second == iconvName) {
                ++encaRight;
                if (t.enough) {
                    EXPECT_TRUE(right) << what << " (enca names it)";
                }
            } else if (known != encaNames.end()) {
                ++encaWrong;
            }
        }
    }
    std::cout << cases << " texts: the hint names " << namedRightly << " rightly and none wrongly; enca names "
              << encaRight << " rightly and " << encaWrong << " wrongly\n";
}

TEST_F(Cli, TheScreenAsTheMachineShowsIt) {
    // 64 columns in the screen's own characters; LF alone keeps the column, as the monitor does.
    const Result r = run("-q --format screen", "Привет, мир!\n$5 {ok}\n" + std::string(70, 'x') + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> rows;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0], "ПРИВЕТ, МИР!");
    EXPECT_EQ(rows[1], "¤5 ШOKЩ");
    EXPECT_EQ(rows[2], std::string(64, 'X'));
    EXPECT_EQ(rows[3], std::string(6, 'X'));
    EXPECT_EQ(run("--format screen --eol lf", "ab\ncd\n").out.substr(0, 9), "AB\n  CD\n\n");
    // A long text: the rows that scrolled off come first.
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
    const Result longer = run("--format screen", text);
    EXPECT_EQ(longer.out.substr(0, longer.out.find('\n')), "LINE 0");
    EXPECT_EQ(std::count(longer.out.begin(), longer.out.end(), '\n'), 31);
}

TEST_F(Cli, APictureOfTheScreenGoesToAFile) {
    const Result r = run("--format png -o screen.png", "Привет, мир!\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string png = readFile(dir_ / "screen.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
    // Width and height in the header: 64 x 25 cells of 6 x 10 dots, a margin of 4, two pixels a dot.
    const auto be32 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24 |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16 |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8 |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 784u);
    EXPECT_EQ(be32(20), 516u);
    EXPECT_EQ(run("--format screen --zero", "x").err.substr(0, 60),
              "sumpleks-cli: --zero has no effect with --format screen\nTry ");
}

TEST_F(Cli, AFullDiskIsAnErrorOnEveryPath) {
    EXPECT_EQ(run("", "текст", "> /dev/full").status, 1);
    const Result r = run("-o /dev/full", "текст");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sumpleks-cli: cannot write /dev/full: No space left on device\n");
}

TEST_F(Cli, AnOutputFileIsReplacedWholeOrLeftAlone) {
    writeFile(dir_ / "out.txt", "previous contents\n");
    fs::permissions(dir_ / "out.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // An error in the second input: the file keeps its old contents and no temporary file is left.
    writeFile(dir_ / "good.txt", "хорошо\n");
    writeFile(dir_ / "bad.txt", "плохо \xC3\x28\n");
    EXPECT_EQ(run("-o out.txt good.txt bad.txt").status, 1);
    EXPECT_EQ(readFile(dir_ / "out.txt"), "previous contents\n");
    // Success replaces it, keeping its permissions.
    EXPECT_EQ(run("-o out.txt good.txt good.txt").status, 0);
    EXPECT_EQ(readFile(dir_ / "out.txt"), "horo{o\nhoro{o\n");
    if (!underWine()) {  // (Windows files have no Unix permission bits to keep)
        EXPECT_EQ(fs::status(dir_ / "out.txt").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) files += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0) << "a temporary file was left behind";
    // Standard output into a file is cut back to where it was on an error.
    EXPECT_EQ(run("good.txt bad.txt", "", ">> out.txt").status, 1);
    EXPECT_EQ(readFile(dir_ / "out.txt"), "horo{o\nhoro{o\n");
}

TEST_F(Cli, RussianFileNamesInAndOut) {
    writeFile(dir_ / "Письмо.txt", "Привет\n");
    const Result r = run("--format bin --eol none -o 'Для РК.bin' Письмо.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir_ / "Для РК.bin"), "priwet");
    // Named in messages as given.
    EXPECT_EQ(run("'Нет такого.txt'").err, "sumpleks-cli: Нет такого.txt: No such file or directory\n");
}

TEST_F(Cli, AnOutputThroughASymbolicLinkReplacesTheFileItPointsTo) {
    SKIP_UNDER_WINE(
        "POSIX symbolic links, which Windows does not have: under Wine, the .exe's -o replaces the link "
        "itself (MoveFileEx)");
    // As the shell's > does: the link into another folder (an emulator's, say) stays a link.
    fs::create_directory(dir_ / "emulator");
    writeFile(dir_ / "emulator" / "text.bin", "old");
    fs::create_symlink("emulator/text.bin", dir_ / "link.bin");
    writeFile(dir_ / "in.txt", "да\n");
    EXPECT_EQ(run("--format bin -o link.bin in.txt").status, 0);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.bin"));
    EXPECT_EQ(readFile(dir_ / "emulator" / "text.bin"), "da\r\n");
    // All or nothing there too: an error leaves the file it points to as it was.
    writeFile(dir_ / "bad.txt", "\xC3\x28\n");
    EXPECT_EQ(run("--format bin -o link.bin bad.txt").status, 1);
    EXPECT_EQ(readFile(dir_ / "emulator" / "text.bin"), "da\r\n");
    for (const auto& entry : fs::directory_iterator(dir_ / "emulator"))
        EXPECT_EQ(entry.path().filename(), "text.bin") << "left behind";
    // A link to nothing, or a loop of links: an error, and nothing written anywhere.
    fs::create_symlink("emulator/missing.bin", dir_ / "dangling.bin");
    const Result dangling = run("-o dangling.bin in.txt");
    EXPECT_EQ(dangling.status, 1);
    EXPECT_EQ(dangling.err, "sumpleks-cli: dangling.bin: a symbolic link to a file that does not exist\n");
    EXPECT_FALSE(fs::exists(dir_ / "emulator" / "missing.bin"));
    fs::create_symlink("loop2.bin", dir_ / "loop1.bin");
    fs::create_symlink("loop1.bin", dir_ / "loop2.bin");
    const Result loop = run("-o loop1.bin in.txt");
    EXPECT_EQ(loop.status, 1);
    EXPECT_EQ(loop.err, "sumpleks-cli: loop1.bin: Too many levels of symbolic links\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "loop1.bin"));
}

TEST_F(Cli, AKilledRunLeavesNoOutputFile) {
    // The input never ends; the run is stopped while it waits for more. (Under
    // Wine only SIGINT reaches the Windows program, as the Ctrl+C it stands for;
    // TERM and KILL end the process with no event it can act on, and its
    // temporary file stays, as a killed Windows program's would.)
    for (const char* signal : {"TERM", "INT", "KILL"}) {
        if (underWine() && std::string(signal) != "INT") continue;
        writeFile(dir_ / "out.txt", "previous\n");
        // It is stopped once it is known to be writing: its temporary output is
        // there, as a file beside out.txt or (on Linux) an open unnamed file in
        // this folder; then once it has ended, the feeder is stopped too.
        // (Job control on: a background job of a script would start with SIGINT
        // ignored, and a signal ignored from the start stays so.)
        const std::string feed = "set -m\n{ printf 'текст\\n'; exec sleep 10; } | " + cliCommand() + " -o out.txt &\n";
        writeFile(dir_ / "stop.sh", feed + R"(pid=$!
for _ in $(seq 200); do
    ls -A | grep -q '^\.out\.txt\.sumpleks-' && break
    ls -l /proc/$pid/fd 2>/dev/null | grep -qF "$PWD/" && break
    sleep 0.05
done
kill -)" + signal + R"( $pid
for _ in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
pkill -P $$
)");
        EXPECT_EQ(std::system(("cd '" + dir_.string() + "' && bash stop.sh 2>/dev/null; rm stop.sh").c_str()), 0);
        EXPECT_EQ(readFile(dir_ / "out.txt"), "previous\n") << signal;
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename(), "out.txt") << signal << ": left behind";
        fs::remove(dir_ / "out.txt");
    }
}

// sumpleks-cli as a build system or a pipeline calls it: each case a bash
// script (cli runs it; in.txt holds "Привет") that prints what its reader
// gets: the files it wrote, the messages, the exit statuses.
struct ShellForm {
    const char* form;
    const char* script;
    const char* expected;
};

class ShellForms : public Cli, public testing::WithParamInterface<ShellForm> {};

TEST_P(ShellForms, NothingLostNoFileReplacedAStreamStreams) {
    SKIP_UNDER_WINE("POSIX shells' descriptors, pipes and files");
    writeFile(dir_ / "in.txt", "Привет\n");
    writeFile(dir_ / "forms.sh", "cli=" + cliCommand() + "\n" + GetParam().script + "\n");
    const Result r = shell("bash forms.sh 2>&1");
    EXPECT_EQ(r.out, GetParam().expected) << GetParam().form;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellForms,
    testing::Values(
        // -o naming the descriptor the shell opened writes through it, at its place.
        ShellForm{"-o /dev/stdout >>",
                  "printf 'old log\\n' > build.log\n$cli -o /dev/stdout in.txt >> build.log; echo $?\n"
                  "cat build.log",
                  "0\nold log\npriwet\n"},
        ShellForm{"-o /dev/stdout in a group",
                  "{ echo header; $cli -o /dev/stdout in.txt; echo footer; } > log.txt; cat log.txt",
                  "header\npriwet\nfooter\n"},
        ShellForm{"-o /dev/stderr", "{ echo e; $cli -o /dev/stderr in.txt; } 2> err.log; cat err.log", "e\npriwet\n"},
        ShellForm{"-o /dev/fd/3 3>>", "echo first > fd.log; $cli -o /dev/fd/3 in.txt 3>> fd.log; cat fd.log",
                  "first\npriwet\n"},
        ShellForm{"-o /proc/self/fd/1 >", "$cli -o /proc/self/fd/1 in.txt > out.txt; echo $?; cat out.txt",
                  "0\npriwet\n"},
        ShellForm{"-o /dev/fd/N not open", "$cli -o /dev/fd/7 in.txt; echo $?",
                  "sumpleks-cli: /dev/fd/7: Bad file descriptor\n1\n"},
        ShellForm{"-o a FIFO",
                  "mkfifo fifo; cat fifo > got & $cli -o fifo in.txt; echo $?; wait; cat got; ls -A | grep -c '^[.]'",
                  "0\npriwet\n0\n"},
        // A message that went into the output's own file stays there.
        ShellForm{"--strict > log 2>&1",
                  "printf 'a$b\\n' > w.txt; $cli --strict w.txt > build.log 2>&1; echo $?; cat build.log",
                  "1\nw.txt:1:2: error: '$' (U+0024) shows as '¤' on the machine\n"
                  "sumpleks-cli: 1 character the machine would not show as it is; nothing written (--strict)\n"},
        ShellForm{"--strict >> log 2>&1, all well",
                  "printf 'old\\n' > build.log; $cli --strict in.txt >> build.log 2>&1; echo $?; cat build.log",
                  "0\nold\npriwet\n"},
        ShellForm{"bad UTF-8 > log 2>&1",
                  "printf 'ok\\n\\xff bad\\n' > b.txt; $cli b.txt > build.log 2>&1; echo $?; cat build.log",
                  "1\nsumpleks-cli: b.txt: invalid UTF-8 at byte 3\n"},
        ShellForm{"bad UTF-8 >> log 2>&1",
                  "printf 'old\\n' > build.log; printf 'ok\\n\\xff\\n' > b.txt; $cli in.txt b.txt >> build.log 2>&1; "
                  "echo $?\n"
                  "cat build.log",
                  "1\nold\npriwet\nsumpleks-cli: b.txt: invalid UTF-8 at byte 3\n"},
        // With the messages elsewhere, a failure cuts the file back to where it was.
        ShellForm{"bad UTF-8 >> log",
                  "printf 'old\\n' > out.txt; printf '\\xff\\n' > b.txt\n"
                  "$cli in.txt b.txt >> out.txt 2> err.txt; echo $?; cat out.txt err.txt",
                  "1\nold\nsumpleks-cli: b.txt: invalid UTF-8 at byte 0\n"},
        // A pipe gets the output as it is made; a reader that quits ends the run, quietly.
        ShellForm{"| head -c 10",
                  "timeout 20 $cli -q --from windows-1251 --format bin /dev/zero | head -c 10 | od -An -tx1\n"
                  "echo \"${PIPESTATUS[@]}\"",
                  " 00 00 00 00 00 00 00 00 00 00\n141 0 0\n"},
        ShellForm{
            "| head -c 10, SIGPIPE ignored",
            "trap '' PIPE; timeout 20 $cli -q --format hex /dev/zero | head -c 10; status=(\"${PIPESTATUS[@]}\")\n"
            "echo; echo \"${status[0]}\"",
            "00 00 00 0\n141\n"},
        ShellForm{"a device that is full", "timeout 20 $cli -q --from windows-1251 /dev/zero -o /dev/full; echo $?",
                  "sumpleks-cli: cannot write /dev/full: No space left on device\n1\n"},
        // (once its first 4 KiB, which tell a UTF-16 text, are in)
        ShellForm{"each block of a pipe as it comes",
                  "SECONDS=0; { printf 'Да\\n%05000d\\n' 0; sleep 3; printf 'Нет\\n'; } | $cli | while IFS= read -r "
                  "line; do\n"
                  "    if [ $SECONDS -lt 2 ]; then echo \"${line:0:3} at once\"; else echo \"$line later\"; fi; done",
                  "da at once\n000 at once\nnet later\n"},
        // --strict holds a stream's output until the end, to write nothing on failure.
        ShellForm{"--strict | cat",
                  "printf 'a$b\\n' > w.txt; $cli --strict -q w.txt 2> /dev/null | wc -c; echo \"${PIPESTATUS[0]}\"",
                  "0\n1\n"},
        ShellForm{"--strict | cat, no room for what is held",
                  "for i in $(seq 40000); do echo 'Съешь же ещё этих мягких французских булок'; done > long.txt\n"
                  "TMPDIR=missing $cli --strict long.txt | wc -c; echo \"${PIPESTATUS[0]}\"",
                  "sumpleks-cli: cannot write a temporary file in missing: No such file or directory\n0\n1\n"},
        // Standard input already read in part, and files whose size is no promise.
        ShellForm{"stdin at an offset", "printf 'header\\nПривет\\n' > t.txt; { read -r h; $cli -; } < t.txt; echo $?",
                  "priwet\n0\n"},
        ShellForm{"a sysfs file",
                  "cat /sys/devices/system/cpu/online > expected\n"
                  "$cli /sys/devices/system/cpu/online | cmp - expected && echo same",
                  "same\n"}));

TEST_F(Cli, AReplacedFileKeepsItsOwnerAndGroup) {
    SKIP_UNDER_WINE("POSIX owners");
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    writeFile(dir_ / "in.txt", "да\n");
    writeFile(dir_ / "theirs.txt", "old\n");
    ASSERT_EQ(chown((dir_ / "theirs.txt").c_str(), 65534, 65534), 0);
    EXPECT_EQ(run("-o theirs.txt in.txt").status, 0);
    struct stat st {};
    ASSERT_EQ(stat((dir_ / "theirs.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(readFile(dir_ / "theirs.txt"), "da\n");
}

TEST_F(Cli, HelpAndVersion) {
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* format : {"text", "bin", "asm", "hex", "c"})
        EXPECT_NE(help.out.find(std::string("  ") + format + "  "), std::string::npos) << format;
    EXPECT_NE(help.out.find("DB 'priwet, mir!',0DH,0AH,0"), std::string::npos);
    const Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("sumpleks-cli ", 0), 0u);
    EXPECT_NE(version.out.find("\nrecoding kernel: "), std::string::npos) << version.out;
}

// SUMPLEKS_KERNEL picks a kernel to compare; a name that is not one is an
// error, not a quiet fall back to another kernel under its name.
TEST_F(Cli, TheKernelSetting) {
    struct Case {
        const char* value;
        int status;
        const char* said;  // in the version's kernel line, or in the error
    };
    for (const Case c : {Case{"scalar", 0, "recoding kernel: scalar"}, Case{"sse9", 2, "no such kernel"},
                         Case{"", 0, "recoding kernel: "}}) {
        setenv("SUMPLEKS_KERNEL", c.value, 1);
        const Result r = run("--version");
        unsetenv("SUMPLEKS_KERNEL");
        EXPECT_EQ(r.status, c.status) << c.value;
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.value << ": " << r.out << r.err;
    }
    // A recoding under the scalar kernel gives what the default one gives.
    setenv("SUMPLEKS_KERNEL", "scalar", 1);
    const Result scalar = run("-q --format hex", kFixture);
    unsetenv("SUMPLEKS_KERNEL");
    EXPECT_EQ(scalar.out, run("-q --format hex", kFixture).out);
}

}  // namespace
