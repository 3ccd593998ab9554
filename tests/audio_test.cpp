// Tape recordings: what the writer plays, measured against each monitor's own
// save command; the reader, on the project's recordings altered as a real line
// and cassette alter them (by sox, Debian's, and a wow of our own), and on broken
// ones; and sumpleks-cli's uses of recordings.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "tape/audio.h"
#include "tape/tape.h"

using namespace sumpleks;

namespace {
std::string english(const Message& m) { return format(m, Lang::English); }
}  // namespace
namespace audio = sumpleks::tape::audio;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// The blocks the reader finds in a WAV file's bytes, fed a piece at a time.
std::vector<audio::Found> readWav(const MachineInfo& m, const std::string& wav, std::string* error = nullptr) {
    audio::Reader reader(m);
    const auto* p = reinterpret_cast<const std::uint8_t*>(wav.data());
    bool ok = true;
    for (std::size_t at = 0; ok && at < wav.size(); at += 4093)
        ok = reader.feed(p + at, std::min<std::size_t>(4093, wav.size() - at));
    ok = ok && reader.finish();
    if (error) *error = english(ok ? reader.nothingFound() : reader.error());
    return reader.blocks();
}

std::string asString(const Bytes& b) { return {b.begin(), b.end()}; }

// What each monitor's save command writes, from the notes on the family's tape
// audio: the CPU clock, the two halves of a bit in cycles, which comes first,
// and the leader of zero bytes. (The Микро-80's monitor sets no speed; its row
// is the speed chosen for it, its write loop with F75Dh = B2h.)
struct Monitor {
    Machine machine;
    double clock;
    int first, second;
    bool bitFirst;
    int leader;
};
const Monitor kMonitors[] = {
    {Machine::Rk86, 16e6 / 9, 767, 826, false, 256},   {Machine::Mikrosha, 16e6 / 9, 1242, 1301, false, 256},
    {Machine::Micro80, 2e6, 2767, 2796, false, 256},   {Machine::Ut88, 2e6, 768, 827, false, 256},
    {Machine::Apogee, 16e6 / 9, 767, 826, false, 256}, {Machine::Partner, 16e6 / 9, 736, 745, true, 256},
    {Machine::Specialist, 2e6, 695, 721, true, 255},
};

// The samples of a recording as this writes it (a 44-byte header).
std::size_t dataSize(const Bytes& wav) {
    return wav[40] | wav[41] << 8 | wav[42] << 16 | static_cast<std::size_t>(wav[43]) << 24;
}

// A recording's samples as runs of one level: (level, length).
std::vector<std::pair<std::uint8_t, std::size_t>> runs(const Bytes& wav) {
    std::vector<std::pair<std::uint8_t, std::size_t>> r;
    for (std::size_t i = 44; i < 44 + dataSize(wav); ++i) {
        if (!r.empty() && r.back().first == wav[i]) ++r.back().second;
        else r.push_back({wav[i], 1});
    }
    return r;
}

}  // namespace

// The recording is each machine's save command, measured in samples: silence,
// the leader's half-bits (the first one high where the inverse of the bit comes
// first), the sync's first 1 joining the last zero's second half, and a length
// that is the block's exact time on the sample grid.
TEST(Recording, EachMachineAsItsMonitorWritesIt) {
    for (const Monitor& n : kMonitors) {
        const MachineInfo& m = machineInfo(n.machine);
        const Bytes file = tape::write(m, 0x3000, randomBytes(100, 1));
        for (const std::uint32_t rate : {44100u, 8000u}) {
            SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(rate));
            const Bytes wav = audio::writeWav(m, file, {rate, 0});
            const auto r = runs(wav);
            const std::size_t silence = rate / 2;
            ASSERT_GE(r.size(), 3u);
            EXPECT_EQ(r.front(), (std::pair<std::uint8_t, std::size_t>{0x80, silence}));
            EXPECT_EQ(r.back(), (std::pair<std::uint8_t, std::size_t>{0x80, silence}));
            EXPECT_EQ(r[1].first, n.bitFirst ? audio::kLow : audio::kHigh);
            const double perCycle = rate / n.clock;
            const std::size_t leaderRuns = static_cast<std::size_t>(16 * n.leader - 1);
            for (std::size_t i = 1; i <= leaderRuns; ++i) {
                const double expected = (i % 2 ? n.first : n.second) * perCycle;
                ASSERT_LE(std::fabs(static_cast<double>(r[i].second) - expected), 1.0) << "half-bit " << i;
            }
            EXPECT_LE(std::fabs(static_cast<double>(r[leaderRuns + 1].second) - (n.first + n.second) * perCycle), 1.0)
                << "the sync's first 1 after the last zero";
            const double cycles = (n.leader + 1.0 + static_cast<double>(file.size())) * 8 * (n.first + n.second);
            EXPECT_EQ(dataSize(wav) - 2 * silence, static_cast<std::size_t>(std::llround(cycles * perCycle)));
        }
    }
    // Another speed keeps the machine's proportions: 2400 bits a second on the Радио-86РК.
    const Bytes fast = audio::writeWav(machineInfo(Machine::Rk86), tape::write(machineInfo(Machine::Rk86), 0, Bytes{1}),
                                       {48000, 2400});
    EXPECT_EQ(dataSize(fast) - 48000,
              static_cast<std::size_t>(std::llround((256 + 1 + 4 + 1 + 5) * 8 * 48000 / 2400.0)));
}

