// The converter behind sumpleks-cli, in memory: the line splitter every format
// walks with, text cut at every place between read blocks, and input files
// that change under it or are read ahead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/file_input.h"
#include "pieces.h"
#include "reference_convert.h"
#include "run/converter.h"
#include "formats/formats.h"
#include "formats/lines.h"

namespace fs = std::filesystem;

using namespace sumpleks;

namespace {

// What a LineSplitter reports for text given in blocks cut at the offsets:
// the stretches between breaks as text, each break as "|" (CR LF as one).
std::string splitInBlocks(const std::string& text, const std::vector<std::size_t>& cuts) {
    LineSplitter lines;
    std::string seen;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(text.size());
    for (const std::size_t end : ends) {
        const auto* block = reinterpret_cast<const std::uint8_t*>(text.data() + from);
        lines.split(
            block, end - from,
            [&](std::size_t a, std::size_t b) { seen.append(reinterpret_cast<const char*>(block) + a, b - a); },
            [&](std::size_t a, std::size_t b, bool continued) {
                EXPECT_LT(a, b);
                EXPECT_LE(b, end - from);
                if (!continued) seen += '|';
            });
        from = end;
    }
    return seen;
}

}  // namespace

TEST(LineSplitter, EveryKindOfBreakCutAtEveryOffset) {
    struct Case {
        std::string text, lines;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"a\nb", "a|b"},
        {"a\r\nb", "a|b"},
        {"a\rb", "a|b"},
        {"a\n\rb", "a||b"},
        {"a\r\rb", "a||b"},
        {"a\r\n\r\nb", "a||b"},
        {"\r\n", "|"},
        {"\r", "|"},
        {"\n\n", "||"},
        {"x\r", "x|"},
        {"\r\n\n\r\r\n", "||||"},
        {"Привет\r\nМир\nЁж\rконец", "Привет|Мир|Ёж|конец"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitInBlocks(c.text, {}), c.lines) << c.text;
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            EXPECT_EQ(splitInBlocks(c.text, {cut}), c.lines) << c.text << " cut at " << cut;
            for (std::size_t second = cut; second <= c.text.size(); ++second)
                EXPECT_EQ(splitInBlocks(c.text, {cut, second}), c.lines)
                    << c.text << " cut at " << cut << ", " << second;
        }
    }
}

// Read blocks of a few bytes put every line break, every character of more
// than one byte and every reported character across a block boundary
// somewhere: each format, with every line ending, gives what it gives reading
// the text whole, messages (line and column) included.
TEST(Converter, SmallReadBlocksGiveWhatTheWholeTextGives) {
    const std::string text =
        "Привет, мир!\r\nit's `{|}~` \\ 7\n\nЁж 日 😀\rвторая\r\n\r\nтретья\nёмкость ѐ\x01\r\n"
        "«типографика» — №1… $\u00A0\u2009\u00ADх\n"
        "последняя строка без конца";
    for (const Format format : {Format::Text, Format::Bin, Format::Asm, Format::Hex, Format::C}) {
        for (const Eol eol : {Eol::CrLf, Eol::Cr, Eol::Lf, Eol::None}) {
            for (const bool plain : {false, true}) {
                Settings settings;
                settings.format.format = format;
                settings.format.eol = eol;
                settings.plainPunctuation = plain;
                const support::Outcome whole = support::convert(settings, text, 0, 1 << 16);
                ASSERT_TRUE(whole.ok) << whole.messages;
                for (const std::size_t block : {1, 2, 3, 5, 7, 13, 64, 65}) {
                    const support::Outcome small = support::convert(settings, text, 0, block);
                    EXPECT_TRUE(small.same(whole)) << static_cast<int>(format) << "/" << static_cast<int>(eol) << " in "
                                                   << block << "-byte blocks:\n"
                                                   << small.output << "\n"
                                                   << small.messages << "\nwhole:\n"
                                                   << whole.output << "\n"
                                                   << whole.messages;
                }
            }
        }
    }
}

