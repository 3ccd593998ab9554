#include "run/converter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <cerrno>
#include <span>
#include <iterator>

#include "bridge.h"
#include "kernels.h"
#include "names.h"
#include "messages/messages.h"
#include "screen/screen.h"
#include "tape/audio.h"
#include "tape/tape.h"

namespace sumpleks {
namespace {

// The recoding of a file's blocks, in place, with the warnings about what the
// machine will not show as it looks, each at its line and column.
class Recoding final : public Converter::Blocks {
public:
    Recoding(const Settings& settings, Formatter& formatter, Reporter& reporter, std::size_t block)
        : plain_(settings.plainPunctuation),
          machine_(settings.format.machine),
          formatter_(formatter),
          reporter_(reporter),
          here_(machine_, InputDecoder::room(block)),
          ahead_{Pass(machine_, block), Pass(machine_, block), Pass(machine_, block), Pass(machine_, block)} {}

    void startFile() override { file_ = File{}; }

    bool canPrepare() const override { return true; }
    // Recodes a block of Windows-1251 text as soon as it is read, on the thread
    // that read it, as if it came after a CR (block() sees whether it did).
    // (Only making its arrays and finding the letters can throw, before the block is changed.)
    void prepare(int lane, std::uint8_t* chars, std::size_t count) override {
        Pass& pass = ahead_[lane];
        pass.chars = nullptr;  // (its last block may have gone unused)
        pass.run(chars, count, true, pass.longLines);
        pass.longLines = !shortLines(pass.scan.breaks, count);
        formatter_.prepare(lane, chars, count, pass.scan);
        pass.chars = chars;
        pass.count = count;
    }

    void block(const std::string& name, std::uint8_t* chars, std::size_t count, std::vector<Utf8Exception>& exceptions,
               int lane) override {
        // Recoded in place: the characters worth a message are their own results.
        // Where the breaks are is worth writing down when lines are long (they are
        // then walked one by one), not when they are short (the block then goes
        // out whole): the last block tells which this text has.
        // A block prepared is known by the lane the stream says prepared it, as
        // it was handed over (prepare() and this run on the same thread then).
        Pass* pass =
            lane >= 0 && lane < InputStream::kPrepareLanes && ahead_[lane].chars == chars && ahead_[lane].count == count
                ? &ahead_[lane]
                : nullptr;
        BlockScan scan;
        if (pass) {  // recoded already
            pass->chars = nullptr;
            scan = pass->scan;
            // As if after a CR: an LF first is a break of its own when there was none.
            if (!file_.lines.afterCr() && count > 0 && chars[0] == '\n') ++scan.breaks, scan.loneBreak = true;
        } else {
            pass = &here_;
            here_.run(chars, count, file_.lines.afterCr(), file_.longLines);
            scan = here_.scan;
        }
        marks_ = pass->marks.get();
        if (machineInfo(machine_).dollar) dropDollars(chars, scan);
        // The typographic characters replaced are no characters to warn about
        // (their warnings, at the places they had, come before they are replaced).
        std::vector<Utf8Exception> kept;
        std::vector<Utf8Exception>* reviewed = &exceptions;
        const bool plain = plain_ && (dropPlain(chars, scan, exceptions, kept) ||
                                      std::any_of(chars, chars + count,
                                                  [](std::uint8_t c) { return c >= 0x80 && plainFor(c).data(); }));
        if (plain) reviewed = &kept;
        file_.longLines = !shortLines(scan.breaks, count);
        if (scan.marks > 0 || !reviewed->empty()) {
            review(name, chars, count, scan, *reviewed);
        } else {  // nothing to report: only the line count moves on
            file_.line += scan.breaks;
            if (scan.afterLastBreak > 0) file_.lineStart = file_.blockStart + scan.afterLastBreak;
            if (count > 0) file_.lines.setAfterCr(scan.endsWithCr);
        }
        file_.blockStart += count;
        if (!plain) {
            formatter_.feed(chars, count, exceptions, &scan, pass == &here_ ? -1 : lane);
            return;
        }
        // Written with their replacements, which may be longer or shorter: the format finds the breaks itself.
        plainText_.clear();
        kept.clear();
        auto e = exceptions.begin();
        for (std::size_t i = 0; i < count; ++i) {
            const bool exception = e != exceptions.end() && e->index == i;
            const std::string_view with = exception ? plainFor(e->code) : plainFor(chars[i]);
            if (with.data()) {
                plainText_.append(with);
                ++replaced_;
            } else {
                if (exception) kept.push_back({plainText_.size(), e->code});
                plainText_ += static_cast<char>(chars[i]);
            }
            if (exception) ++e;
        }
        formatter_.feed(reinterpret_cast<std::uint8_t*>(plainText_.data()), plainText_.size(), kept, nullptr);
    }