namespace {

// A recording read as the machine's monitor reads it, from the notes on the
// family's tape audio: wait for a change of the input (seen poll cycles late),
// take the new level as the bit, wait the monitor's delay and sample the level,
// then wait for the next change from it; between two bytes the monitor is busy
// for its byte gap and then looks at the input afresh. The sync byte is
// searched for bit by bit (E6h, or 19h and every byte inverted after it); the
// bytes of the file follow. Told another speed, the monitor's delay is that
// share of the bit.
Bytes monitorReads(const MachineInfo& m, const Bytes& wav, std::uint32_t baud, double poll, std::size_t count) {
    const TapeSound& s = m.sound;
    const double clock = static_cast<double>(s.clockNum) / s.clockDen;
    const double own = audio::defaultBaud(m);
    const double delay = s.sampleAfter * own / (baud ? baud : own) / clock;
    const std::uint32_t rate = wav[24] | wav[25] << 8 | wav[26] << 16;
    const std::size_t size = dataSize(wav);
    const auto at = [&](double t) {
        const auto i = static_cast<std::size_t>(t * rate);
        return i < size ? wav[44 + i] : std::uint8_t{0x80};
    };
    double t = 0;
    std::uint8_t reference = at(0);
    const auto bit = [&]() -> int {  // -1 at the end of the recording
        auto i = static_cast<std::size_t>(t * rate);
        while (i < size && wav[44 + i] == reference) ++i;
        if (i >= size) return -1;
        t = static_cast<double>(i) / rate + poll / clock;
        const int value = wav[44 + i] == audio::kHigh;
        t += delay;
        reference = at(t);
        return value;
    };
    unsigned shift = 0;
    for (int b; (b = bit()) >= 0;) {
        shift = (shift << 1 | static_cast<unsigned>(b)) & 0xFF;
        if (shift == 0xE6 || shift == 0x19) break;
    }
    const std::uint8_t invert = shift == 0x19 ? 0xFF : 0x00;
    Bytes out;
    while (out.size() < count) {
        t += s.byteGap / clock;
        reference = at(t);
        unsigned byte = 0;
        for (int k = 0; k < 8; ++k) {
            const int b = bit();
            if (b < 0) return out;
            byte = byte << 1 | static_cast<unsigned>(b);
        }
        out.push_back(static_cast<std::uint8_t>(byte ^ invert));
    }
    return out;
}

}  // namespace

// The recordings offered are the ones each monitor reads: every machine, every
// rate, and speeds from slow to the fastest a rate carries, read as the notes
// measure the monitor's timing (its polling at both ends), agree with what
// unreadable() allows; the Специалист does not read its own speed at 8000 Hz.
TEST(Recording, WhatIsOfferedIsWhatTheMonitorReads) {
    for (const MachineInfo& m : machines()) {
        const Bytes file = tape::write(m, 0x1000, randomBytes(400, 6));  // (long enough for every phase)
        for (const std::uint32_t rate : audio::kRates)
            for (const std::uint32_t baud :
                 {0u, 300u, 600u, 900u, 1100u, 1300u, 1350u, 1500u, 1700u, 2000u, audio::fastestBaud(rate)}) {
                if (baud > audio::fastestBaud(rate)) continue;
                SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(rate) + " Hz, " + std::to_string(baud));
                const Bytes wav = audio::writeWav(m, file, {rate, baud});
                const bool reads = monitorReads(m, wav, baud, m.sound.pollMin, file.size()) == file &&
                                   monitorReads(m, wav, baud, m.sound.pollMax, file.size()) == file;
                EXPECT_EQ(english(audio::unreadable(m, {rate, baud})).empty(), reads)
                    << english(audio::unreadable(m, {rate, baud}));
            }
    }
    EXPECT_NE(english(audio::unreadable(machineInfo(Machine::Specialist), {8000, 0}))
                  .find("it reads --rate 44100, 22050, 48000"),
              std::string::npos);
}