// Short LF lines, as a Unix editor writes them, turned into the CR LF the
// machine's files take: the same bytes as the text written with CR LF, however
// the blocks fall (a block of LFs only is expanded in one pass).
TEST(Converter, LfLinesComeOutAsCrLf) {
    std::string lf, crlf;
    for (int i = 0; i < 300; ++i) {
        const std::string line =
            std::string("строка ") + std::to_string(i) + (i % 7 ? " и ещё" : "") + (i % 13 ? "" : std::string(37, 'x'));
        lf += line + "\n";
        crlf += line + "\r\n";
        if (i % 50 == 0) lf += "\n", crlf += "\r\n";
    }
    Settings settings;
    settings.format.format = Format::Bin;
    settings.format.eol = Eol::CrLf;
    const support::Outcome expected = support::convert(settings, crlf, 0, 1 << 16);
    ASSERT_TRUE(expected.ok) << expected.messages;
    ASSERT_NE(expected.output.find("\r\n\r\n"), std::string::npos);
    for (const std::size_t block : {std::size_t{1} << 16, std::size_t{4096}, std::size_t{100}, std::size_t{7}})
        EXPECT_EQ(support::convert(settings, lf, 0, block).output, expected.output) << block << "-byte blocks";
}

// A regular file is read ahead on a thread of its own, several blocks a read:
// every byte comes once and in order, a block at most as long as asked for,
// whether blocks are taken or read (an error's hint reads on), and the end
// stays the end.
TEST(FileInput, ReadAheadGivesEveryByteOnceInOrder) {
    const fs::path path = fs::temp_directory_path() / ("sumpleks-read-ahead-" + std::to_string(getpid()));
    std::string file((3 << 19) + 123, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 131 + i / 7);
    std::ofstream(path, std::ios::binary) << file;
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        sumpleks::files::FdInput input(fd);
        std::string got;
        std::uint8_t buffer[5000];
        ASSERT_EQ(input.read(buffer, 12), 12);  // (a peek, before anything is read ahead)
        got.append(reinterpret_cast<char*>(buffer), 12);
        for (int turn = 0;; ++turn) {
            std::uint8_t* data = nullptr;
            const std::ptrdiff_t n =
                turn % 3 == 2 ? input.read(buffer, sizeof buffer) : input.take(data, std::size_t{1} << 16);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, turn % 3 == 2 ? std::ptrdiff_t{sizeof buffer}
                                       : std::ptrdiff_t{1} << 16);  // (never more than asked for)
            if (n == 0) break;
            got.append(reinterpret_cast<const char*>(turn % 3 == 2 ? buffer : data), static_cast<std::size_t>(n));
        }
        EXPECT_TRUE(got == file) << got.size() << " bytes of " << file.size();
        // (at the end, nothing is left worth a thread: take() hands out no buffer, and read() says the end)
        std::uint8_t* data = nullptr;
        EXPECT_EQ(input.take(data, std::size_t{1} << 16), InputStream::kNotTaken);
        EXPECT_EQ(input.read(buffer, sizeof buffer), 0);
    }
    close(fd);
    fs::remove(path);
}

