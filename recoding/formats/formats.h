// What sumpleks-cli writes: the recoded text in one of its output formats, or,
// when decoding, the machine's text as Unicode.
//
// A formatter is fed the text as Windows-1251 characters (after recoding, the
// machine's codes), block by block, with line breaks in it as CR, LF or CR LF.
// Every input line becomes one output line, ended the way the format ends lines,
// so text that does not end with a line break still gets one, and text that does
// gets no empty line after it: the same lines the window gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernels.h"
#include "formats/lines.h"
#include "machines.h"
#include "messages/messages.h"
#include "utf8.h"

namespace sumpleks {

// Where formatted output goes.
class Sink {
public:
    struct Piece {
        const char* data;
        std::size_t size;
    };
    virtual ~Sink() = default;
    // Writes the pieces in order, as one output.
    virtual void write(std::span<const Piece> pieces) = 0;
    // What was written so far is final: output held back may be passed on.
    virtual void release() {}
};

enum class Format { Text, Bin, Asm, Hex, C, Screen, Png, Tape, Program };
enum class Eol { CrLf, Cr, Lf, None };

struct FormatOptions {
    Format format = Format::Text;
    Eol eol = Eol::CrLf;
    bool zero = false;      // a 00h byte after the whole output
    bool zeroEach = false;  // a 00h byte after every line: a table of strings
    char quote = '\'';
    std::string directive = "DB";
    std::string label;    // asm: each line labelled label1:, label2:, ...
    bool decode = false;  // machine codes back to Cyrillic, as UTF-8 text
    Machine machine = Machine::Rk86;
    std::optional<std::uint16_t> org;  // tape, program: the load address (else the machine's usual one)
    // tape, program: written as a recording (WAV) at this sample rate and speed
    // in bits a second (0: the machine's own), rather than as a tape file.
    bool sound = false;
    std::uint32_t rate = 44100, baud = 0;
};

// A byte as an 8080 assembler number: 0, 0DH, 0B9H.
std::string asmNumber(std::uint8_t b);
// Whether a byte may stand between quotes in an assembler string: printable,
// and neither the quote nor the backslash, which assemblers read differently.
constexpr bool asmQuotable(std::uint8_t b, char quote) {
    return b >= 0x20 && b <= 0x7E && b != static_cast<std::uint8_t>(quote) && b != '\\';
}

// The operand list of an assembler data line: quoted runs and numbers,
// separated by commas ('DON',27H,'T'). The one writer of that form, for the asm
// format and for --source; put(std::string_view) receives what it writes.
class AsmOperands {
public:
    explicit AsmOperands(char quote) : quote_(quote) {}
    // A new list.
    void start() {
        items_ = 0;
        quoted_ = false;
    }
    std::size_t items() const { return items_; }
    // Bytes inside the quotes, opening a run if none is open.
    template <typename Put>
    void quoted(std::string_view bytes, Put&& put) {
        if (!quoted_) {
            separate(put);
            put(std::string_view(&quote_, 1));
            quoted_ = true;
        }
        put(bytes);
    }
    // A number (asmNumber) after the run, if one is open.
    template <typename Put>
    void number(std::uint8_t b, Put&& put) {
        close(put);
        separate(put);
        put(std::string_view(asmNumber(b)));
    }
    // Ends the open run, if any.
    template <typename Put>
    void close(Put&& put) {
        if (quoted_) put(std::string_view(&quote_, 1));
        quoted_ = false;
    }

private:
    template <typename Put>
    void separate(Put&& put) {
        if (items_++ > 0) put(std::string_view(","));
    }
    char quote_;
    std::size_t items_ = 0;
    bool quoted_ = false;
};

class Formatter {
public:
    static std::unique_ptr<Formatter> make(const FormatOptions& options, Sink& sink);
    virtual ~Formatter();

    // n characters of one file. exceptions (sorted, indexes into [0, n)) are
    // characters without a Windows-1251 form, present in text as '?'. scan, when
    // given, is what the recoding pass found of the block's line breaks, so that
    // a format need not search the text for them. The text is the caller's to
    // throw away afterwards: a format may rewrite it in place. lane: where
    // prepare() was given this very block (as recoded, with this scan), or -1.
    virtual void feed(std::uint8_t* text, std::size_t n, std::span<const Utf8Exception> exceptions,
                      const BlockScan* scan = nullptr, int lane = -1);
    // The format's work on a block that needs nothing from the blocks before
    // it, done ahead on the thread that read and recoded it, while feed() runs
    // on another block (lanes as InputStream::Prepare's: one block at a time
    // in each, and feed() later given the same lane on the same thread). It
    // may not change the text, and touches nothing but its lane's own.
    static constexpr int kPrepareLanes = 4;  // (as many as the input's)
    virtual void prepare(int lane, const std::uint8_t* text, std::size_t n, const BlockScan& scan) {
        (void)lane, (void)text, (void)n, (void)scan;
    }
    // The end of a file: its last line is closed.
    void endFile();
    // The end of all output: the final zero byte, if asked for, and the flush.
    // False (with error set) when the output could not be made.
    bool finish();
    // What was formatted so far is final (a block read from a recording as it
    // plays): it goes to the sink now, and the sink may pass it on.
    void release() {
        flush();
        sink_.release();
    }
    // What was formatted so far goes to the sink now, where a reader may be
    // waiting for it (the input is a pipe or a terminal, read as it comes).
    void passOn() { flush(); }
    const Message& error() const { return error_; }
    // After finish(): something worth telling about the output made, or empty.
    const Message& note() const { return note_; }
    // A tape's block copied as it is (tape format only): the machine's tape
    // file, or its recording. False for every other format.
    virtual bool copy(std::uint16_t start, std::span<const std::uint8_t> data);
    // The format writes the text as it is, so that reading the input is a large
    // share of the time: worth reading it on two threads (the others, text
    // among them, were measured slower so, their work passed from core to core).
    virtual bool light() const { return false; }

protected:
    Formatter(const FormatOptions& options, Sink& sink);

    // A piece of a line with no line breaks in it.
    virtual void content(const std::uint8_t* text, std::size_t n, std::span<const Utf8Exception> exceptions,
                         std::size_t base) = 0;
    virtual void lineEnd() = 0;
    virtual void end() = 0;

    void out(char c) {
        buffer_.push_back(c);
        if (buffer_.size() >= kFlushAt) flush();
    }
    void out(const char* s, std::size_t n);
    void out(std::string_view s) { out(s.data(), s.size()); }
    // Bytes that stay where they are until the end of the current feed() (the
    // text itself): written from there, without a copy.
    void outInPlace(const char* s, std::size_t n);
    // Bytes that never move (constants).
    void outStatic(const char* s, std::size_t n);
    void flush();
    std::string_view eolBytes() const;

    const FormatOptions options_;
    Message error_, note_;
    bool lineOpen_ = false;  // characters since the last line break
    LineSplitter lines_;

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    struct Span {
        const char* data;  // nullptr: at offset in buffer_
        std::size_t offset, size;
    };
    void contentRange(const std::uint8_t* text, std::size_t from, std::size_t to,
                      std::span<const Utf8Exception>& exceptions);

protected:
    Sink& sink_;

private:
    std::string buffer_;
    std::size_t buffered_ = 0;  // bytes of buffer_ already covered by spans_
    std::vector<Span> spans_;
    std::vector<Sink::Piece> pieces_;
};

}  // namespace sumpleks