// Every machine's program and data blocks, at every rate, read back whole.
TEST(Recording, TheReaderReadsBackEveryMachineAtEveryRate) {
    for (const MachineInfo& m : machines()) {
        const Bytes data = tape::write(m, 0x2000, randomBytes(700, 2));
        const Bytes program = tape::write(m, m.start, tape::program(m, m.start, Bytes{0x70, 0x72, 0x69, 0x0D, 0x0A}));
        for (const std::uint32_t rate : audio::kRates)
            for (const Bytes* file : {&data, &program}) {
                SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(rate));
                const auto found = readWav(m, asString(audio::writeWav(m, *file, {rate, 0})));
                ASSERT_EQ(found.size(), 1u);
                EXPECT_TRUE(found[0].sound()) << english(found[0].lost) << english(found[0].block.error);
                EXPECT_EQ(found[0].file, *file);
                EXPECT_NEAR(found[0].baud, audio::defaultBaud(m), audio::defaultBaud(m) * 0.01);
            }
    }
}

// Every value of a block's last data byte reads back on every machine: the
// search for the sync before the checksum starts afresh, as the monitors' does,
// so the data's last bits and the zeros after them (73h's low bits and a 0 make
// E6h) are not taken for it.
TEST(Recording, EveryLastByteReadsBackOnEveryMachine) {
    for (const MachineInfo& m : machines()) {
        for (unsigned last = 0; last < 256; ++last) {
            const Bytes file = tape::write(m, 0x2000, Bytes{0x41, static_cast<std::uint8_t>(last)});
            const auto found = readWav(m, asString(audio::writeWav(m, file, {8000, 0})));
            ASSERT_EQ(found.size(), 1u) << m.name << ", last byte " << last;
            ASSERT_TRUE(found[0].sound())
                << m.name << ", last byte " << last << ": " << english(found[0].lost) << english(found[0].block.error);
            ASSERT_EQ(found[0].file, file) << m.name << ", last byte " << last;
        }
    }
}

// A bit whose edges do not add up is certain only where a checksum confirms
// the block. A noise spike at 0.8 of a bit after a mid-bit change is taken for
// the next one, and the real one, a fifth of a bit later, is passed over: a
// Микро-80 block that ends with its data (no checksum) is then refused with the
// place, while with its checksum the block is sound only when it is exact. Bits
// that go on where the sync before the checksum should be (its end address
// misread) are refused too, not taken for a block that ends with its data.
TEST(Recording, NoBlockWithoutItsChecksumIsTakenOnADoubt) {
    const MachineInfo& m = machineInfo(Machine::Micro80);
    const Bytes data = randomBytes(64, 4);
    Bytes bare = tape::write(m, 0x1000, data);
    bare.resize(4 + data.size());  // as the machine's own monitor writes it
    for (const bool withChecksum : {false, true}) {
        SCOPED_TRACE(withChecksum ? "with its checksum" : "without a checksum");
        Bytes wav = audio::writeWav(m, withChecksum ? tape::write(m, 0x1000, data) : bare);
        // A run of a whole bit (two halves of one level) in the data, some 30 bytes before its end.
        const auto r = runs(wav);
        const std::size_t bit = 123;  // samples at 44100 Hz
        std::size_t at = 44, i = 0;
        for (; i < r.size(); at += r[i++].second)
            if (at > 44 + dataSize(wav) - 22050 - 35 * 8 * bit && r[i].second > bit - 10) break;
        ASSERT_LT(i, r.size());
        const std::uint8_t spike = r[i].first == audio::kHigh ? audio::kLow : audio::kHigh;
        std::fill_n(wav.begin() + static_cast<std::ptrdiff_t>(at + r[i].second * 4 / 10), 8, spike);
        const auto found = readWav(m, asString(wav));
        ASSERT_EQ(found.size(), 1u);
        if (withChecksum) EXPECT_EQ(found[0].sound(), found[0].file == tape::write(m, 0x1000, data));
        else
            EXPECT_NE(
                english(found[0].lost)
                    .find("the bit at 7.0 s could not be read for certain (its edges do not add up), and the block "
                          "has no checksum"),
                std::string::npos)
                << english(found[0].lost) << english(found[0].block.error);
    }
    // The block's end address read 40h short: 40h more bytes come where the sync should be.
    Bytes longer = tape::write(m, 0x1000, Bytes(0x100, 0x55));
    longer[3] = 0xBF;
    const auto found = readWav(m, asString(audio::writeWav(m, longer)));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(english(found[0].lost).find("no E6h and checksum after its data at "), std::string::npos)
        << english(found[0].lost);
    EXPECT_NE(english(found[0].lost).find(": the signal goes on (are its addresses 1000h-10BFh misread?)"),
              std::string::npos)
        << english(found[0].lost);
}

