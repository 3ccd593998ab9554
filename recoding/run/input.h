// The input of sumpleks-cli: where a file's bytes come from, and their decoding
// into Windows-1251 characters, block by block, whatever encoding they are in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "block_memory.h"
#include "codepages.h"
#include "messages/messages.h"
#include "run/settings.h"
#include "utf8.h"

namespace sumpleks {

// Where an input's bytes come from (a file, a pipe, a test's text).
class InputStream {
public:
    virtual ~InputStream() = default;
    // Reads up to n bytes; 0 at the end, -1 on an error (errno set).
    virtual std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) = 0;
    // The next bytes, up to n, in a buffer of the stream's own, which the caller
    // may change and which stays valid until the next call: a stream that reads
    // ahead on another thread hands over what it read while it reads on. As
    // read(), or kNotTaken where the stream hands out no buffers (read() then).
    static constexpr std::ptrdiff_t kNotTaken = -2;
    virtual std::ptrdiff_t take(std::uint8_t*& data, std::size_t n) {
        (void)data, (void)n;
        return kNotTaken;
    }
    // Runs step until it returns false; each step takes the next block (take()
    // or read(), as much as block at a time) and handles it. A stream that can
    // read anywhere in its file may run the steps on two threads in turn, never
    // two at once and always in order: each thread reads the block of its next
    // step while the other runs the step before, so that a block is read and
    // handled on one core, in its cache. Such a stream also calls prepare, where
    // given, on each block it reads, as soon as it is read and on the thread
    // that read it (so two can run at once, in different lanes), before its step; a
    // block that is then not taken as it is (a step took none, or more) is
    // read again, unprepared, in a buffer of its own. An exception from a step
    // ends the run and comes out of inTurns; one from prepare leaves the block
    // unprepared, so prepare must leave it as it was when it throws. Lanes are
    // numbered from 0 to kPrepareLanes - 1, each with one block at a time.
    static constexpr int kPrepareLanes = 4;
    // The lane whose prepare ran on the block the last take() handed over, that
    // very block as read; -1 when it was not prepared (or not taken).
    virtual int takenLane() const { return -1; }
    using Prepare = std::function<void(int lane, std::uint8_t* data, std::size_t n)>;
    virtual void inTurns(std::size_t block, const std::function<bool()>& step, const Prepare& prepare = {}) {
        (void)block, (void)prepare;
        while (step()) {
        }
    }
    // For a regular file: its size when opened, from where reading starts, so a
    // file that shrinks while it is read is an error rather than a silently
    // shorter output; and its size now, from there too. -1 otherwise.
    virtual std::int64_t expectedSize() const { return -1; }
    virtual std::int64_t currentSize() const { return -1; }
};

// Text in UTF-16 without a byte-order mark: most of its code units have a high
// byte of 00h (Latin) or 04h (Cyrillic). Encoding::Utf8 when it does not look so.
Encoding guessUtf16(const std::uint8_t* p, std::size_t n);

// One input file as Windows-1251 characters, block by block. A UTF-16
// byte-order mark wins over the encoding asked for; CP866, KOI8-R and UTF-16
// become UTF-8 first, which the one UTF-8 decoder reads; a character Windows-1251
// lacks is a '?' listed among the block's exceptions. The machine's own bytes
// (--decode) pass as they are.
class InputDecoder {
public:
    // block: how much is read at a time.
    InputDecoder(Encoding from, std::size_t block);
    // Room for what a block of that size becomes at any step, and so for its characters:
    // a single-byte encoding takes at most three bytes a character in UTF-8, and so does
    // UTF-16 (with the few bytes carried over).
    static constexpr std::size_t room(std::size_t block) { return 3 * block + 16; }

    // Starts a file: reads its first bytes and settles its encoding. guessUtf16:
    // refuse UTF-8 input that looks like UTF-16 without a mark. False with error() set.
    bool start(InputStream& input, bool guessUtf16);
    // The next block into chars()/count()/exceptions(); false at the end of the
    // input, or on an error (then error() is set).
    bool next();
    // After the last block: false (error() set) when the text ends inside a
    // character or the file shrank while it was read.
    bool finish();