namespace {

// A temporary file with the given bytes, open for reading; removed with it.
class TempFile {
public:
    explicit TempFile(const std::string& bytes)
        : path_(fs::temp_directory_path() /
                ("sumpleks-in-turns-" + std::to_string(getpid()) + "-" + std::to_string(counter_++))) {
        std::ofstream(path_, std::ios::binary) << bytes;
        fd_ = open(path_.c_str(), O_RDONLY);
    }
    ~TempFile() {
        if (fd_ >= 0) close(fd_);
        fs::remove(path_);
    }
    int fd() const { return fd_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
    int fd_ = -1;
};

}  // namespace

// A regular file has the steps of inTurns() run on two threads, each block
// prepared by the thread that read it: every byte comes once and in order,
// whether a step takes a block, reads, takes two or none, and a block taken is
// prepared exactly when it is the one read for its step. An exception from a
// step comes out, and reading goes on where the steps left off.
TEST(FileInput, StepsInTurnsGetEveryByteOnceInOrder) {
    std::string file(300000 + 77, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 131 + i / 7);
    for (const bool throws : {false, true}) {
        TempFile temp(file);
        ASSERT_GE(temp.fd(), 0);
        sumpleks::files::FdInput input(temp.fd());
        std::uint8_t buffer[5000];
        ASSERT_EQ(input.read(buffer, 12), 12);  // (as a file's first bytes are read to look at)
        std::string got(reinterpret_cast<char*>(buffer), 12);
        // Prepared blocks are turned to their complement, and back when taken.
        std::atomic<const std::uint8_t*> prepared[InputStream::kPrepareLanes] = {};
        std::size_t sizes[InputStream::kPrepareLanes] = {};
        const auto prepare = [&](int lane, std::uint8_t* data, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(~data[i]);
            sizes[lane] = n;
            prepared[lane].store(data, std::memory_order_release);
        };
        const auto takeOne = [&](std::size_t n) {
            std::uint8_t* data = nullptr;
            const std::ptrdiff_t k = input.take(data, n);
            if (k <= 0) return k;
            EXPECT_LE(k, static_cast<std::ptrdiff_t>(n));
            // (the stream says which lane prepared it: a block turned twice, or not back, would show)
            if (const int lane = input.takenLane(); lane >= 0) {
                EXPECT_EQ(prepared[lane].load(std::memory_order_acquire), data);
                EXPECT_EQ(sizes[lane], static_cast<std::size_t>(k));
                for (std::ptrdiff_t i = 0; i < k; ++i) data[i] = static_cast<std::uint8_t>(~data[i]);
            }
            got.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(k));
            return k;
        };
        const std::size_t block = 4096;
        int steps = 0;
        const auto step = [&] {
            ++steps;
            if (throws && steps == 40) throw std::runtime_error("step 40");
            switch (steps % 11) {
                case 3: {  // a read instead
                    const std::ptrdiff_t k = input.read(buffer, 1000);
                    EXPECT_GE(k, 0);
                    got.append(reinterpret_cast<char*>(buffer),
                               static_cast<std::size_t>(std::max<std::ptrdiff_t>(k, 0)));
                    return k > 0;
                }
                case 5: return true;  // none
                case 7:               // two
                    if (takeOne(block) <= 0) return false;
                    return takeOne(block) > 0;
                default: return takeOne(block) > 0;
            }
        };
        if (!throws) {
            input.inTurns(block, step, prepare);
            EXPECT_TRUE(got == file) << got.size() << " bytes of " << file.size();
            EXPECT_EQ(input.read(buffer, sizeof buffer), 0);
            continue;
        }
        EXPECT_THROW(input.inTurns(block, step, prepare), std::runtime_error);
        EXPECT_EQ(steps, 40);
        for (std::ptrdiff_t k; (k = input.read(buffer, sizeof buffer)) > 0;)
            got.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(k));
        EXPECT_TRUE(got == file) << got.size() << " bytes of " << file.size();
    }
}

namespace {

// The run on text written to a file and read from it in blocks of the given
// size (on two threads, where the file is longer than a block).
support::Outcome convertFile(const Settings& settings, const std::string& text, std::size_t block) {
    TempFile temp(text);
    EXPECT_GE(temp.fd(), 0);
    sumpleks::files::FdInput stream(temp.fd());
    job::StringSink sink;
    support::MessageText messages;
    job::Input input{stream, "input"};
    job::Extras extras;
    extras.block = block;
    const job::Outcome outcome = job::run(settings, {&input, 1}, sink, messages, extras);
    return {outcome.ok, sink.data, messages.text, outcome.reported};
}

}  // namespace