namespace {

// A recording altered as a cassette's wow alters it: played at a speed that
// swings by depth around its own at freq Hz (16-bit out, linear interpolation).
std::string wow(const Bytes& wav, double depth, double freq) {
    const std::uint32_t rate = wav[24] | wav[25] << 8 | wav[26] << 16;
    std::vector<double> x;
    for (std::size_t i = 44; i < wav.size(); ++i) x.push_back((wav[i] - 128) / 128.0);
    std::vector<std::int16_t> y;
    const double pi = 3.14159265358979;
    for (std::size_t t = 0;; ++t) {
        const double u = static_cast<double>(t);
        const double at = u + depth * rate / (2 * pi * freq) * (1 - std::cos(2 * pi * freq * u / rate));
        const auto i = static_cast<std::size_t>(at);
        if (i + 1 >= x.size()) break;
        const double v = x[i] + (x[i + 1] - x[i]) * (at - static_cast<double>(i));
        y.push_back(static_cast<std::int16_t>(std::lround(v * 32000)));
    }
    Bytes out(wav.begin(), wav.begin() + 44);
    out[34] = 16;  // bits a sample
    out[32] = 2;   // bytes a frame
    const std::uint32_t bytesPerSecond = rate * 2, size = static_cast<std::uint32_t>(y.size() * 2);
    for (int k = 0; k < 4; ++k) {
        out[28 + k] = static_cast<std::uint8_t>(bytesPerSecond >> (8 * k));
        out[40 + k] = static_cast<std::uint8_t>(size >> (8 * k));
        out[4 + k] = static_cast<std::uint8_t>((36 + size) >> (8 * k));
    }
    std::string s = asString(out);
    s.append(reinterpret_cast<const char*>(y.data()), size);
    return s;
}

class Altered : public support::Cli {};

}  // namespace

// The reader takes what a PC's line, a cassette and a worn player do to a
// recording, beyond what the machines themselves take (the notes measure their
// monitors at 0.75-1.2 of their speed and noise up to 0.2 of full scale).
TEST_F(Altered, TheReaderTakesEachAlteration) {
    if (std::system("command -v sox > /dev/null") != 0) GTEST_SKIP() << "sox is missing";
    struct Alteration {
        const char* name;
        std::string command;  // sox ... in.wav ... out.wav, run in the test's folder
    };
    const std::string sox = "sox -R -V1 ";
    const Alteration alterations[] = {
        {"0.6 of the speed", sox + "in.wav -b 16 out.wav speed 0.6"},
        {"1.5 of the speed", sox + "in.wav -b 16 out.wav speed 1.5"},
        {"noise of sigma 0.3 (uniform, 0.52)",
         sox + "-n -r 44100 -b 16 -c 1 noise.wav synth $(soxi -D in.wav) whitenoise vol 0.52 && " + sox +
             "-m -v 1 in.wav -v 1 noise.wav -b 16 out.wav"},
        {"a DC offset", sox + "in.wav -b 16 out.wav dcshift 0.2"},
        {"a tenth of the volume", sox + "in.wav -b 16 out.wav vol 0.1"},
        {"clipping", sox + "in.wav -b 16 out.wav gain 12"},
        {"a line's high-pass at 300 Hz", sox + "in.wav -b 16 out.wav highpass -1 300"},
        {"a low-pass at 3 kHz", sox + "in.wav -b 16 out.wav lowpass 3000"},
        {"both", sox + "in.wav -b 16 out.wav highpass -1 300 lowpass 3000"},
        {"8 kHz, 8-bit", sox + "in.wav -b 8 -r 8000 out.wav"},
        {"24-bit stereo, the signal on the right", sox + "in.wav -b 24 out.wav remix 0 1"},
    };
    for (const MachineInfo& m : machines()) {
        const Bytes file = tape::write(m, 0x1000, randomBytes(300, 3));
        const Bytes wav = audio::writeWav(m, file);
        support::writeFile(dir_ / "in.wav", asString(wav));
        for (const Alteration& a : alterations) {
            SCOPED_TRACE(std::string(m.name) + ", " + a.name);
            const support::Result r = shell(a.command);
            ASSERT_EQ(r.status, 0) << r.err;
            std::string error;
            const auto found = readWav(m, support::readFile(dir_ / "out.wav"), &error);
            ASSERT_EQ(found.size(), 1u) << error;
            EXPECT_TRUE(found[0].sound()) << english(found[0].lost) << english(found[0].block.error);
            EXPECT_EQ(found[0].file, file);
        }
        for (const double freq : {0.5, 4.0}) {
            SCOPED_TRACE(std::string(m.name) + ", wow of 3 % at " + std::to_string(freq) + " Hz");
            const auto found = readWav(m, wow(wav, 0.03, freq));
            ASSERT_EQ(found.size(), 1u);
            EXPECT_TRUE(found[0].sound()) << english(found[0].lost) << english(found[0].block.error);
        }
    }
}