    std::uint64_t replaced() const override { return replaced_; }

    void endFile(const std::string&) override {}

private:
    // What a typographic character becomes with --plain-punctuation (by its
    // Windows-1251 byte, which recoding leaves as it is, or its code point where
    // Windows-1251 lacks it); no data() for a character kept.
    static std::string_view plainFor(char32_t c) {
        switch (c) {
            case 0xAB:
            case 0xBB:
            case 0x84:
            case 0x93:
            case 0x94: return "\"";  // « » „ “ ”
            case 0x91:
            case 0x92:
            case 0x82: return "'";  // ‘ ’ ‚
            case 0x97:
            case 0x96:
            case 0x2012:
            case 0x2212: return "-";  // — – ‒ −
            case 0x85: return "...";  // …
            case 0xB9: return "N";    // №
            case 0xA0:
            case 0x2009:
            case 0x202F: return " ";                    // no-break, thin spaces
            case 0xAD: return std::string_view("", 0);  // the soft hyphen
            default: return {};
        }
    }
    // Takes the replaced characters out of the block's marks, and its exceptions
    // into kept; whether the block holds any to replace.
    bool dropPlain(const std::uint8_t* chars, BlockScan& scan, const std::vector<Utf8Exception>& exceptions,
                   std::vector<Utf8Exception>& kept) {
        bool any = false;
        std::size_t k = 0;
        for (std::size_t i = 0; i < scan.marks; ++i) {
            if (plainFor(chars[marks_[i]]).data()) any = true;
            else marks_[k++] = marks_[i];
        }
        scan.marks = k;
        for (const Utf8Exception& e : exceptions) {
            if (plainFor(e.code).data()) any = true;
            else kept.push_back(e);
        }
        return any;
    }

    // Where 24h shows "$", a "$" is no character to warn about.
    void dropDollars(const std::uint8_t* chars, BlockScan& scan) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < scan.marks; ++i)
            if (chars[marks_[i]] != '$') marks_[kept++] = marks_[i];
        scan.marks = kept;
    }

    // Walks a block's lines and reports its marked characters and its exceptions
    // in text order, each with its line and column.
    void review(const std::string& name, const std::uint8_t* chars, std::size_t n, const BlockScan& scan,
                const std::vector<Utf8Exception>& exceptions) {
        const std::size_t marks = scan.marks;
        std::size_t m = 0;
        auto e = exceptions.begin();
        const auto reportUpTo = [&](std::size_t to) {
            while ((m < marks && marks_[m] < to) || (e != exceptions.end() && e->index < to)) {
                const bool takeException = e != exceptions.end() && (m == marks || e->index < marks_[m]);
                const std::size_t at = takeException ? (e++)->index : marks_[m++];
                const std::uint64_t column = file_.blockStart + at - file_.lineStart + 1;
                if (takeException)
                    reporter_.character(name, file_.line, column, std::prev(e)->code, Utf8Decoder::kPlaceholder, true);
                else reporter_.character(name, file_.line, column, kCp1251ToUnicode[chars[at]], chars[at], false);
            }
        };
        file_.lines.split(
            chars, n, [&](std::size_t, std::size_t to) { reportUpTo(to); },
            [&](std::size_t, std::size_t end, bool continued) {
                if (!continued) ++file_.line;
                file_.lineStart = file_.blockStart + end;
            },
            LineSplitter::hint(&scan));
        reportUpTo(n);  // (none are left: line breaks are never reported)
    }