// A text read from a file, whose blocks are read and recoded on two threads
// (Windows-1251 to bin) or read ahead (the rest), comes out as the same text
// read from memory on one: the same output and the same
// messages at the same lines and columns, however the blocks cut its lines
// (a CR LF split between two blocks, recoded apart), whatever the format,
// machine and encoding.
TEST(Converter, AFileReadOnTwoThreadsGivesWhatTheTextGives) {
    // (The UTF-8 text also has characters of three and four bytes, which Windows-1251 lacks.)
    std::string text, utf8;
    for (int i = 0; i < 40; ++i) {
        const std::string line = "Привет, мир!\r\nit's `{|}~` \\ " + std::to_string(i) +
                                 "\n\nЁж ёмкость\rвторая\r\n\r\nтретья $\x01\t«типографика» — №1… ї";
        const std::string end = "\r\n" + std::string(static_cast<std::size_t>(i % 3 == 0 ? 3000 : i), 'x') + "\r\n";
        text += line + end;
        utf8 += line + " ℵ😀" + end;
    }
    std::string rest;
    for (int i = 0; i < 300; ++i) rest += "строка " + std::to_string(i) + " с концом LF\n";  // (whole blocks of them)
    rest += "последняя строка без конца";
    text += rest;
    utf8 += rest;
    const std::string cp1251 = ::convert("UTF-8", "CP1251", text);  // (iconv)
    for (const Encoding from : {Encoding::Windows1251, Encoding::Utf8}) {
        const std::string& bytes = from == Encoding::Utf8 ? utf8 : cp1251;
        for (const Machine machine : {Machine::Rk86, Machine::Micro80, Machine::Specialist}) {
            for (const Format format : {Format::Bin, Format::Text, Format::Asm}) {
                for (const bool plain : {false, true}) {
                    Settings settings;
                    settings.from = from;
                    settings.format.machine = machine;
                    settings.format.format = format;
                    settings.plainPunctuation = plain;
                    const support::Outcome whole = support::convert(settings, bytes, 0, 1 << 20);
                    ASSERT_TRUE(whole.ok) << whole.messages;
                    for (const std::size_t block : {7, 64, 4096}) {
                        const support::Outcome file = convertFile(settings, bytes, block);
                        EXPECT_TRUE(file.same(whole)) << encodingName(from) << ", machine " << static_cast<int>(machine)
                                                      << ", format " << static_cast<int>(format)
                                                      << (plain ? ", plain" : "") << ", " << block << "-byte blocks:\n"
                                                      << file.messages << "\nwhole:\n"
                                                      << whole.messages;
                    }
                }
            }
        }
    }
}