// What cannot be read is said, with where: a flipped bit (both checksums), a
// recording cut short, silence, noise, and WAV files of other kinds.
TEST_F(Altered, WhatCannotBeReadIsSaidWithWhere) {
    const MachineInfo& rk = machineInfo(Machine::Rk86);
    Bytes file = tape::write(rk, 0x3000, Bytes(200, 0x41));
    file[50] ^= 0x04;  // a data bit flipped on the way
    support::writeFile(dir_ / "flipped.wav", asString(audio::writeWav(rk, file)));
    const Bytes sound = audio::writeWav(rk, tape::write(rk, 0x3000, Bytes(2000, 0x41)));
    support::writeFile(dir_ / "cut.wav",
                       asString(Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(sound.size() / 2))));
    struct Case {
        const char* file;
        std::string make;  // a shell command that makes it, if any
        const char* said;
    };
    const Case cases[] = {
        {"flipped.wav", "", "flipped.wav: block 1 at 0.5 s: not a sound Радио-86РК tape block: checksum "},
        {"cut.wav", "", "cut.wav: block 1 at 0.5 s: the recording ends at 8.6 s, 871 bytes into the block"},
        {"silence.wav", "sox -n -r 44100 -b 16 -c 1 silence.wav trim 0 3",
         "silence.wav: no leader found: no steady tone of Радио-86РК tape in 3.0 s of recording"},
        {"noise.wav", "sox -R -n -r 44100 -b 16 -c 1 noise.wav synth 3 whitenoise vol 0.5",
         "noise.wav: no leader found: no steady tone of Радио-86РК tape in 3.0 s of recording"},
        {"float.wav", "sox -n -r 44100 -e floating-point -b 32 -c 1 float.wav trim 0 1",
         "float.wav: a WAV file in format 3: only PCM recordings are read (8, 16 or 24-bit)"},
        {"many.wav", "sox -n -r 44100 -b 16 -c 4 many.wav trim 0 1",
         "many.wav: a recording of 4 channels: mono or stereo is read"},
        {"text.wav", "printf 'RIFF' > text.wav", "text.wav: not a WAV file (it does not start with RIFF ... WAVE)"},
    };
    const bool haveSox = std::system("command -v sox > /dev/null") == 0;
    for (const Case& c : cases) {
        if (!c.make.empty() && !haveSox) continue;
        if (!c.make.empty()) {
            ASSERT_EQ(shell(c.make).status, 0) << c.file;
        }
        const support::Result r = shell(support::cliCommand() + " --decode " + c.file);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    const support::Result flipped = shell(support::cliCommand() + " --decode flipped.wav");
    EXPECT_NE(flipped.err.find("in the file, "), std::string::npos) << "both sums: " << flipped.err;
}