    // The recoding pass over a block, and what it needs and finds: the block's
    // own letters, the indexes of its doubtful characters and, where asked,
    // of every CR and LF (left uninitialised: written before read).
    // (The arrays are made on the first block that needs them, as long as a
    // short one's or a whole block's: most runs have no block to prepare, and
    // a short file's run is over before megabytes would be mapped.)
    struct Pass {
        Pass(Machine machine, std::size_t room) : letters(machine), room(room) {}
        void make(std::size_t count) {
            made = count <= kShort ? kShort : room;
            marks.reset(new std::uint32_t[made]);
            breaks.reset(new std::uint32_t[made]);
        }
        void run(std::uint8_t* chars, std::size_t count, bool afterCr, bool noteBreaks) {
            if (count > made) make(count);  // (before the block is changed)
            letters.find(chars, count);
            scan = recodeAndMark(chars, chars, count, marks.get(), afterCr, noteBreaks ? breaks.get() : nullptr);
            letters.set(chars);
        }
        static constexpr std::size_t kShort = 4096;
        OwnLetters letters;
        const std::size_t room;
        std::size_t made = 0;  // entries of marks and breaks
        std::unique_ptr<std::uint32_t[]> marks, breaks;
        BlockScan scan;
        // Prepared blocks: the last one's lines were long; the one recoded and not
        // yet handed to block() (nullptr when none), and its length.
        bool longLines = true;
        const std::uint8_t* chars = nullptr;
        std::size_t count = 0;
    };
    // The breaks of a recoded block are where its text's were: CR and LF are
    // their own results, and no other character's.
    static_assert([] {
        for (std::size_t c = 0; c < 256; ++c)
            if ((kRecodeTable[c] == '\r') != (c == '\r') || (kRecodeTable[c] == '\n') != (c == '\n')) return false;
        return true;
    }());

    const bool plain_;
    std::string plainText_;  // a block with its typographic characters replaced
    std::uint64_t replaced_ = 0;
    const Machine machine_;
    Formatter& formatter_;
    Reporter& reporter_;
    Pass here_;      // for the blocks recoded in their turn
    Pass ahead_[4];  // for those prepared, by the thread that read them (one a lane)
    static_assert(InputStream::kPrepareLanes == 4 && Formatter::kPrepareLanes == InputStream::kPrepareLanes);
    std::uint32_t* marks_ = nullptr;  // the current block's doubtful characters (its pass's)
    // The current file: where its lines start. Reset whole for each file.
    struct File {
        std::uint64_t line = 1, lineStart = 0, blockStart = 0;
        LineSplitter lines;
        bool longLines = true;  // the last block's lines were long: note where the next one's breaks are
    } file_;
};

// --decode: the machine's bytes as text, up to the 00h that ends a text for the
// machine's print routine, with the monitor's commands reported where they stand.
class MachineText final : public Converter::Blocks {
public:
    MachineText(const Settings& settings, Formatter& formatter, Reporter& reporter, Diagnostics& messages)
        : settings_(settings), formatter_(formatter), reporter_(reporter), messages_(messages) {}

    void startFile() override { file_ = File{}; }

    void block(const std::string& name, std::uint8_t* chars, std::size_t count, std::vector<Utf8Exception>& exceptions,
               int) override {
        // The machine prints a text up to its 00h byte.
        if (file_.ended) {
            file_.hidden += count;
            return;
        }
        const auto* zero = static_cast<const std::uint8_t*>(std::memchr(chars, 0, count));
        const std::size_t shown = zero ? static_cast<std::size_t>(zero - chars) : count;
        if (zero) {
            file_.ended = true;
            file_.hidden += count - shown - 1;
            while (!exceptions.empty() && exceptions.back().index >= shown) exceptions.pop_back();
        }
        for (std::size_t i = 0; i < shown; ++i) {  // the control codes the machine does not show
            const std::uint8_t c = chars[i];
            file_.at.advance(c);
            if (c != '\r' && c != '\n' && c < 0x80 && monitorCommand(c, settings_.format.machine))
                reporter_.character(name, file_.at.line, file_.at.column, c, c, false);
        }
        formatter_.feed(chars, shown, exceptions);
    }

    void endFile(const std::string& name) override {
        if (file_.hidden > 0 && !settings_.quiet)
            messages_.note(Message("decode.after-zero", {{"n", file_.hidden}}), {name});
    }

private:
    const Settings& settings_;
    Formatter& formatter_;
    Reporter& reporter_;
    Diagnostics& messages_;
    struct File {
        LinePosition at;           // where the text has got to
        std::uint64_t hidden = 0;  // bytes after the 00h that ends the text
        bool ended = false;        // that 00h has come
    } file_;
};