namespace {

// A stream of Windows-1251 text whose blocks after the first are read, or
// taken from one buffer of its own; the first file has that buffer prepared
// (in lane 0) and then never takes it, as when a file grows while it is read.
class OneBuffer final : public InputStream {
public:
    OneBuffer(const std::string& text, bool prepareOnce) : text_(text), prepareOnce_(prepareOnce) {}
    std::ptrdiff_t read(std::uint8_t* data, std::size_t n) override {
        n = std::min(n, text_.size() - at_);
        std::memcpy(data, text_.data() + at_, n);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    std::ptrdiff_t take(std::uint8_t*& data, std::size_t n) override {
        if (prepareOnce_) return kNotTaken;
        data = buffer_;
        return read(buffer_, std::min(n, sizeof buffer_));
    }
    void inTurns(std::size_t block, const std::function<bool()>& step, const Prepare& prepare) override {
        if (prepareOnce_) {  // (the block after the 12 bytes a run looks at first, as the next one will be)
            const std::size_t n = std::min({block, sizeof buffer_, text_.size() - at_});
            std::memcpy(buffer_, text_.data() + at_, n);
            prepare(0, buffer_, n);
        }
        while (step()) {
        }
    }
    std::int64_t expectedSize() const override { return static_cast<std::int64_t>(text_.size()); }
    std::int64_t currentSize() const override { return expectedSize(); }

private:
    static std::uint8_t buffer_[8];
    std::string text_;
    bool prepareOnce_;
    std::size_t at_ = 0;
};
std::uint8_t OneBuffer::buffer_[8];

}  // namespace

// Invalid UTF-8 in a file read on two threads, its blocks decoded ahead, is
// the same error, at the same byte and with the same hint, as in the text
// decoded in one piece: a bad byte inside a block, at its start, a character
// cut short by a block's end, a stray continuation byte after one.
TEST(Converter, BadUtf8ReadOnTwoThreadsIsTheSameError) {
    std::string base;
    for (int i = 0; i < 60; ++i) base += "строка " + std::to_string(i) + " ℵ😀\n";
    Settings settings;
    settings.quiet = true;
    for (const std::string bad : {"\xFF", "\xD0", "\xF0\x9F", "\x80", "\xD0\x80\x80"}) {
        for (const std::size_t at : {100, 127, 128, 129, 130, 300}) {
            const std::string text = base.substr(0, at) + bad + base.substr(at);
            const support::Outcome whole = support::convert(settings, text, 0, 1 << 20);
            ASSERT_FALSE(whole.ok);
            const support::Outcome file = convertFile(settings, text, 64);
            EXPECT_FALSE(file.ok);
            EXPECT_EQ(file.messages, whole.messages) << "at " << at;
        }
    }
}

// A block is taken as recoded ahead only where the stream says it was: a
// block prepared and never taken does not stand for a later one that comes in
// the same buffer, with the same length, in the next file.
TEST(Converter, ABlockPreparedAndNotTakenIsNoLaterBlock) {
    Settings settings;
    settings.from = Encoding::Windows1251;
    settings.format.format = Format::Bin;
    settings.format.eol = Eol::None;
    const std::string first = ::convert("UTF-8", "CP1251", "абвгдежзийклмноп");
    const std::string second = ::convert("UTF-8", "CP1251", "рстуфхцчшщыьэюя.");
    OneBuffer one(first, true), two(second, false);
    job::Input inputs[] = {{one, "one"}, {two, "two"}};
    job::StringSink sink;
    support::MessageText messages;
    job::Extras extras;
    extras.block = 8;
    ASSERT_TRUE(job::run(settings, inputs, sink, messages, extras).ok) << messages.text;
    EXPECT_EQ(sink.data, "abwgdevzijklmnoprstufhc~{}yx|`q.");
}

// The text format, which writes a block in one pass where its breaks are all
// LF or all CR LF, gives what the window's line-by-line recoding gives: each
// line recoded, in UTF-8 (iconv's), ended by one LF; wherever the blocks cut
// it, whatever its breaks and its upper half.
TEST(Converter, TheTextFormatGivesTheLinesRecodedEachEndedByOneLf) {
    const std::string lines[] = {"Привет, «мир» — №5…", "", "ёж $ {|} `~", "a\tб", std::string(70, 'x') + "Щ"};
    for (const std::string eol : {"\n", "\r\n", "\r", "mixed"}) {
        std::string text, expected;
        for (int i = 0; i < 30; ++i) {
            const std::string& line = lines[static_cast<std::size_t>(i) % std::size(lines)];
            text += line + (eol != "mixed" ? eol
                            : i % 3 == 0   ? "\n"
                            : i % 3 == 1   ? "\r"
                                           : "\r\n");  // (no CR right before an LF)
            expected += ::convert("CP1251", "UTF-8", recodeLine(::convert("UTF-8", "CP1251", line))) + "\n";
        }
        text += lines[0];  // (the last line without its break: it gets one)
        expected += ::convert("CP1251", "UTF-8", recodeLine(::convert("UTF-8", "CP1251", lines[0]))) + "\n";
        Settings settings;
        settings.quiet = true;
        for (const Encoding from : {Encoding::Utf8, Encoding::Windows1251}) {
            settings.from = from;
            const std::string input = from == Encoding::Utf8 ? text : ::convert("UTF-8", "CP1251", text);
            for (const std::size_t block : {5, 16, 31, 64, 4096}) {
                const support::Outcome out = support::convert(settings, input, 0, block);
                ASSERT_TRUE(out.ok) << out.messages;
                EXPECT_EQ(out.output, expected) << "breaks " << (eol == "\r\n" ? "CR LF" : eol) << ", "
                                                << encodingName(from) << ", " << block << "-byte blocks";
            }
        }
    }
}

TEST(Converter, AFileThatShrinksWhileReadIsAnError) {
    Settings settings;
    const std::string text = "текст\n";
    for (const auto& [claimed, ok] : {std::pair{1000, false}, std::pair{11, true}}) {  // (the whole file is fine)
        job::StringSink sink;
        support::MessageText messages;
        support::PieceSource file(text, 0, claimed);
        job::Input input{file, "in.txt"};
        EXPECT_EQ(job::run(settings, {&input, 1}, sink, messages).ok, ok);
        EXPECT_EQ(
            messages.text,
            ok ? "" : "sumpleks-cli: in.txt: the file shrank while it was read (11 of 1000 bytes read, 11 left)\n");
    }
}

namespace {

// The source reader, fed its input a few bytes at a time, sees the same
// literals, comments, escapes and line ends as read whole.
TEST(SourceRecoder, ReadInPiecesGivesWhatTheWholeSourceGives) {
    const std::pair<Language, std::string> sources[] = {
        {Language::Asm,
         "; 'нет'\r\nMSG: DB 'Привет, {мир}',0DH,0 ; \"x\"\nQ: DB \"Don't \"\"go\"\"\", ''''\n"
         "  CPI 'Я'\r  EX AF,AF'\n  DB 'конец'"},
        {Language::C,
         "#include \"файл.h\"\r\n/* \"не\" */ // 'x' \\\r\n 'y\nchar *s = \"Привет\\x41Б\\u0416\\\"\\\r\n"
         "\" u8\"ж?\?=\" L\"й\";\nchar c = '\\'', d = 'ъ'; int n = 1'000;\n"},
    };
    for (const auto& [language, text] : sources) {
        Settings settings;
        settings.source = language;
        const support::Outcome whole = support::convert(settings, text);
        ASSERT_TRUE(whole.ok) << whole.messages;
        for (unsigned pattern = 1; pattern <= 40; ++pattern)
            EXPECT_TRUE(whole.same(support::convert(settings, text, pattern))) << pattern << ": " << text;
    }
}

}  // namespace

// The PNG writer of the Windows build (no libpng there), read back by libpng:
// every pixel in its palette colour.
#include <png.h>

#include "formats/png_stored.h"
#include "screen/screen.h"
#include "window/window.h"

TEST(StoredPng, LibpngReadsEveryPixel) {
    sumpleks::Monitor monitor;
    sumpleks::preview::printText(monitor, u"Привет, мир!\n\x17\x13 блоки\n");
    for (const int scale : {2, 3}) {
        const sumpleks::Picture picture(monitor, scale);
        sumpleks::job::StringSink sink;
        writeStoredPng(picture, sink);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, sink.data.data(), sink.data.size())) << image.message;
        image.format = PNG_FORMAT_RGB;
        ASSERT_EQ(image.width, static_cast<png_uint_32>(picture.width()));
        ASSERT_EQ(image.height, static_cast<png_uint_32>(picture.height()));
        std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
        std::vector<std::uint8_t> row(image.width);
        int wrong = 0;
        for (int y = 0; y < picture.height(); ++y) {
            picture.row(y, 0, picture.width(), row.data());
            for (int x = 0; x < picture.width(); ++x) {
                const std::uint32_t colour = sumpleks::kPicturePalette[row[static_cast<std::size_t>(x)]];
                const std::uint8_t* p =
                    rgb.data() + 3 * (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x));
                wrong += p[0] != (colour >> 16 & 0xFF) || p[1] != (colour >> 8 & 0xFF) || p[2] != (colour & 0xFF);
            }
        }
        EXPECT_EQ(wrong, 0) << "scale " << scale;
    }
}