// castool's recordings (they start straight with the leader) of a Микро-80
// file, through a line's filters: a block is copied with exit 0 only when it is
// exact, and a block's place is never "-0.0 s".
TEST_F(Altered, AFilteredRecordingIsCopiedExactOrNotAtAll) {
    if (std::system("command -v castool > /dev/null && command -v sox > /dev/null") != 0)
        GTEST_SKIP() << "castool (package mame-tools) or sox is missing";
    const MachineInfo& m = machineInfo(Machine::Micro80);
    const Bytes file = tape::write(m, 0x0000, randomBytes(0x300, 5));
    support::writeFile(dir_ / "in.rk8", asString(file));
    ASSERT_EQ(shell("castool convert rk8 in.rk8 in.wav").status, 0);
    const std::string cli = support::cliCommand() + " ";
    for (const char* filter : {"highpass 300 lowpass 3000", "-G highpass 300", "highpass 300 highpass 300 lowpass 3000",
                               "vol 0.3 highpass 400 lowpass 2500"}) {
        SCOPED_TRACE(filter);
        ASSERT_EQ(shell("sox -V1 in.wav -b 16 out.wav " + std::string(filter)).status, 0);
        const support::Result r = shell(cli + "--format tape -o out.rk8 out.wav");
        if (r.status == 0) EXPECT_EQ(support::readFile(dir_ / "out.rk8"), asString(file));
        else EXPECT_EQ(r.status, 1) << r.err;
    }
    Bytes wrong = file;
    wrong.back() ^= 1;
    support::writeFile(dir_ / "wrong.rk8", asString(wrong));
    ASSERT_EQ(shell("castool convert rk8 wrong.rk8 wrong.wav").status, 0);
    const support::Result r = shell(cli + "--machine micro80 --decode wrong.wav");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("wrong.wav: block 1 at 0.0 s: not a sound Микро-80 tape block: checksum "), std::string::npos)
        << r.err;
}