// The machine's own bytes, to be written as they are (the windows' save: their
// output area holds the recoded text already).
class MachineBytes final : public Converter::Blocks {
public:
    explicit MachineBytes(Formatter& formatter) : formatter_(formatter) {}
    void startFile() override {}
    void block(const std::string&, std::uint8_t* chars, std::size_t count, std::vector<Utf8Exception>& exceptions,
               int) override {
        formatter_.feed(chars, count, exceptions);
    }
    void endFile(const std::string&) override {}

private:
    Formatter& formatter_;
};

}  // namespace

Converter::Converter(const Settings& settings, Formatter& formatter, Diagnostics& messages, std::size_t block)
    : settings_(settings),
      formatter_(formatter),
      messages_(messages),
      input_(settings_.from, block),
      reporter_(settings_, messages) {
    if (settings_.format.decode) blocks_ = std::make_unique<MachineText>(settings_, formatter_, reporter_, messages_);
    else if (settings_.from == Encoding::Machine) blocks_ = std::make_unique<MachineBytes>(formatter_);
    else blocks_ = std::make_unique<Recoding>(settings_, formatter_, reporter_, block);
}

Converter::~Converter() = default;

bool Converter::convert(InputStream& input, const std::string& name, const MachineInfo* tape) {
    if (tape) return convertTape(input, name, *tape);
    const auto fail = [&] {
        messages_.error(input_.error(), {name});
        return false;
    };
    reporter_.startFile();
    blocks_->startFile();
    if (!input_.start(input, !settings_.format.decode)) return fail();
    // The first block (start() read it), then the others a step each. Where each
    // block can be decoded and recoded as soon as it is read (UTF-8, whatever the
    // format; Windows-1251 to bin, which then goes out as it is), a file has its
    // steps run on two threads in turn, each block decoded and recoded by the
    // thread that read it. (Windows-1251 to a heavier format was measured slower
    // so on the AVX2 kernel: the steps' work passed from core to core.)
    // (Text from a pipe or a terminal is passed on block by block, as it comes.)
    const bool stream = input.expectedSize() < 0;
    const auto step = [&] {
        if (!input_.next()) return false;
        // (A character split by the block's start, where the block was decoded ahead, goes first.)
        if (const std::span<std::uint8_t> joined = input_.joined(); !joined.empty())
            blocks_->block(name, joined.data(), joined.size(), input_.joinedExceptions(), -1);
        blocks_->block(name, input_.chars(), input_.count(), input_.exceptions(), input_.preparedLane());
        if (stream) formatter_.passOn();
        return true;
    };
    InputStream::Prepare prepare;
    if (input_.charsAreBytes() && blocks_->canPrepare())
        prepare = [&](int lane, std::uint8_t* data, std::size_t n) { blocks_->prepare(lane, data, n); };
    // UTF-8 is decoded ahead too, and then recoded.
    const bool utf8Ahead = blocks_->canPrepare() && input.expectedSize() > static_cast<std::int64_t>(input_.block()) &&
                           input_.canDecodeAhead();
    if (utf8Ahead)
        prepare = [&](int lane, std::uint8_t* data, std::size_t n) {
            const std::span<std::uint8_t> chars = input_.decodeAhead(lane, data, n);
            blocks_->prepare(lane, chars.data(), chars.size());
        };
    if (step()) {
        if (prepare && (formatter_.light() || utf8Ahead)) input.inTurns(input_.block(), step, prepare);
        else
            while (step()) {
            }
    }
    if (!input_.error().empty() || !input_.finish()) return fail();
    blocks_->endFile(name);
    reporter_.endFile(name);
    formatter_.endFile();
    return true;
}

namespace {

// "3000h-30FFh"
std::string addresses(const tape::Block& b) { return tape::hexAddress(b.start) + "-" + tape::hexAddress(b.end); }

}  // namespace

