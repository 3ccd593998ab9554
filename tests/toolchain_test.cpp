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

}  // namespace