// sumpleks-cli with recordings: text to a recording and back, a recording to a
// tape file and back, a recording of several blocks, and the mistakes.
TEST_F(Altered, TheCommandLineWritesReadsAndCopiesRecordings) {
    support::writeFile(dir_ / "hello.txt", "Привет, мир!\n");
    const std::string cli = support::cliCommand() + " ";
    ASSERT_EQ(shell(cli + "--machine mikrosha --format program -o hello.wav hello.txt").status, 0);
    support::Result r = shell(cli + "--decode --machine mikrosha hello.wav");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ПРИВЕТ, МИР!\n");
    // Copied into a tape file (the machine from its name) and back into the same recording.
    ASSERT_EQ(shell(cli + "--format tape -o hello.rkm hello.wav").status, 0);
    EXPECT_EQ(shell(cli + "--decode hello.rkm").out, "ПРИВЕТ, МИР!\n");
    ASSERT_EQ(shell(cli + "--format tape -o again.wav hello.rkm").status, 0);
    EXPECT_EQ(support::readFile(dir_ / "again.wav"), support::readFile(dir_ / "hello.wav"));
    // --wav on standard output, at another rate and speed.
    r = shell(cli + "--format tape --wav --rate 22050 --baud 2000 hello.txt > fast.wav");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shell(cli + "--decode fast.wav").out, "ПРИВЕТ, МИР!\n");

    // A recording from a pipe is known by its header: read back, copied, or refused as text.
    r = shell("cat hello.wav | " + cli + "--decode --machine mikrosha -");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ПРИВЕТ, МИР!\n");
    ASSERT_EQ(shell("cat hello.wav | " + cli + "--machine mikrosha --format tape -o piped.rkm -").status, 0);
    EXPECT_EQ(support::readFile(dir_ / "piped.rkm"), support::readFile(dir_ / "hello.rkm"));
    for (const char* format : {"text", "bin"}) {
        r = shell("cat hello.wav | " + cli + "--format " + format);
        EXPECT_EQ(r.status, 1) << format;
        EXPECT_EQ(r.out, "") << format;
        EXPECT_EQ(r.err,
                  "sumpleks-cli: <stdin>: this is a recording (a WAV file), not text: --decode prints its text, "
                  "and --format tape copies its block into a tape file or a recording\n")
            << format;
    }

    // Two blocks in one recording: --decode reads each in turn; a copy needs --block.
    support::writeFile(dir_ / "bye.txt", "Пока\n");
    ASSERT_EQ(
        shell(cli + "--format tape -o one.wav hello.txt && " + cli + "--format tape --org 4000h -o two.wav bye.txt")
            .status,
        0);
    const std::string a = support::readFile(dir_ / "one.wav"), b = support::readFile(dir_ / "two.wav");
    // One recording's samples after another's (cut to samples bytes of the second), with the size set.
    const auto joined = [&](const std::string& name, std::size_t samples) {
        std::string wav = a + b.substr(44, samples);
        const std::uint32_t size = static_cast<std::uint32_t>(wav.size() - 44);
        for (int k = 0; k < 4; ++k) wav[40 + k] = static_cast<char>(size >> (8 * k));
        support::writeFile(dir_ / name, wav);
    };
    joined("both.wav", b.size() - 44);
    r = shell(cli + "--decode both.wav");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ПРИВЕТ, МИР!\nПОКА\n");
    // From a pipe (a sound card's, as arecord gives it), each block is printed
    // as soon as it ends: the second is sent only once the first one's text is out.
    r = shell("{ head -c " + std::to_string(a.size()) +
              " both.wav; for i in $(seq 600); do grep -q ПРИВЕТ got.txt && touch seen && break; sleep 0.1; done; "
              "tail -c +" +
              std::to_string(a.size() + 1) + " both.wav; } | " + cli + "--decode - | cat > got.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "seen")) << "the first block's text came only at the end";
    EXPECT_EQ(support::readFile(dir_ / "got.txt"), "ПРИВЕТ, МИР!\nПОКА\n");
    r = shell(cli + "--format tape -o one.rk both.wav");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the recording holds 2 blocks:\n  1: at 0.5 s, Радио-86РК, 0000h-000Dh, checksum good\n"
                         "  2: at "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("4000h-4005h, checksum good\nchoose one with --block N"), std::string::npos) << r.err;
    ASSERT_EQ(shell(cli + "--format tape --block 2 -o two.rk both.wav").status, 0);
    EXPECT_EQ(shell(cli + "--decode two.rk").out, "ПОКА\n");
    // --decode reads back the block --block names, and only that one; a block the recording lacks is an error.
    r = shell(cli + "--decode --block 2 both.wav");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ПОКА\n");
    r = shell(cli + "--decode --block 2 one.wav");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("one.wav: there is no block 2: the recording holds 1 block:\n  1: at 0.5 s, Радио-86РК, "
                         "0000h-000Dh, checksum good"),
              std::string::npos)
        << r.err;
    // A block cut short is listed with the addresses it had read, and why it ends there.
    joined("cut.wav", b.size() - 44 - 22050 - 2000);  // (into the data: the silence after is 22050 samples)
    r = shell(cli + "--format tape -o one.rk cut.wav");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(", Радио-86РК, 4000h-4005h, the recording ends at "), std::string::npos) << r.err;

    // A ЮТ-88 file that carries the Радио-86РК's checksum (real ones do): the message names that machine.
    const MachineInfo& rk = machineInfo(Machine::Rk86);
    const Bytes foreign = tape::write(rk, 0x3000, Bytes{0x70, 0x72, 0x69, 0x77, 0x65, 0x74});
    support::writeFile(dir_ / "foreign.rku", asString(foreign));
    r = shell(cli + "--decode foreign.rku");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("it is sound by the Радио-86РК's rule: is it one (--machine rk86)?"), std::string::npos)
        << r.err;

    // The mistakes: a tape where text is read, and options with no recording to apply to.
    struct Mistake {
        std::string args;
        const char* said;
    };
    const Mistake mistakes[] = {
        {"--format bin hello.wav",
         "hello.wav is a tape (a recording or a tape file): --decode hello.wav prints its text"},
        {"--format tape --org 100h -o x.rk hello.wav", "--org has no effect when a tape is copied"},
        {"--format tape --rate 11025 -o x.wav hello.txt", "--rate is 44100, 22050, 48000 or 8000, not '11025'"},
        {"--format tape --rate 8000 --baud 2400 -o x.wav hello.txt",
         "--baud takes bits a second from 50 to 2000 at 8000 Hz"},
        {"--format tape --baud 1200 -o x.rk hello.txt", "--baud is for a recording"},
        {"--format tape --block 1 -o x.rk hello.txt", "--block has no effect unless a recording is copied"},
    };
    for (const Mistake& m : mistakes) {
        r = shell(cli + m.args);
        EXPECT_EQ(r.status, 2) << m.args;
        EXPECT_NE(r.err.find(m.said), std::string::npos) << m.args << ": " << r.err;
    }
}
