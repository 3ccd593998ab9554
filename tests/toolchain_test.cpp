// What sumpleks-cli writes for assemblers and C compilers, read by the real
// tools: Debian's pasmo and z80asm assemble the asm output, the system's C
// compiler compiles the c output, and the bytes they make are those of the
// bin output with the same options.
#include <string>
#include <vector>

#include "cli_runner.h"

namespace {

using namespace support;

// Both quotes, a backslash, semicolons, a tab, control codes, an empty line,
// Russian text and a line of 1,000 characters.
std::string fixture() {
    std::string text = "Привет, \"мир\"; it's\tok \\ 100%\n"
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
                const std::string args = std::string("-q --format asm ") + options + " " + labels + " --quote " + quote +
                                         " --directive " + directive + " -o in.asm in.txt";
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
        "MSG2:   DEFB \"Don't \"\"panic\"\"; {скобки} \\ слэш\",0\r\n"
        "MSG3:  defm 'ъЁ', '''', \"\t\"\r\n"
        "        LD A,'Я'        ; буква\r\n"
        "        CP 'ж'\r\n"
        "        EX AF,AF'\r\n"
        "        LD A,'''' ; кавычка\r\n";
    const std::string expected =
        "; Сообщения: комментарий по-русски, 'кавычки' и \"тоже\"\r\n"
        "        ORG 0\r\n"
        "MSG1:   DB 'priwet, mir!',0DH,0AH,0 ; строка\r\n"
        "MSG2:   DEFB \"DON'T \",22H,\"PANIC\",22H,\"; {skobki} \",5CH,\" sl|{\",0\r\n"
        "MSG3:  defm 'xe', 27H, 09H\r\n"
        "        LD A,'q'        ; буква\r\n"
        "        CP 'v'\r\n"
        "        EX AF,AF'\r\n"
        "        LD A,27H ; кавычка\r\n";
    writeFile(dir_ / "prog.asm", source);
    const Result r = run("--source asm -o in.asm prog.asm");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir_ / "in.asm"), expected);
    // The '{' inside the string is reported where it stands.
    EXPECT_NE(r.err.find("prog.asm:4:32: warning: '{' (U+007B) shows as 'Ш' on the machine"), std::string::npos)
        << r.err;
    const std::string bytes = machine("Привет, мир!") + "\r\n" + std::string(1, '\0') +
                              machine("Don't \"panic\"; {скобки} \\ слэш") + std::string(1, '\0') +
                              machine("ъЁ'\t") + "\x3E" + machine("Я") + "\xFE" +
                              machine("ж") + "\x08\x3E'";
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
        "#define NAME \"имя.txt\" // строка препроцессора остаётся\n"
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
    for (const char* kept : {"/* Комментарий: \"не строка\", 'и не знак' */\n", "#define NAME \"имя.txt\" // строка",
                             "/* и тут */", "// вывод\n"})
        EXPECT_NE(out.find(kept), std::string::npos) << kept << " in:\n" << out;
    const Result compiled = shell("cc -std=c11 -pedantic-errors -Wall -Werror -o print out.c");  // (u8"": C11)
    ASSERT_EQ(compiled.status, 0) << compiled.err << out;
    const Result printed = shell("./print");
    EXPECT_EQ(printed.out, machine("Привет, \"мир\"!") + "\r\nA" + machine("БЖ{}ёж") +
                               machine("Ж") + "'имя.txt");
}

}  // namespace