    std::uint8_t* chars() const { return chars_; }
    std::size_t count() const { return count_; }
    std::vector<Utf8Exception>& exceptions() { return exceptions_; }
    const Message& error() const { return error_; }
    // The lane that prepared the block now in chars() (InputStream::takenLane), or -1.
    int preparedLane() const { return lane_; }

    // UTF-8 may be decoded ahead of its turn, by the thread that read the block
    // (InputStream::Prepare): decodeAhead() decodes the block in lane into a
    // buffer of the lane's and returns its characters, which next() then hands
    // over as chars(). (The other encodings are made UTF-8 first, in the
    // decoder's one buffer.)
    // False where it cannot (another encoding); else the lanes' buffers are made.
    bool canDecodeAhead();
    std::span<std::uint8_t> decodeAhead(int lane, std::uint8_t* data, std::size_t n);
    // With a block decoded ahead: the character that the block before left
    // unfinished and this one finished, which comes before chars(); else empty.
    std::span<std::uint8_t> joined() { return {joined_, joinedCount_}; }
    std::vector<Utf8Exception>& joinedExceptions() { return joinedExceptions_; }
    // How much is read at a time in this input (start() settles it).
    std::size_t block() const { return block_; }
    // The characters of each block are its bytes as read, in the stream's buffer
    // (Windows-1251), once start() has settled the encoding.
    bool charsAreBytes() const { return file_.from == Encoding::Windows1251; }

private:
    bool fail(Message what);
    bool readSample(const std::uint8_t* raw, std::size_t n, std::uint64_t start, std::uint64_t from,
                    std::string& sample);

    const Encoding asked_;
    // The buffers for a block of this input: at most limit_ bytes, fewer for a short file.
    void makeBuffers(const InputStream& input);
    const std::size_t limit_;
    std::size_t block_ = 0, capacity_ = 0;
    // Buffers for one block at each step, in one piece of memory; left
    // uninitialised, they are always written before being read.
    BlockMemory memory_;
    bool huge_ = false;  // memory_ is in huge pages
    std::uint8_t *raw_ = nullptr, *utf8_ = nullptr, *text_ = nullptr;

    // The current file, reset whole by start().
    struct File {
        InputStream* input = nullptr;
        Encoding from = Encoding::Utf8;
        std::size_t skip = 0;       // a byte-order mark still to skip
        std::ptrdiff_t first = -1;  // bytes of the first block, read by start() and not yet handed out
        std::uint64_t offset = 0;   // bytes read so far
        std::optional<CodePage> page;
        std::optional<Utf16Decoder> utf16;
        Utf8Decoder utf8;
        std::string tail;  // the last bytes read, where a character cut off by the block's end begins
    } file_;
    std::uint8_t* chars_ = nullptr;
    std::size_t count_ = 0;
    int lane_ = -1;
    std::vector<Utf8Exception> exceptions_;
    // Blocks decoded ahead, one a lane; and the character joined before chars().
    struct Ahead {
        Utf8Ahead utf8;
        std::uint8_t* chars = nullptr;  // its characters, in aheadMemory_
        bool decoded = false;           // the lane's block was decoded, and not yet handed over
    } ahead_[InputStream::kPrepareLanes];
    BlockMemory aheadMemory_;  // a block's room for each lane (a UTF-8 block's characters are fewer than its bytes)
    std::size_t aheadBlock_ = 0;
    bool takeDecoded(Ahead& ahead, std::uint8_t* raw, std::size_t n);
    bool badUtf8(const std::uint8_t* raw, std::size_t n);
    void keepTail(const std::uint8_t* raw, std::size_t n);
    std::uint8_t joined_[1] = {};
    std::size_t joinedCount_ = 0;
    std::vector<Utf8Exception> joinedExceptions_;
    Message error_;

    static constexpr std::size_t kSample = 4096;  // bytes an encoding is guessed from
    static constexpr std::size_t kTail = 3;       // bytes of a character that may begin in the last block
};

}  // namespace sumpleks