// A tape's blocks: a tape file's one (read whole: a block holds 64 KiB at most),
// or those a recording holds (read as it streams). False, with a message, when
// none could be read.
bool Converter::readTape(InputStream& input, const std::string& name, const MachineInfo& machine,
                         const EachBlock& each) {
    std::vector<std::uint8_t> head(12);
    std::size_t size = 0;
    for (std::ptrdiff_t n = 1; n > 0 && size < head.size(); size += static_cast<std::size_t>(n)) {
        n = input.read(head.data() + size, head.size() - size);
        if (n < 0) {
            messages_.error(cannotRead(errno), {name});
            return false;
        }
        if (n == 0) break;
    }
    head.resize(size);
    // A recording by its name or its first bytes.
    if (tape::audio::isRecordingName(name) || tape::audio::isRecording(head.data(), size))
        return readRecording(input, name, machine, head, each);

    constexpr std::size_t kLongest = 0x10000 + 16;  // a full block with its addresses and trailer, and room to spare
    std::vector<std::uint8_t> file(kLongest + 1);
    std::memcpy(file.data(), head.data(), size);
    for (;;) {
        const std::ptrdiff_t n = input.read(file.data() + size, file.size() - size);
        if (n < 0) {
            messages_.error(cannotRead(errno), {name});
            return false;
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
        if (size > kLongest) {
            messages_.error(Message("tape.file-too-long", {{"machine", std::string(machine.russian)}}), {name});
            return false;
        }
    }
    file.resize(size);
    tape::Block block = tape::read(machine, file);
    each({std::move(file), std::move(block), -1, {}});
    return true;
}

bool Converter::readRecording(InputStream& input, const std::string& name, const MachineInfo& machine,
                              const std::vector<std::uint8_t>& head, const EachBlock& each) {
    tape::audio::Reader reader(machine);
    const auto failed = [&] {
        messages_.progressDone();
        messages_.error(reader.error(), {name});
        return false;
    };
    if (!reader.feed(head.data(), head.size())) return failed();
    const auto pass = [&] {
        for (tape::audio::Found& f : reader.take())
            each({std::move(f.file), std::move(f.block), f.leader, std::move(f.lost)});
    };
    // (A pipe from a sound card gives a few kilobytes at a time: each block is passed on as it ends.)
    std::vector<std::uint8_t> buffer(1 << 16);
    const auto started = std::chrono::steady_clock::now();
    auto shownAt = started;
    for (;;) {
        const std::ptrdiff_t n = input.read(buffer.data(), buffer.size());
        if (n < 0) {
            messages_.progressDone();
            messages_.error(cannotRead(errno), {name});
            return false;
        }
        if (n == 0) break;
        if (!reader.feed(buffer.data(), static_cast<std::size_t>(n))) return failed();
        pass();
        // A long read shows how far it has come, where a person watches.
        const auto now = std::chrono::steady_clock::now();
        if (settings_.progress && now - started > std::chrono::seconds(1) &&
            now - shownAt > std::chrono::milliseconds(200)) {
            shownAt = now;
            messages_.progress(name, reader.seconds(), reader.blocksSoFar());
        }
    }
    messages_.progressDone();
    if (!reader.finish()) return failed();
    if (reader.blocks().empty()) {
        messages_.error(reader.nothingFound(), {name});
        return false;
    }
    pass();
    return true;
}

// What is wrong with a tape's block, for the message; empty when it is sound.
// A checksum that fails for the machine but holds by another machine's rule
// names that machine.
Message Converter::tapeProblem(const TapeBlock& t, const MachineInfo& machine) const {
    if (!t.lost.empty()) return t.lost;
    if (t.block.error.empty()) return {};
    std::vector<std::pair<std::string_view, Arg>> args{{"machine", std::string(machine.russian)},
                                                       {"problem", t.block.error.nested()}};
    if (t.block.checksumWrong)
        for (const MachineInfo& other : machines())
            if (other.id != machine.id && tape::read(other, t.file).error.empty()) {
                args.emplace_back("other", std::string(other.russian));
                args.emplace_back("option", OptionArg{"machine", std::string(other.name)});
                return Message(t.recorded() ? "tape.unsound-block-other" : "tape.unsound-file-other", std::move(args));
            }
    return Message(t.recorded() ? "tape.unsound-block" : "tape.unsound-file", std::move(args));
}

// The tape's blocks checked as the machine's monitor checks them, and then
// either copied (--format tape: one block, the one --block names where there
// are several) or their texts decoded, each in turn as it is read (a recording
// from a sound card prints each block as it ends): the data block, or the text
// of a program this tool wrote.
bool Converter::convertTape(InputStream& input, const std::string& name, const MachineInfo& machine) {
    std::vector<TapeBlock> blocks;
    // A block's problem (or news) as said of it: "block 2 at 14.1 s: ..." where the tape has several or is a recording.
    const auto of = [&](std::size_t i, Message what) {
        if (blocks.size() == 1 && !blocks[i].recorded()) return what;
        return Message(blocks[i].recorded() ? "tape.block-at" : "tape.block",
                       {{"number", std::uint64_t(i + 1)}, {"seconds", blocks[i].seconds}, {"what", what.nested()}});
    };
    const auto placeOf = [&](std::size_t i) {
        Place p{name};
        if (blocks[i].recorded()) p.seconds = blocks[i].seconds;
        return p;
    };
    // The blocks found, one a line: an error where --block names none of them, or none was named.
    const auto refuse = [&] {
        LinesArg list;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const Message problem = tapeProblem(blocks[i], machine);
            const bool known = blocks[i].lost.empty() || blocks[i].file.size() >= 4;
            list.lines.push_back(
                Message("tape.listed",
                        {{"number", std::uint64_t(i + 1)},
                         {"seconds", blocks[i].seconds},
                         {"machine", std::string(machine.russian)},
                         {"addresses", known ? addresses(blocks[i].block) + ", " : std::string()},
                         {"state", problem.empty() ? Message("tape.checksum-good").nested() : problem.nested()}}));
        }
        const Message holds("tape.holds", {{"n", std::uint64_t(blocks.size())}, {"list", std::move(list)}});
        messages_.error(
            settings_.block
                ? Message("tape.no-such-block", {{"number", std::uint64_t(settings_.block)}, {"holds", holds.nested()}})
                : Message("tape.choose", {{"holds", holds.nested()}, {"option", OptionArg{"block", "N"}}}),
            {name});
        return false;
    };
    if (!settings_.format.decode) {
        if (!readTape(input, name, machine, [&](TapeBlock&& t) { blocks.push_back(std::move(t)); })) return false;
        const bool several = blocks.size() > 1;
        std::size_t chosen = 0;
        if (settings_.block > blocks.size() || (settings_.block == 0 && several)) return refuse();
        if (settings_.block) chosen = settings_.block - 1;
        const TapeBlock& t = blocks[chosen];
        if (Message problem = tapeProblem(t, machine); !problem.empty()) {
            messages_.error(of(chosen, std::move(problem)), placeOf(chosen));
            return false;
        }
        formatter_.copy(t.block.start, {t.file.data() + t.block.offset, t.block.size});
        return true;
    }
    bool allSound = true;
    // Where a tape has several blocks, each sound one is named (the first once the second comes).
    const auto named = [&](std::size_t i) {
        if (!settings_.quiet)
            messages_.note(of(i, Message("tape.sound", {{"addresses", addresses(blocks[i].block)}})), placeOf(i));
    };
    // --block N: that block alone is read back, and the others only listed where it is not there.
    const bool one = settings_.block > 0;
    const bool read = readTape(input, name, machine, [&](TapeBlock&& block) {
        blocks.push_back(std::move(block));
        const std::size_t i = blocks.size() - 1;
        const TapeBlock& t = blocks[i];
        if (one && i + 1 != settings_.block) return;
        if (i == 1 && allSound && !one) named(0);  // (allSound: so far, that is the first block)
        if (Message problem = tapeProblem(t, machine); !problem.empty()) {
            messages_.error(of(i, std::move(problem)), placeOf(i));
            allSound = false;
            return;
        }
        if (i > 0 || one) named(i);
        if (t.block.leadingSync && !settings_.quiet) messages_.note(Message("tape.leading-sync"), {name});
        if (t.block.unchecked && !settings_.quiet)
            messages_.warning(of(i, Message(t.recorded() ? "tape.block-unchecked" : "tape.file-unchecked",
                                            {{"machine", std::string(machine.russian)}})),
                              placeOf(i));
        decodeBlock(name, machine, t);
        if (t.recorded()) formatter_.release();
        // (Only the addresses and the place are needed of a block once decoded.)
        blocks[i].file = {};
    });
    if (read && one && blocks.size() < settings_.block) return refuse();
    return read && allSound;
}

void Converter::decodeBlock(const std::string& name, const MachineInfo& machine, const TapeBlock& t) {
    std::vector<std::uint8_t> file = t.file;
    std::size_t offset = t.block.offset, count = t.block.size, textOffset = 0, textSize = 0;
    const std::span<const std::uint8_t> data(file.data() + t.block.offset, t.block.size);
    if (tape::isProgram(machine, t.block.start, data, textOffset, textSize)) {
        offset += textOffset;
        count = textSize;
    }
    reporter_.startFile();
    blocks_->startFile();
    std::vector<Utf8Exception> none;
    blocks_->block(name, file.data() + offset, count, none, -1);
    blocks_->endFile(name);
    reporter_.endFile(name);
    formatter_.endFile();
}

}  // namespace sumpleks
