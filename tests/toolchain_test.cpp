// What sumpleks-cli writes for assemblers and C compilers, read by the real
// tools: Debian's pasmo and z80asm assemble the asm output, the system's C
// compiler compiles the c output, and the bytes they make are those of the
// bin output with the same options.
#include <map>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "reference_convert.h"

namespace {

using namespace support;

// Both quotes, a backslash, semicolons, a tab, control codes, an empty line,
// Russian text and a line of 1,000 characters.
std::string fixture() {
    std::string text =
        "Привет, \"мир\"; it's\tok \\ 100%\n"
        "\n"
        "\x01\x07 звонок; конец\r\n";
    for (int i = 0; i < 1000; ++i) text += i % 10 == 9 ? " " : "Ж";
    return text + "\n{|}~` $@ 'ёЁ' \"\"\n";
}

class Toolchain : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        writeFile(dir_ / "in.txt", fixture());
    }
    // The bytes of --format bin with options.
    std::string bin(const std::string& options) {
        const Result r = run("-q --format bin " + options + " in.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // The bytes the machine gets for a text, without line ends.
    std::string machine(const std::string& text) {
        const Result r = run("-q --format bin --eol none", text);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

struct Assembler {
    const char* name;
    const char* command;  // in.asm to out.bin
};
const Assembler kAssemblers[] = {{"pasmo", "pasmo in.asm out.bin"}, {"z80asm", "z80asm -o out.bin in.asm"}};

TEST_F(Toolchain, AssemblersReadTheAsmFormatAsTheBinBytes) {
    for (const Assembler& assembler : kAssemblers)
        ASSERT_EQ(shell(std::string("command -v ") + assembler.name).status, 0)
            << assembler.name << " is not installed (./setup.sh test installs it)";
    const std::pair<const char*, const char*> cases[] = {
        {"--zero", ""}, {"--eol lf", ""}, {"--eol none --zero-each", "--label MSG"}, {"--eol cr", "--label L_"}};
    for (const auto& [options, labels] : cases) {
        const std::string expected = bin(options);
        for (const char* quote : {"\\'", "'\"'"}) {
            for (const char* directive : {"DB", "db", "DEFB", "defb", "DEFM", "defm"}) {
                const std::string args = std::string("-q --format asm ") + options + " " + labels + " --quote " +
                                         quote + " --directive " + directive + " -o in.asm in.txt";
                ASSERT_EQ(run(args).status, 0) << args;
                for (const Assembler& assembler : kAssemblers) {
                    fs::remove(dir_ / "out.bin");
                    const Result r = shell(assembler.command);
                    EXPECT_EQ(r.status, 0) << assembler.name << " on " << args << ":\n" << r.out << r.err;
                    EXPECT_EQ(readFile(dir_ / "out.bin"), expected) << assembler.name << " on " << args;
                }
            }
        }
    }
}

TEST_F(Toolchain, ACCompilerReadsTheCFormatAsTheBinBytes) {
    writeFile(dir_ / "print.c",
              "#include <stdio.h>\n"
              "static const char text[] =\n"
              "#include \"text.inc\"\n"
              ";\n"
              "int main(void) { return fwrite(text, 1, sizeof text - 1, stdout) != sizeof text - 1; }\n");
    for (const char* options : {"--zero", "--eol lf", "--eol none --zero-each", "--eol cr"}) {
        ASSERT_EQ(run(std::string("-q --format c -o text.inc ") + options + " in.txt").status, 0);
        const Result compiled = shell("cc -std=c99 -pedantic-errors -Wall -Werror -o print print.c");
        ASSERT_EQ(compiled.status, 0) << options << ":\n" << compiled.err;
        const Result printed = shell("./print");
        EXPECT_EQ(printed.status, 0);
        EXPECT_EQ(printed.out, bin(options)) << options;
    }
}

TEST_F(Toolchain, AnAssemblerSourceRecodedInPlaceAssemblesToTheRecodedStrings) {
    const std::string source =
        "; Сообщения: комментарий по-русски, 'кавычки' и \"тоже\"\r\n"
        "        ORG 0\r\n"
        "MSG1:   DB 'Привет, мир!',0DH,0AH,0 ; строка\r\n"
        "MSG2:   DEFB \"Don't \"\"panic\"\"; {скобки} / слэш\",0\r\n"
        "MSG3:  defm 'ъЁ', \"'\", \"\t\"\r\n"
        "        LD A,'Я'        ; буква\r\n"
        "        CP 'ж'\r\n"
        "        EX AF,AF'\r\n"
        "        LD A,\"'\" ; кавычка\r\n";
    const std::string expected =
        "; Сообщения: комментарий по-русски, 'кавычки' и \"тоже\"\r\n"
        "        ORG 0\r\n"
        "MSG1:   DB 'priwet, mir!',0DH,0AH,0 ; строка\r\n"
        "MSG2:   DEFB \"DON'T \",22H,\"PANIC\",22H,\"; {skobki} / sl|{\",0\r\n"
        "MSG3:  defm 'xe', \"'\", \"\t\"\r\n"
        "        LD A,'q'        ; буква\r\n"
        "        CP 'v'\r\n"
        "        EX AF,AF'\r\n"
        "        LD A,\"'\" ; кавычка\r\n";
    writeFile(dir_ / "prog.asm", source);
    const Result r = run("--source asm -o in.asm prog.asm");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir_ / "in.asm"), expected);
    // The '{' inside the string is reported where it stands.
    EXPECT_NE(r.err.find("prog.asm:4:32: warning: '{' (U+007B) shows as 'Ш' on the machine"), std::string::npos)
        << r.err;
    const std::string bytes = machine("Привет, мир!") + "\r\n" + std::string(1, '\0') +
                              machine("Don't \"panic\"; {скобки} / слэш") + std::string(1, '\0') + machine("ъЁ'\t") +
                              "\x3E" + machine("Я") + "\xFE" + machine("ж") + "\x08\x3E'";
    for (const Assembler& assembler : kAssemblers) {
        fs::remove(dir_ / "out.bin");
        const Result a = shell(assembler.command);
        EXPECT_EQ(a.status, 0) << assembler.name << ":\n" << a.out << a.err;
        EXPECT_EQ(readFile(dir_ / "out.bin"), bytes) << assembler.name;
    }
}

TEST_F(Toolchain, ACSourceRecodedInPlaceCompilesToTheRecodedStrings) {
    const std::string source =
        "#include <stdio.h>\n"
        "/* Комментарий: \"не строка\", 'и не знак' */\n"
        "#define NAME \"имя.txt\" // строка макроса: тоже текст\n"
        "static const char text[] = \"Привет, \\\"мир\\\"!\\r\\n\" /* и тут */ \"\\x41Б\\u0416\" u8\"{}\\\n"
        "ёж\";\n"
        "static const char one = 'Ж', quote = '\\'';\n"
        "int main(void) {\n"
        "    fwrite(text, 1, sizeof text - 1, stdout); // вывод\n"
        "    putchar(one); putchar(quote); fputs(NAME, stdout);\n"
        "    return 0;\n"
        "}\n";
    writeFile(dir_ / "prog.c", source);
    const Result r = run("--source c -q -o out.c prog.c");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = readFile(dir_ / "out.c");
    // Everything but the literals of the code is as it was.
    for (const char* kept : {"/* Комментарий: \"не строка\", 'и не знак' */\n", "#define NAME \"imq.TXT\" // строка",
                             "/* и тут */", "// вывод\n"})
        EXPECT_NE(out.find(kept), std::string::npos) << kept << " in:\n" << out;
    const Result compiled = shell("cc -std=c11 -pedantic-errors -Wall -Werror -o print out.c");  // (u8"": C11)
    ASSERT_EQ(compiled.status, 0) << compiled.err << out;
    const Result printed = shell("./print");
    EXPECT_EQ(printed.out,
              machine("Привет, \"мир\"!") + "\r\nA" + machine("БЖ{}ёж") + machine("Ж") + "'" + machine("имя.txt"));
}

// Each assembler's own dialect, before and after --source asm --asm NAME: the
// bytes it makes of the recoded source are those it made of the original, with
// each Russian letter's encoded bytes (two in UTF-8, one in Windows-1251)
// replaced by the letter's one byte for the machine. Nothing else may differ:
// escapes, escaped and doubled quotes, ASCII literals, text already in the
// machine's codes, strings of .asciz, which must not be split, comments with
// quotes in them, GNU as's 'a constants, and the files and messages of the PC
// (INCLUDE and INCBIN of files with Russian names, which must still be found).
struct Dialect {
    const char* name;
    const char* assemble;  // in.asm to out.bin
    // The fixture; constants holding one Russian letter only where a letter is one byte.
    std::string (*fixture)(bool oneByteLetters);
};

const Dialect kDialects[] = {
    {"pasmo", "pasmo in.asm out.bin",
     [](bool oneByte) {
         return std::string(
                    "; Сообщения: комментарий по-русски, 'кавычки' и \"тоже\"\n"
                    "        ORG 0\n"
                    "MSG1:   DB \"НАЖМИ \\\"ДА\\\" ИЛИ \\\\НЕТ\\\\\",0DH,0AH,0\n"
                    "MSG2:   DB \"СТРОКА\\nДВА\\101\\x42\\7\",0 ; escapes\n"
                    "MSG3:   DB 'КАВЫЧКА''S C:\\DOS\\',0\n"
                    "MSG4:   DEFM \"ТАБ\tЛИЦА\"\r\n"
                    "MSG5:   DB \"%d %s\\n\", 'a', \".config\", 0\n"
                    "MSG6:   DB \"\\x80morozow\", 0\n"
                    "MSG7:   DB 'ГОТОВО$'\n"
                    "        LD B,'a'\n"
                    // Files and messages of the PC, text typed in the machine's codes, quotes in comments.
                    "        INCLUDE \"текст.inc\" ; файл 'с кавычкой'\n"
                    "        INCBIN 'данные.bin'\n"
                    "        .WARNING Сборка: don't \"Ж\"\n"
                    "MSG8:   DB 'nachalo wypolneniq',0 ; it's \"Ж\"\n") +
                (oneByte ? "        LD A,'Я'\n        LD C,\"Ж\"\n" : "");
     }},
    {"z80asm", "z80asm -o out.bin in.asm",
     [](bool oneByte) {
         return std::string(
                    "; Сообщения\n"
                    "MSG1:   DB \"НАЖМИ \\\"ДА\\\" ИЛИ \\\\НЕТ\\\\\",0DH,0AH,0\n"
                    "MSG2:   DB 'СТРОКА\\nДВА\\101\\7',0\n"
                    "MSG3:   DEFM \"ПУТЬ C:\\\\DOS\\\\ФАЙЛ\",0\n"
                    "MSG4:   DEFB \"ТАБ\tЛИЦА\"\r\n"
                    "MSG5:   DB \"%d %s\\n\", 'a', 0\n"
                    "MSG7:   DB 'ГОТОВО$'\n"
                    "        LD B,'a'\n"
                    "        include %текст.inc% ; it's\n"
                    "        incbin \"данные.bin\"\n"
                    "MSG8:   DB 'nachalo',0 ; don't \"Ж\"\n") +
                (oneByte ? "        LD A,'Я'\n" : "") +
                // Nothing after END is read: a quote left open there is no error.
                "        end\nit's 'Ж\n";
     }},
    {"gas", "z80-unknown-coff-as -o out.o in.asm && z80-unknown-coff-objcopy -O binary -j .text out.o out.bin",
     [](bool oneByte) {
         return std::string(
                    "; Сообщения\n"
                    "msg1:   .ascii \"НАЖМИ ДА ИЛИ \\\\НЕТ\\\\\\r\\n\"\n"
                    "msg2:   .ascii \"СТРОКА\\nДВА\\101\\x42\"\n"
                    "msg3:   .asciz \"ТАБ\tЛИЦА\", \"ЕЩЁ\"\n"
                    "msg4:   .string \"ПРИВЕТ\"\r\n"
                    "msg5:   db \"ДА\\НЕТ\",0DH,0\n"
                    "msg6:   .ascii \"%d %s\\n\"\n"
                    "        .byte 'a', 0\n"
                    "        ld b,'a'\n"
                    "/* Комментарий: don't 'Ж' */ msg7: .ascii \"Ж\" /* it's \"Ж\" */\n"
                    "# it's a \"comment\" 'Ж'\n"
                    "   # so's this\n"
                    "        /* по строкам: 'Ж\n"
                    "           и дальше' */\n"
                    "        .include \"текст.inc\"\n"
                    "        .incbin \"данные.bin\"\n"
                    "        .print \"Сборка: it's\"\n"
                    "        .warning \"Внимание\"\n"
                    "        .title \"Заголовок\"\n"
                    "        .byte 'a, 'b, ';, 'c\n"
                    "msg8:   .ascii \"nachalo wypolneniq\"\n"
                    // Directives without their dot; a string continued on the next line.
                    "include \"текст.inc\"\n"
                    "        INCBIN \"данные.bin\"\n"
                    "msg9:   .ascii \"ПРИВЕТ\\\nМИР\"\n") +
                (oneByte ? "        ld a,'Я'\n        .byte 'Ж, 'ж\n" : "");
     }},
};

TEST_F(Toolchain, EachAssemblersDialectAssemblesToTheSameBytesWithTheLettersRecoded) {
    // Every Russian letter and the machine's byte for it.
    const std::string letters = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";
    const std::string codes = machine(letters);
    for (const Dialect& dialect : kDialects) {
        ASSERT_EQ(shell(std::string("command -v ") +
                        std::string(dialect.assemble).substr(0, std::string(dialect.assemble).find(' ')))
                      .status,
                  0)
            << dialect.name << " is not installed (./setup.sh test installs it)";
        for (const bool utf8 : {true, false}) {
            const std::string text = dialect.fixture(!utf8);
            const std::string source = utf8 ? text : convert("UTF-8", "CP1251", text);
            const std::string encoding = utf8 ? "utf-8" : "windows-1251";
            const std::string what = std::string(dialect.name) + " in " + encoding;
            writeFile(dir_ / "in.asm", source);
            // The files the source reads, named in its encoding: they must still be found.
            writeFile(dir_ / (utf8 ? "текст.inc" : convert("UTF-8", "CP1251", "текст.inc")),
                      dialect.name == std::string("gas") ? "        .byte 7\n" : "        DB 7\n");
            writeFile(dir_ / (utf8 ? "данные.bin" : convert("UTF-8", "CP1251", "данные.bin")), "AB");
            fs::remove(dir_ / "out.bin");
            const Result before = shell(dialect.assemble);
            ASSERT_EQ(before.status, 0) << what << ", the original:\n" << before.out << before.err;
            // The letters' encoded bytes, each replaced by the machine's byte.
            std::map<std::string, char> byLetter;
            std::size_t k = 0;
            for (std::size_t i = 0; i < letters.size(); i += 2, ++k)
                byLetter[utf8 ? letters.substr(i, 2) : convert("UTF-8", "CP1251", letters.substr(i, 2))] = codes[k];
            const std::string original = readFile(dir_ / "out.bin");
            std::string expected;
            for (std::size_t i = 0; i < original.size();) {
                const std::size_t n = utf8 ? 2 : 1;
                const auto letter = byLetter.find(original.substr(i, n));
                if (letter != byLetter.end()) {
                    expected += letter->second;
                    i += n;
                } else {
                    expected += original[i++];
                }
            }

            const Result recoded = run("-q --source asm --asm " + std::string(dialect.name) + " --from " + encoding +
                                       " -o out.asm in.asm");
            ASSERT_EQ(recoded.status, 0) << what << ":\n" << recoded.err;
            fs::rename(dir_ / "out.asm", dir_ / "in.asm");
            fs::remove(dir_ / "out.bin");
            const Result after = shell(dialect.assemble);
            ASSERT_EQ(after.status, 0) << what << ", recoded:\n" << after.out << after.err << readFile(dir_ / "in.asm");
            EXPECT_EQ(readFile(dir_ / "out.bin"), expected) << what << ", recoded:\n" << readFile(dir_ / "in.asm");

            // The recoded source has nothing left to recode, though its comments, file names and
            // messages are still Russian: a second run gives it back byte for byte, and says nothing.
            const Result again =
                run("--source asm --asm " + std::string(dialect.name) + " --from " + encoding + " in.asm");
            EXPECT_EQ(again.status, 0) << what << ", once more:\n" << again.err;
            EXPECT_EQ(again.out, readFile(dir_ / "in.asm")) << what << ", once more";
            EXPECT_EQ(again.err, "") << what << ", once more";
        }
    }
}

// A C source for the Z80, compiled by Debian's sdcc before and after: what the
// preprocessor skips (#if 0) and the comments of its inline assembler hold
// apostrophes that open nothing, and its string reaches the machine recoded.
TEST_F(Toolchain, SdccCompilesACSourceWithItsAssemblerAndSkippedText) {
    ASSERT_EQ(shell("command -v sdcc").status, 0) << "sdcc is not installed (./setup.sh test installs it)";
    const std::string source =
        "#if 0\n"
        "It's the old version: don't build it.\n"
        "#endif\n"
        "const char msg[] = \"ПРИВЕТ\";\n"
        "void beep(void) __naked {\n"
        "    __asm\n"
        "        ld a, #7    ; it's the bell\n"
        "        ret\n"
        "    __endasm;\n"
        "}\n";
    writeFile(dir_ / "prog.c", source);
    const Result before = shell("sdcc -mz80 -c prog.c");
    ASSERT_EQ(before.status, 0) << before.err;
    const Result r = run("--source c -q -o out.c prog.c");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = source;
    expected.replace(expected.find("ПРИВЕТ"), std::string("ПРИВЕТ").size(), machine("ПРИВЕТ"));
    EXPECT_EQ(readFile(dir_ / "out.c"), expected);
    const Result after = shell("sdcc -mz80 -c out.c");
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_NE(readFile(dir_ / "out.asm").find(".ascii \"" + machine("ПРИВЕТ") + "\""), std::string::npos);
}

// A C++ source with format strings, #define, raw strings and character
// constants, compiled with -Wformat -Werror before and after and run: the
// format conversions still work, the texts come out in the machine's bytes.
TEST_F(Toolchain, ACxxSourceKeepsItsFormatsAndRawStrings) {
    const std::string source =
        "#include <cstdio>\n"
        "#define TITLE \"ИГРА\"\n"
        "#pragma message(\"Сборка\") // left as it is\n"
        "#if 0\n"
        "#error Не собирать: 'это' \"не\" строки\n"
        "#endif\n"
        "int main() {\n"
        "    std::printf(\"%s\\n\", TITLE);\n"
        "    std::printf(\"Счёт: %d, %-5s|%02X %ld %%\\n\", 42, \"ok\", 10, 7L);\n"
        "    std::printf(\"%d\\n\", 'a');\n"
        "    std::fputs(R\"(Привет \"мир\")\", stdout);\n"
        "    std::fputs(R\"x(Раз)\" два)x\", stdout);\n"
        "    std::fputs(u8R\"x(Конец)ь\" и\nвсё)x\", stdout);\n"
        "    std::fputs(\"\\x41Б.config\\n\", stdout);\n"
        "    return 0;\n"
        "}\n";
    writeFile(dir_ / "prog.cpp", source);
    const std::string flags = "c++ -std=c++17 -Wall -Wformat -Werror -Wno-error=cpp -o prog";
    const Result original = shell(flags + " prog.cpp");
    ASSERT_EQ(original.status, 0) << original.err;
    const Result r = run("--source c -q -o out.cpp prog.cpp");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = readFile(dir_ / "out.cpp");
    for (const char* kept :
         {"#pragma message(\"Сборка\")", "#error Не собирать: 'это' \"не\" строки", "\"%d\\n\", 'a'"})
        EXPECT_NE(out.find(kept), std::string::npos) << kept << " in:\n" << out;
    const Result compiled = shell(flags + " out.cpp");
    ASSERT_EQ(compiled.status, 0) << compiled.err << out;
    const Result printed = shell("./prog");
    EXPECT_EQ(printed.out, machine("ИГРА") + "\n" + machine("Счёт: ") + "42, ok   |0A 7 %\n97\n" +
                               machine("Привет \"мир\"") + machine("Раз)\" два") + machine("Конец)ь\" и") + "\n" +
                               machine("всё") + "A" + machine("Б.config") + "\n")
        << out;
}

}  // namespace
