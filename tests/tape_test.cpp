// Tape files of the Радио-86РК family: the checksums worked by hand, each
// machine's layout, the reader's leniency and its errors, the program tape run
// on a Z80 (libz80ex) with the monitor's routines caught, and every file
// sumpleks-cli writes played by castool and read back by --decode.
#include <gtest/gtest.h>
#include <z80ex/z80ex.h>

#include <array>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "tape/tape.h"
#include "utf8.h"
#include "window/window.h"

using namespace sumpleks;

namespace {
std::string english(const Message& m) { return format(m, Lang::English); }
}  // namespace
using Bytes = std::vector<std::uint8_t>;

namespace {

TEST(Checksum, WorkedByHand) {
    struct Case {
        ChecksumKind kind;
        const char* what;
        Bytes data;
        std::uint16_t sum;
    };
    Bytes rkLongest(0x7600, 0x01);    // 0000h..75FFh, the Радио-86РК's free memory
    Bytes ut88Longest(0xE000, 0xFF);  // 0000h..DFFFh
    Bytes mikroshaLongest(0x7600);
    for (std::size_t i = 0; i < mikroshaLongest.size(); ++i) mikroshaLongest[i] = static_cast<std::uint8_t>(i);
    mikroshaLongest.back() = 0x33;
    const Case cases[] = {
        // RK: each byte but the last into lo and, with lo's carry, into hi; the last into lo alone.
        {ChecksumKind::Rk, "one byte: lo only", {0x41}, 0x0041},
        {ChecksumKind::Rk, "two bytes", {0x01, 0x02}, 0x0103},  // lo 1, hi 1; lo 1+2
        {ChecksumKind::Rk,
         "a carry into hi",
         {0x80, 0x80, 0x05},
         0x0105},  // lo 80 hi 80; lo 00 c1 hi 80+80+1=01; lo 05
        {ChecksumKind::Rk,
         "the last byte's carry is lost",
         {0x01, 0xFF},
         0x0100},  // lo 1 hi 1; lo 1+FF = 00, carry dropped
        {ChecksumKind::Rk, "no carry, full lo", {0xFF, 0x02}, 0xFF01},
        // 7600h bytes of 01h: 257 x 75FFh = 7674FFh, so 74FFh; the last 01h into lo: 00h, no carry.
        {ChecksumKind::Rk, "the longest block", rkLongest, 0x7400},
        {ChecksumKind::Sum16, "one byte", {0x41}, 0x0041},
        {ChecksumKind::Sum16, "a carry", {0xFF, 0xFF}, 0x01FE},
        {ChecksumKind::Sum16, "the last byte carries", {0x01, 0xFF}, 0x0100},
        {ChecksumKind::Sum16, "the longest block", ut88Longest, 0x2000},  // E000h x FFh = DF2000h
        {ChecksumKind::XorPair, "one byte", {0x41}, 0x0041},
        {ChecksumKind::XorPair, "even and odd offsets", {0x01, 0x02, 0x04}, 0x0205},
        {ChecksumKind::XorPair, "equal bytes", {0xFF, 0xFF, 0xFF}, 0xFF00},
        // Offsets 0..75FFh hold their low byte: every value comes 76h times and cancels, but for the
        // last (odd offset, FFh) made 33h: FFh ^ 33h = CCh in the high byte.
        {ChecksumKind::XorPair, "the longest block", mikroshaLongest, 0xCC00},
    };
    for (const Case& c : cases) EXPECT_EQ(tape::checksum(c.kind, c.data), c.sum) << c.what;
}

TEST(Tape, EachMachinesLayout) {
    // The block 41h 42h at 1234h; the RK checksum of it is 4183h, Sum16 0083h, the XOR pair 4241h.
    const std::pair<Machine, Bytes> cases[] = {
        {Machine::Rk86, {0x12, 0x34, 0x12, 0x35, 0x41, 0x42, 0x00, 0x00, 0xE6, 0x41, 0x83}},
        {Machine::Apogee, {0x12, 0x34, 0x12, 0x35, 0x41, 0x42, 0x00, 0x00, 0xE6, 0x41, 0x83}},
        {Machine::Micro80, {0x12, 0x34, 0x12, 0x35, 0x41, 0x42, 0x00, 0x00, 0xE6, 0x41, 0x83}},
        {Machine::Ut88, {0x12, 0x34, 0x12, 0x35, 0x41, 0x42, 0x00, 0x00, 0xE6, 0x00, 0x83}},
        {Machine::Partner, {0x12, 0x34, 0x12, 0x35, 0x41, 0x42, 0x00, 0xE6, 0x41, 0x83}},
        {Machine::Mikrosha, {0x12, 0x34, 0x12, 0x35, 0x41, 0x42, 0x42, 0x41}},
        {Machine::Specialist, {0x34, 0x12, 0x35, 0x12, 0x41, 0x42, 0x83, 0x41}},
    };
    for (const auto& [machine, file] : cases) {
        const MachineInfo& m = machineInfo(machine);
        EXPECT_EQ(tape::write(m, 0x1234, Bytes{0x41, 0x42}), file) << m.name;
        const tape::Block b = tape::read(m, file);
        EXPECT_EQ(english(b.error), "") << m.name;
        EXPECT_EQ(b.start, 0x1234) << m.name;
        EXPECT_EQ(b.size, 2u) << m.name;
        EXPECT_EQ(b.offset, 4u) << m.name;
    }
}

TEST(Tape, ReadsLenientlyAndNamesWhatIsWrong) {
    const MachineInfo& rk = machineInfo(Machine::Rk86);
    const Bytes sound = {0x00, 0x10, 0x00, 0x11, 0x41, 0x42, 0x00, 0x00, 0xE6, 0x41, 0x83};
    // Real files hold 0 to 3 zeros before the E6h; the monitor searches for it.
    for (const int zeros : {0, 1, 3}) {
        Bytes file = {0x00, 0x10, 0x00, 0x11, 0x41, 0x42};
        file.insert(file.end(), static_cast<std::size_t>(zeros), 0);
        file.insert(file.end(), {0xE6, 0x41, 0x83});
        EXPECT_EQ(english(tape::read(rk, file).error), "") << zeros;
    }
    // A leading sync byte, as .gam files keep it.
    Bytes gam = sound;
    gam.insert(gam.begin(), 0xE6);
    const tape::Block g = tape::read(rk, gam);
    EXPECT_EQ(english(g.error), "");
    EXPECT_TRUE(g.leadingSync);
    EXPECT_EQ(g.offset, 5u);
    EXPECT_FALSE(tape::read(rk, sound).leadingSync);
    // A block that starts at E6xxh is no leading sync byte.
    const Bytes high = tape::write(rk, 0xE612, Bytes{0x55});
    const tape::Block h = tape::read(rk, high);
    EXPECT_EQ(english(h.error), "");
    EXPECT_EQ(h.start, 0xE612);
    // A wrong checksum gives both sums.
    Bytes wrong = sound;
    wrong.back() = 0x84;
    const tape::Block w = tape::read(rk, wrong);
    EXPECT_TRUE(w.checksumWrong);
    EXPECT_EQ(english(w.error), "checksum 4184h in the file, 4183h computed from its data");
    // Cut short anywhere: each says what is missing.
    const std::pair<std::size_t, const char*> cuts[] = {
        {0, "empty: no start and end addresses"},
        {3, "cut short in its start and end addresses"},
        {5, "cut short: its addresses 0010h..0011h promise 2 bytes of data, it holds 1"},
        {6, "cut short after its data: no E6h and checksum"},
        {8, "cut short after its data: no E6h and checksum"},
        {9, "cut short after its data: no checksum"},
        {10, "cut short after its data: no checksum"},
    };
    for (const auto& [size, error] : cuts)
        EXPECT_EQ(english(tape::read(rk, std::span(sound).first(size)).error), error) << size;
    EXPECT_EQ(english(tape::read(rk, Bytes{0x10, 0x00, 0x0F, 0xFF, 0x00}).error),
              "its end address 0FFFh is below its start address 1000h: not a Радио-86РК tape file");
    // Many real ЮТ-88 files (and the Микро-80's monitor) have no trailer: a file that ends with its
    // data is sound but unchecked there; elsewhere it is cut short.
    const Bytes bare = {0x00, 0x10, 0x00, 0x11, 0x41, 0x42};
    for (const Machine machine : {Machine::Ut88, Machine::Micro80}) {
        const tape::Block b = tape::read(machineInfo(machine), bare);
        EXPECT_EQ(english(b.error), "") << machineInfo(machine).name;
        EXPECT_TRUE(b.unchecked) << machineInfo(machine).name;
    }
    EXPECT_FALSE(tape::read(rk, sound).unchecked);
    EXPECT_EQ(english(tape::read(machineInfo(Machine::Ut88), std::span(bare).first(5)).error),
              "cut short: its addresses 0010h..0011h promise 2 bytes of data, it holds 1");
    EXPECT_EQ(english(tape::read(machineInfo(Machine::Ut88), Bytes{0x00, 0x10, 0x00, 0x11, 0x41, 0x42, 0x00}).error),
              "cut short after its data: no E6h and checksum");
    // The Микроша's checksum follows the data straight: no E6h is looked for.
    const MachineInfo& mikrosha = machineInfo(Machine::Mikrosha);
    EXPECT_EQ(english(tape::read(mikrosha, Bytes{0x00, 0x10, 0x00, 0x10, 0x41, 0x00}).error),
              "cut short after its data: no checksum");
}

// What the windows save: the program tape of their text, or the message that it does not fit.
TEST(Tape, TheWindowsProgramOrWhyNot) {
    const MachineInfo& partner = machineInfo(Machine::Partner);
    const window::ProgramTape fits = window::programTape(u"da", Machine::Partner);
    EXPECT_TRUE(fits.problem.empty());
    const tape::Block b = tape::read(partner, fits.file);
    EXPECT_EQ(b.start, 0x0100);
    EXPECT_EQ(b.size, tape::kProgramSize + 2 + 4);  // the code, CR LF, "da" CR LF
    // 75FFh - 0100h + 1 - 27 - 2 = 29923 bytes of room; 29999 characters and CR LF do not fit.
    const window::ProgramTape tooLong = window::programTape(std::u16string(29999, u'x'), Machine::Partner);
    EXPECT_TRUE(tooLong.file.empty());
    // Said as sumpleks-cli says it, in Russian.
    EXPECT_EQ(window::russian(tooLong.problem),
              u"В тексте 30001 байт; программа по адресу 0100h на «Партнёр 01.01» вмещает не больше 29923 "
              u"(байт программы: 29, свободная память до 75FFh)");
    EXPECT_EQ(format(tooLong.problem, Lang::English),
              "the text is 30001 bytes; a program at 0100h on the Партнёр 01.01 holds 29923 at most "
              "(29 bytes of program, free memory up to 75FFh)");
    // The save dialog's types: the preview's machine first, each with its own extension.
    // Each machine's tape file, then its recording.
    std::vector<Machine> order;
    const std::vector<window::SaveType> types = window::saveTypes(Machine::Ut88);
    for (std::size_t i = 0; i < types.size(); i += 2) {
        EXPECT_EQ(types[i].machine, types[i + 1].machine);
        EXPECT_FALSE(types[i].recording);
        EXPECT_TRUE(types[i + 1].recording);
        EXPECT_EQ(types[i + 1].pattern, u"*.wav");
        order.push_back(types[i].machine);
    }
    EXPECT_EQ(order, (std::vector<Machine>{Machine::Ut88, Machine::Rk86, Machine::Mikrosha, Machine::Micro80,
                                           Machine::Apogee, Machine::Partner, Machine::Specialist}));
    EXPECT_EQ(types[1].label, u"ЮТ-88, запись (*.wav)");
    const window::SaveType mikrosha = window::saveTypes(Machine::Mikrosha).front();
    EXPECT_EQ(mikrosha.label, u"Микроша (*" + utf16FromUtf8(machineInfo(Machine::Mikrosha).extension) + u")");
    EXPECT_EQ(mikrosha.pattern, u"*" + mikrosha.extension);
}

// A block must load into free memory: each machine's free memory takes a
// block up to its last byte, and one byte more reaches what lies above; the
// screen's memory is allowed, with a note.
TEST(Tape, LoadingSafety) {
    for (const MachineInfo& m : machines()) {
        SCOPED_TRACE(std::string(m.name));
        EXPECT_EQ(english(tape::loadCheck(m, 0, m.ramTop + 1u).error), "");
        EXPECT_NE(english(tape::loadCheck(m, 0, m.ramTop + 2u).error), "");
        EXPECT_NE(english(tape::loadCheck(m, 0xF800, 1).error), "");  // every monitor's ROM or its table is there
    }
    struct Case {
        Machine machine;
        std::uint16_t start;
        std::size_t size;
        const char* error;  // the start of the error, or "" for none
        const char* note;
    };
    const Case cases[] = {
        {Machine::Rk86, 0xF800, 16,
         "the block F800h-F80Fh reaches the monitor's ROM at F800h-FFFFh on the Радио-86РК; a block may load into "
         "0000h-75FFh",
         ""},
        {Machine::Rk86, 0x7600, 16,
         "the block 7600h-760Fh reaches the monitor's variables and stack (in use while it loads) at 7600h-76CFh", ""},
        {Machine::Rk86, 0x0000, 37000, "the block 0000h-9087h reaches the monitor's variables", ""},
        {Machine::Rk86, 0x76D0, 100, "", "the block 76D0h-7733h covers the screen's memory at 76D0h-7FFFh"},
        {Machine::Specialist, 0x9000, 10, "", "the block 9000h-9009h covers the screen's memory at 9000h-BFFFh"},
        {Machine::Apogee, 0xEC00, 4, "the block EC00h-EC03h reaches the machine's ports at EC00h-EFFFh", ""},
        {Machine::Ut88, 0x3000, 0x8000, "", ""},
    };
    for (const Case& c : cases) {
        const tape::LoadCheck check = tape::loadCheck(machineInfo(c.machine), c.start, c.size);
        EXPECT_EQ(english(check.error).rfind(c.error, 0), 0u) << english(check.error);
        EXPECT_EQ(english(check.error).empty(), std::string(c.error).empty()) << english(check.error);
        EXPECT_EQ(english(check.note).rfind(c.note, 0), 0u) << english(check.note);
        EXPECT_EQ(english(check.note).empty(), std::string(c.note).empty()) << english(check.note);
    }
}

// --- The program tape on a Z80 -------------------------------------------------

// A 64 KiB machine whose monitor is two caught addresses: the character output
// (what C holds is printed, and the routine returns) and the way back to the prompt.
struct Z80Run {
    std::array<std::uint8_t, 0x10000> memory{};
    std::string printed;
    bool returned = false;

