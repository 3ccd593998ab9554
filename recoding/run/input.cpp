#include "run/input.h"

#include <stdexcept>

#include <algorithm>
#include <cerrno>

#include "messages/messages.h"
#include "bridge.h"
#include "run/encoding_guess.h"
#include "run/option_tables.h"

namespace sumpleks {

Encoding guessUtf16(const std::uint8_t* p, std::size_t n) {
    if (n < 4) return Encoding::Utf8;
    std::size_t odd = 0, even = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        even += p[i] == 0 || p[i] == 4;
        odd += p[i + 1] == 0 || p[i + 1] == 4;
    }
    const std::size_t units = n / 2;
    if (odd * 10 >= units * 6 && even * 10 < units * 2) return Encoding::Utf16Le;
    if (even * 10 >= units * 6 && odd * 10 < units * 2) return Encoding::Utf16Be;
    return Encoding::Utf8;
}

namespace {

// Reads until at least want bytes are in, or the input ends; the bytes read or -1.
std::ptrdiff_t readAtLeast(InputStream& source, std::uint8_t* buffer, std::size_t room, std::size_t want) {
    std::size_t have = 0;
    while (have < want) {
        const std::ptrdiff_t got = source.read(buffer + have, room - have);
        if (got < 0) return got;
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(have);
}

}  // namespace

const char* encodingName(Encoding e) {
    return e == Encoding::Machine ? "bin" : encodingEntry(e).name.data();  // (the table's names are literals)
}

const std::array<char32_t, 256>& characterTable(Encoding e) {
    static const std::array<char32_t, 256> cp1251 = [] {
        std::array<char32_t, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[static_cast<std::size_t>(b)] = kCp1251ToUnicode[static_cast<std::size_t>(b)];
        return table;
    }();
    return e == Encoding::Cp866   ? codePageTable(CodePage::Cp866)
           : e == Encoding::Koi8r ? codePageTable(CodePage::Koi8r)
                                  : cp1251;
}

InputDecoder::InputDecoder(Encoding from, std::size_t block) : asked_(from), limit_(block) {}

void InputDecoder::makeBuffers(const InputStream& input) {
    // A file known to be short is read in a block of its size (whole 4 KiB,
    // never less than the sample), in ordinary memory: a one-line file's run
    // then maps, clears and unmaps no megabytes, which would take longer than
    // the rest of it. Anything else, in blocks of the full size, in huge pages.
    const std::int64_t size = input.expectedSize();
    const bool small = size >= 0 && size < static_cast<std::int64_t>(limit_);
    const std::size_t block =
        small ? std::min(limit_, std::max<std::size_t>(kSample, (static_cast<std::size_t>(size) + 4096) / 4096 * 4096))
              : limit_;
    if (block > capacity_ || (!small && !huge_)) {
        memory_.reset();  // (before the next is made: both may be large)
        memory_ = allocateBlockMemory(block + 2 * room(block), !small);
        capacity_ = block;
        huge_ = !small;
    }
    block_ = block;
    raw_ = memory_.get();
    utf8_ = raw_ + block;
    text_ = utf8_ + room(block);
}

bool InputDecoder::fail(Message what) {
    error_ = std::move(what);
    return false;
}

bool InputDecoder::start(InputStream& input, bool guessUtf16Text) {
    file_ = File{};
    file_.input = &input;
    error_ = {};
    // The first bytes tell a UTF-16 text by its byte-order mark. (The whole of a
    // short file, or the same first bytes however the input comes: the guess
    // below depends on nothing else.)
    makeBuffers(input);
    std::uint8_t* const raw = raw_;
    const std::ptrdiff_t got = readAtLeast(input, raw, block_, std::min<std::size_t>(block_, kSample));
    if (got < 0) return fail(cannotRead(errno));
    file_.first = got;
    Encoding from = asked_;
    if (from == Encoding::Utf8 || from == Encoding::Utf16 || from == Encoding::Utf16Le || from == Encoding::Utf16Be) {
        if (got >= 2 && raw[0] == 0xFF && raw[1] == 0xFE) from = Encoding::Utf16Le, file_.skip = 2;
        if (got >= 2 && raw[0] == 0xFE && raw[1] == 0xFF) from = Encoding::Utf16Be, file_.skip = 2;
    }
    if (from == Encoding::Utf16) from = Encoding::Utf16Le;  // (no mark: as Windows writes it)
    if (from == Encoding::Utf8 && guessUtf16Text) {
        const Encoding guess = guessUtf16(raw, static_cast<std::size_t>(got));
        if (guess != Encoding::Utf8)
            return fail(Message("input.utf16-without-bom", {{"try", OptionArg{"from", encodingName(guess)}}}));
    }
    file_.from = from;
    if (from == Encoding::Cp866) file_.page = CodePage::Cp866;
    if (from == Encoding::Koi8r) file_.page = CodePage::Koi8r;
    if (from == Encoding::Utf16Le || from == Encoding::Utf16Be)
        file_.utf16.emplace(from == Encoding::Utf16Be, file_.skip);
    return true;
}

bool InputDecoder::next() {
    File& f = file_;
    std::uint8_t* raw = raw_;
    std::ptrdiff_t got = f.first;
    f.first = -1;
    lane_ = -1;
    if (got < 0) {
        // A stream that reads ahead lends the block it has read; another reads into ours.
        got = f.input->take(raw, block_);
        if (got == InputStream::kNotTaken) raw = raw_, got = f.input->read(raw, block_);
        else lane_ = f.input->takenLane();
    }
    joinedCount_ = 0;
    if (got < 0) return fail(cannotRead(errno));
    if (got == 0) return false;
    const auto n = static_cast<std::size_t>(got);
    f.offset += n;
    exceptions_.clear();
    chars_ = raw;
    count_ = n;
    if (f.from == Encoding::Machine || f.from == Encoding::Windows1251) return true;
    if (lane_ >= 0 && ahead_[lane_].decoded) return takeDecoded(ahead_[lane_], raw, n);

    // CP866, KOI8-R and UTF-16 are first made UTF-8, which the one decoder reads.
    const std::uint8_t* utf8 = raw;
    std::size_t utf8Size = n;
    if (f.page) {
        utf8Size = codePageToUtf8(*f.page, raw, n, utf8_);
        utf8 = utf8_;
    } else if (f.utf16) {
        const std::ptrdiff_t w = f.utf16->decode(raw + f.skip, n - f.skip, utf8_);
        f.skip = 0;
        if (w < 0)
            return fail(Message("input.bad-utf16",
                                {{"encoding", std::string(f.from == Encoding::Utf16Le ? "UTF-16LE" : "UTF-16BE")},
                                 {"offset", std::uint64_t(f.utf16->errorOffset())}}));
        utf8 = utf8_;
        utf8Size = static_cast<std::size_t>(w);
    }
    const std::ptrdiff_t w = f.utf8.decode(utf8, utf8Size, text_, exceptions_);
    if (w < 0) return badUtf8(raw, n);
    chars_ = text_;
    count_ = static_cast<std::size_t>(w);
    if (f.from == Encoding::Utf8) keepTail(raw, n);
    return true;
}

// The last bytes read, where a character cut off by the next block's start begins.
void InputDecoder::keepTail(const std::uint8_t* raw, std::size_t n) {
    std::string& tail = file_.tail;
    tail.append(reinterpret_cast<const char*>(raw + n - std::min(n, kTail)), std::min(n, kTail));
    if (tail.size() > kTail) tail.erase(0, tail.size() - kTail);
}

// The error of invalid UTF-8 (of the block in raw, just read), with a hint of
// the encoding the text may be in instead.
bool InputDecoder::badUtf8(const std::uint8_t* raw, std::size_t n) {
    File& f = file_;
    Message hint;
    if (f.from == Encoding::Utf8) {
        // Judged on the text from the bad byte on, wherever the blocks were cut.
        std::string sample;
        if (!readSample(raw, n, f.offset - n, f.utf8.errorOffset(), sample)) return fail(cannotRead(errno));
        hint = encodingHint(reinterpret_cast<const std::uint8_t*>(sample.data()), sample.size());
    }
    return fail(Message("input.bad-utf8", {{"offset", std::uint64_t(f.utf8.errorOffset())}, {"hint", hint.nested()}}));
}

bool InputDecoder::canDecodeAhead() {
    if (file_.from != Encoding::Utf8) return false;
    if (aheadBlock_ != block_) {
        constexpr std::size_t kSlack = 64;  // (the vector kernels store whole vectors)
        aheadMemory_.reset();
        aheadMemory_ = allocateBlockMemory(InputStream::kPrepareLanes * (block_ + kSlack));
        aheadBlock_ = block_;
        for (int lane = 0; lane < InputStream::kPrepareLanes; ++lane)
            ahead_[lane].chars = aheadMemory_.get() + static_cast<std::size_t>(lane) * (block_ + kSlack);
    }
    return true;
}

std::span<std::uint8_t> InputDecoder::decodeAhead(int lane, std::uint8_t* data, std::size_t n) {
    Ahead& ahead = ahead_[lane];
    ahead.decoded = false;
    if (n > aheadBlock_) throw std::length_error("a block longer than the input's");  // (left to its turn)
    Utf8Decoder::decodeAhead(data, n, ahead.chars, ahead.utf8);
    ahead.decoded = true;
    return {ahead.chars, ahead.utf8.count};
}

// A block decoded ahead, in its turn (as read in raw: where it went wrong, the
// error's hint is judged on its bytes).
bool InputDecoder::takeDecoded(Ahead& ahead, std::uint8_t* raw, std::size_t n) {
    File& f = file_;
    ahead.decoded = false;
    joinedExceptions_.clear();
    if (!f.utf8.join(raw, n, ahead.utf8, joined_, joinedCount_, joinedExceptions_)) return badUtf8(raw, n);
    chars_ = ahead.chars;
    count_ = ahead.utf8.count;
    exceptions_.swap(ahead.utf8.exceptions);
    keepTail(raw, n);
    return true;
}

bool InputDecoder::finish() {
    const File& f = file_;
    const std::int64_t expected = f.input->expectedSize();
    // Ending before the size it had is an error only where the file is now
    // shorter: a file of the kernel's (sysfs says 4096 bytes) tells a size its text does not have.
    if (expected >= 0 && static_cast<std::int64_t>(f.offset) < expected) {
        const std::int64_t now = f.input->currentSize();
        if (now < expected) {
            const std::vector<std::pair<std::string_view, Arg>> args{
                {"read", std::uint64_t(f.offset)},
                {"expected", std::uint64_t(expected)},
                {"left", std::uint64_t(std::max<std::int64_t>(now, 0))}};
            return fail(Message(now >= 0 ? "input.shrank-to" : "input.shrank", args));
        }
    }
    if (f.utf16 && !f.utf16->finish()) return fail(Message("input.ends-inside"));
    if (f.from != Encoding::Machine && f.from != Encoding::Windows1251 && !file_.utf8.finish())
        return fail(Message("input.bad-utf8-at-end", {{"offset", std::uint64_t(f.utf8.errorOffset())}}));
    return true;
}

// The kSample bytes of the input from offset from on (fewer at its end), given
// the block in [raw, raw + n) that starts at offset start and the bytes just
// before it (the tail), where a bad character cut by the block's start begins;
// reading on as needed.
bool InputDecoder::readSample(const std::uint8_t* raw, std::size_t n, std::uint64_t start, std::uint64_t from,
                              std::string& sample) {
    const std::string& tail = file_.tail;
    const std::uint64_t tailStart = start - tail.size();
    if (from < start) sample = tail.substr(static_cast<std::size_t>(std::max(from, tailStart) - tailStart));
    sample.append(raw + (std::max(from, start) - start), raw + n);
    while (sample.size() < kSample) {
        const std::ptrdiff_t got = file_.input->read(utf8_, block_);
        if (got < 0) return false;
        if (got == 0) break;
        sample.append(reinterpret_cast<const char*>(utf8_), static_cast<std::size_t>(got));
    }
    if (sample.size() > kSample) sample.resize(kSample);
    return true;
}

}  // namespace sumpleks