    static Z80EX_BYTE read(Z80EX_CONTEXT*, Z80EX_WORD addr, int, void* self) {
        return static_cast<Z80Run*>(self)->memory[addr];
    }
    static void write(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* self) {
        static_cast<Z80Run*>(self)->memory[addr] = value;
    }
    static Z80EX_BYTE port(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
    static void portWrite(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
    static Z80EX_BYTE interrupt(Z80EX_CONTEXT*, void*) { return 0xFF; }

    void run(const MachineInfo& m, std::uint16_t start, const Bytes& block, std::uint16_t stack) {
        std::copy(block.begin(), block.end(), memory.begin() + start);
        std::unique_ptr<Z80EX_CONTEXT, void (*)(Z80EX_CONTEXT*)> cpu(
            z80ex_create(read, this, write, this, port, this, portWrite, this, interrupt, this), z80ex_destroy);
        z80ex_set_reg(cpu.get(), regPC, start);
        z80ex_set_reg(cpu.get(), regSP, stack);
        for (long steps = 0; steps < 10'000'000; ++steps) {
            const Z80EX_WORD pc = z80ex_get_reg(cpu.get(), regPC);
            if (pc == m.monitor) {
                returned = true;
                return;
            }
            if (pc == m.printChar) {  // the monitor prints C, then returns
                printed += static_cast<char>(z80ex_get_reg(cpu.get(), regBC) & 0xFF);
                const Z80EX_WORD sp = z80ex_get_reg(cpu.get(), regSP);
                z80ex_set_reg(cpu.get(), regPC, static_cast<Z80EX_WORD>(memory[sp] | memory[(sp + 1) & 0xFFFF] << 8));
                z80ex_set_reg(cpu.get(), regSP, static_cast<Z80EX_WORD>(sp + 2));
                // The routines may change any register but the stack: the program must not rely on them.
                z80ex_set_reg(cpu.get(), regAF, 0xFFFF);
                z80ex_set_reg(cpu.get(), regBC, 0xFFFF);
                z80ex_set_reg(cpu.get(), regHL, 0xFFFF);
                z80ex_set_reg(cpu.get(), regDE, 0xFFFF);
                continue;
            }
            ASSERT_FALSE(pc >= (m.printChar & 0xF800) && pc < (m.printChar & 0xF800) + 0x800)
                << "the program went into the monitor at " << std::hex << pc;
            z80ex_step(cpu.get());
        }
        FAIL() << "the program did not return to the monitor";
    }
};

// A tape file's start address and data, read from its header as each layout has it.
Bytes dataOf(const MachineInfo& m, const std::string& file, std::uint16_t& start) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(file.at(i)); };
    const bool little = m.layout == TapeLayout::Specialist;
    start = static_cast<std::uint16_t>(little ? b(0) | b(1) << 8 : b(0) << 8 | b(1));
    const auto end = static_cast<std::uint16_t>(little ? b(2) | b(3) << 8 : b(2) << 8 | b(3));
    return Bytes(file.begin() + 4, file.begin() + 4 + (end - start + 1));
}

using TapeCli = support::Cli;

TEST_F(TapeCli, TheProgramPrintsTheTextOnEveryMachine) {
    const std::string text = "Привет, мир!\nСъешь ещё\t$5\n\nКонец";
    support::writeFile(dir_ / "text.txt", text);
    for (const MachineInfo& m : machines()) {
        for (const char* org : {"", "--org 3000h"}) {
            const std::string file = std::string("out") + std::string(m.extension);
            const std::string machine = " --machine " + std::string(m.name);
            const support::Result r =
                shell(support::cliCommand() + " -q --format program " + org + machine + " -o " + file + " text.txt");
            ASSERT_EQ(r.status, 0) << m.name << r.err;
            std::uint16_t start = 0;
            const Bytes block = dataOf(m, support::readFile(dir_ / file), start);
            EXPECT_EQ(start, *org ? 0x3000 : m.start) << m.name;
            Z80Run z80;
            z80.run(m, start, block, static_cast<std::uint16_t>(m.ramTop + 1 - 0x100));
            EXPECT_TRUE(z80.returned) << m.name;
            // What the machine got: a line break off the G command's line, then the text recoded
            // with the machine's line ends.
            const support::Result bin = shell(support::cliCommand() + " -q --format bin" + machine + " text.txt");
            EXPECT_EQ(z80.printed, std::string(m.lineBreak()) + bin.out) << m.name;
        }
    }
    // The bytes for two machines, worked by hand: CR LF on the Радио-86РК; LF on the ЮТ-88;
    // Ъ at 7Fh on the Микроша; the hard sign as the soft sign (78h) elsewhere.
    support::writeFile(dir_ / "short.txt", "Да\nЪ\n");
    const std::pair<const char*, std::string> expected[] = {
        {"rk86", "\r\nda\r\nx\r\n"}, {"ut88", "\nda\nx\n"}, {"mikrosha", "\r\nda\r\n\x7F\r\n"}};
    for (const auto& [name, printed] : expected) {
        const MachineInfo& m = *machineNamed(name);
        ASSERT_EQ(
            shell(support::cliCommand() + " --format program --machine " + name + " -o p.tape short.txt 2>/dev/null")
                .status,
            0);
        std::uint16_t start = 0;
        Z80Run z80;
        z80.run(m, 0, dataOf(m, support::readFile(dir_ / "p.tape"), start), 0x7000);
        EXPECT_EQ(z80.printed, printed) << name;
    }
    // An empty text prints the line break alone and returns.
    support::writeFile(dir_ / "empty.txt", "");
    ASSERT_EQ(shell(support::cliCommand() + " --format program -o e.rk empty.txt").status, 0);
    std::uint16_t start = 0;
    Z80Run z80;
    z80.run(machineInfo(Machine::Rk86), 0, dataOf(machineInfo(Machine::Rk86), support::readFile(dir_ / "e.rk"), start),
            0x7000);
    EXPECT_TRUE(z80.returned);
    EXPECT_EQ(z80.printed, "\r\n");
}

// castool (MAME's) plays every file written, in the format each machine's files
// have, at its own speeds (up to 30 % off the monitors'), with its own phase; the
// recording reader reads each of its recordings back.
TEST_F(TapeCli, CastoolPlaysAndDecodeReadsBackEveryFileWritten) {
    if (std::system("command -v castool > /dev/null") != 0) GTEST_SKIP() << "castool (package mame-tools) is missing";
    const std::pair<Machine, const char*> castoolFormats[] = {
        {Machine::Rk86, "rkr"},   {Machine::Mikrosha, "rkm"}, {Machine::Micro80, "rk8"},    {Machine::Ut88, "rku"},
        {Machine::Apogee, "rka"}, {Machine::Partner, "rkp"},  {Machine::Specialist, "rks"},
    };
    const std::string text = "Привет, мир!\nЕщё строка: 1 + 2 = 3\n";
    support::writeFile(dir_ / "text.txt", text);
    for (const auto& [machine, format] : castoolFormats) {
        const MachineInfo& m = machineInfo(machine);
        for (const char* kind : {"tape", "program"}) {
            const std::string file = std::string(kind) + std::string(m.extension);
            const std::string what = std::string(m.name) + " " + kind;
            ASSERT_EQ(shell(support::cliCommand() + " -q --format " + kind + " --machine " + std::string(m.name) +
                            " -o " + file + " text.txt")
                          .status,
                      0)
                << what;
            const support::Result played = shell("castool convert " + std::string(format) + " " + file + " out.wav");
            EXPECT_EQ(played.status, 0) << what << played.out << played.err;
            EXPECT_GT(fs::file_size(dir_ / "out.wav"), 1000u) << what;
            const support::Result heard =
                shell(support::cliCommand() + " --decode --machine " + std::string(m.name) + " out.wav");
            EXPECT_EQ(heard.status, 0) << what << heard.err;
            EXPECT_EQ(heard.out, "ПРИВЕТ, МИР!\nЕЩЕ СТРОКА: 1 + 2 = 3\n") << what << " (castool's recording)";
            fs::remove(dir_ / "out.wav");
            // --decode knows the machine from the extension, checks the block and reads its text.
            const support::Result decoded = shell(support::cliCommand() + " --decode " + file);
            EXPECT_EQ(decoded.status, 0) << what << decoded.err;
            EXPECT_EQ(decoded.out, "ПРИВЕТ, МИР!\nЕЩЕ СТРОКА: 1 + 2 = 3\n") << what;
        }
    }
}

TEST_F(TapeCli, DecodeTellsAWrongChecksumACutFileAndALeadingSyncApart) {
    support::writeFile(dir_ / "text.txt", "Да\n");
    ASSERT_EQ(shell(support::cliCommand() + " --format tape -o good.rk text.txt").status, 0);
    const std::string good = support::readFile(dir_ / "good.rk");
    std::string wrong = good;
    wrong.back() = static_cast<char>(wrong.back() ^ 1);
    support::writeFile(dir_ / "wrong.rk", wrong);
    support::writeFile(dir_ / "cut.rk", good.substr(0, 6));
    support::writeFile(dir_ / "sync.rk", "\xE6" + good);
    support::Result r = shell(support::cliCommand() + " --decode wrong.rk");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("wrong.rk: not a sound Радио-86РК tape file: checksum "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("computed from its data"), std::string::npos) << r.err;
    r = shell(support::cliCommand() + " --decode cut.rk");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cut short: its addresses 0000h..0003h promise 4 bytes of data, it holds 2"),
              std::string::npos)
        << r.err;
    r = shell(support::cliCommand() + " --decode sync.rk");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ДА\n");
    EXPECT_NE(r.err.find("starts with the sync byte E6h"), std::string::npos) << r.err;
    // A ЮТ-88 file without its trailer, as many are: decoded, with a warning.
    support::writeFile(dir_ / "bare.rku", good.substr(0, 4 + 4));
    r = shell(support::cliCommand() + " --decode bare.rku");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ДА\n");
    EXPECT_EQ(r.err,
              "sumpleks-cli: bare.rku: the file ends with its data, as many ЮТ-88 tape files do: there is no "
              "checksum to check\n");
    support::writeFile(dir_ / "bare.rk", good.substr(0, 4 + 4));
    EXPECT_EQ(shell(support::cliCommand() + " --decode bare.rk").status, 1);
    // The machine named wins over the extension; its layout then decides.
    r = shell(support::cliCommand() + " --decode --machine mikrosha good.rk");
    EXPECT_EQ(r.status, 1) << r.err;
    // From standard input, the machine must be named.
    r = run("--decode --from tape", good);
    EXPECT_EQ(r.status, 2);
    r = run("--decode --from tape --machine rk86", good);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ДА\n");
}

}  // namespace
