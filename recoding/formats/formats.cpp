#include "formats/formats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "bridge.h"
#include "names.h"
#include "formats/png_writer.h"
#include "screen/screen.h"
#include "tape/audio.h"
#include "tape/tape.h"

namespace sumpleks {

Formatter::Formatter(const FormatOptions& options, Sink& sink) : options_(options), sink_(sink) {}

Formatter::~Formatter() = default;

void Formatter::out(const char* s, std::size_t n) {
    buffer_.append(s, n);
    if (buffer_.size() >= kFlushAt) flush();
}

void Formatter::outInPlace(const char* s, std::size_t n) {
    if (n < 64) return out(s, n);  // not worth a piece of its own
    outStatic(s, n);
}

void Formatter::outStatic(const char* s, std::size_t n) {
    if (n == 0) return;
    if (buffer_.size() > buffered_) spans_.push_back({nullptr, buffered_, buffer_.size() - buffered_});
    buffered_ = buffer_.size();
    spans_.push_back({s, 0, n});
}

void Formatter::flush() {
    if (buffer_.size() > buffered_) spans_.push_back({nullptr, buffered_, buffer_.size() - buffered_});
    if (!spans_.empty()) {
        pieces_.clear();
        for (const Span& span : spans_)
            pieces_.push_back({span.data ? span.data : buffer_.data() + span.offset, span.size});
        sink_.write(pieces_);
    }
    spans_.clear();
    buffer_.clear();
    buffered_ = 0;
}

std::string_view Formatter::eolBytes() const {
    switch (options_.eol) {
        case Eol::CrLf: return "\r\n";
        case Eol::Cr: return "\r";
        case Eol::Lf: return "\n";
        case Eol::None: break;
    }
    return {};
}

void Formatter::contentRange(const std::uint8_t* text, std::size_t from, std::size_t to,
                             std::span<const Utf8Exception>& exceptions) {
    auto first = exceptions.begin();
    while (first != exceptions.end() && first->index < from) ++first;
    auto last = first;
    while (last != exceptions.end() && last->index < to) ++last;
    content(text + from, to - from, {first, last}, from);
    exceptions = {last, exceptions.end()};
    lineOpen_ = true;
}

void Formatter::feed(std::uint8_t* text, std::size_t n, std::span<const Utf8Exception> exceptions,
                     const BlockScan* scan, int) {
    lines_.split(
        text, n, [&](std::size_t from, std::size_t to) { contentRange(text, from, to, exceptions); },
        [&](std::size_t, std::size_t, bool continued) {
            if (continued) return;
            lineEnd();
            lineOpen_ = false;
        },
        LineSplitter::hint(scan));
    flush();  // pieces may point into text
}

void Formatter::endFile() {
    if (lineOpen_) lineEnd();
    lineOpen_ = false;
    lines_.reset();
}

bool Formatter::finish() {
    endFile();
    end();
    flush();
    return error_.empty();
}

namespace {

// A buffer that grows to what is asked of it, left uninitialised (it is always
// written before it is read).
class Scratch {
public:
    char* room(std::size_t n) {
        if (n > size_) {
            data_.reset(new char[n]);
            size_ = n;
        }
        return data_.get();
    }
    char* data() { return data_.get(); }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// The recoded text as the window shows it, in UTF-8; codes from 0x80 up as the
// Windows-1251 characters they are, characters without a form as themselves.
class TextFormatter final : public Formatter {
public:
    using Formatter::Formatter;

    // The default path of the command line. A block whose breaks are all LF,
    // or all CR LF, and whose characters all have a Windows-1251 form, goes
    // out in one pass: where it is ASCII, in place without its CRs (nothing
    // copied), else with each CR dropped and each upper-half character written
    // as UTF-8 as it is copied. Any other block is walked line by line.
    void feed(std::uint8_t* text, std::size_t n, std::span<const Utf8Exception> exceptions, const BlockScan* scan,
              int) override {
        if (n == 0) return;
        const bool allCrLf = scan && scan->hasCr && !scan->loneBreak && !scan->endsWithCr;
        if (!scan || !exceptions.empty() || lines_.afterCr() || (scan->hasCr && !allCrLf))
            return Formatter::feed(text, n, exceptions, scan);
        const bool lineOpen = text[n - 1] != '\n';
        // (CRs dropped in place by a vector kernel: a copy is faster without one.
        // A block with no doubtful character has nothing in the upper half.)
        const bool plainAscii = scan->marks == 0 || ascii(text, n);
        if (plainAscii && (!scan->hasCr || bestKernel() != Kernel::Scalar)) {
            const std::size_t kept = scan->hasCr ? dropBreaks(text, n, true, false) : n;
            outInPlace(reinterpret_cast<const char*>(text), kept);
        } else {
            char* const plain = plain_.room(3 * n);
            outStatic(plain, plainText(text, n, plain));
        }
        lineOpen_ = lineOpen;
        lines_.setAfterCr(false);
        flush();
    }

protected:
    void content(const std::uint8_t* text, std::size_t n, std::span<const Utf8Exception> exceptions,
                 std::size_t base) override {
        std::size_t start = 0;
        auto next = exceptions.begin();
        while (start < n) {
            const std::size_t stop = next != exceptions.end() ? next->index - base : n;
            // ASCII goes out as it is; only the upper half needs converting.
            std::size_t i = start;
            while (i < stop) {
                std::size_t run = i;
                while (run < stop && text[run] < 0x80) ++run;
                outInPlace(reinterpret_cast<const char*>(text + i), run - i);
                for (i = run; i < stop && text[i] >= 0x80; ++i) {
                    scratch_.clear();
                    appendUtf8(scratch_, kCp1251ToUnicode[text[i]]);
                    out(scratch_);
                }
            }
            if (stop < n) {
                scratch_.clear();
                appendUtf8(scratch_, next->code);
                out(scratch_);
                ++next;
                start = stop + 1;
            } else {
                start = n;
            }
        }
    }
    void lineEnd() override { out('\n'); }
    void end() override {}

private:
    static bool ascii(const std::uint8_t* text, std::size_t n) {
        std::uint64_t any = 0;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text + i, 8);
            any |= word;
        }
        for (; i < n; ++i) any |= text[i];
        return (any & 0x8080808080808080ULL) == 0;
    }
    // Each Windows-1251 character of the upper half as UTF-8: its length, then its bytes.
    static constexpr std::array<std::array<char, 4>, 128> kUpperUtf8 = [] {
        std::array<std::array<char, 4>, 128> table{};
        for (std::size_t c = 0; c < 128; ++c) {
            const char32_t u = kCp1251ToUnicode[c + 128];
            auto& e = table[c];
            if (u < 0x800) {
                e = {2, static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F)), 0};
            } else {
                e = {3, static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (u & 0x3F))};
            }
        }
        return table;
    }();
    // The block into o without its CRs (each one the first half of a CR LF) and
    // with its upper half as UTF-8; the length written.
    static std::size_t plainText(const std::uint8_t* p, std::size_t n, char* o) {
        char* const start = o;
        const std::uint8_t* const end = p + n;
        const auto one = [&](std::uint8_t c) {
            if (c < 0x80) {
                if (c != '\r') *o++ = static_cast<char>(c);
                return;
            }
            const auto& e = kUpperUtf8[c - 128];
            std::memcpy(o, e.data() + 1, 3);  // (room for three: the third may be written over)
            o += e[0];
        };
#ifdef __SSE2__
        // 16 bytes at a time, stored as they are; where one is a CR or of the
        // upper half, the output goes on from it, and the input from after it.
        const __m128i crs = _mm_set1_epi8('\r');
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            const auto special = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, crs))));
            if (special == 0) {
                o += 16, p += 16;
                continue;
            }
            const auto k = static_cast<unsigned>(__builtin_ctz(special));
            o += k, p += k;
            one(*p++);
        }
#endif
        for (; p < end; ++p) one(*p);
        return static_cast<std::size_t>(o - start);
    }

    std::string scratch_;
    Scratch plain_;
};

// The bytes the machine gets.
class BinFormatter final : public Formatter {
public:
    using Formatter::Formatter;
    bool light() const override { return true; }

    // The hot path of the command line: the text goes out as pieces of the block
    // itself, and nothing is copied. A break already in the form asked for stays
    // in the text; when the recoding pass found every break of the block so,
    // the block goes out whole, and when it found them all CR LF while LF, CR or
    // nothing is asked for, the other halves are dropped in one pass.
    // LF lines with CR LF asked for, the most work a block of bin has: done
    // ahead, in a buffer of the lane's, by the thread that read the block.
    void prepare(int lane, const std::uint8_t* text, std::size_t n, const BlockScan& scan) override {
        if (lane < 0 || lane >= kPrepareLanes) return;
        Ahead& ahead = ahead_[lane];
        ahead.text = nullptr;
        if (n == 0 || options_.zeroEach || eolBytes() != "\r\n" || scan.hasCr || !shortLines(scan.breaks, n)) return;
        ahead.size = expandLf(text, n, ahead.expanded.room(2 * n + 16));
        ahead.text = text;
        ahead.n = n;
    }

    void feed(std::uint8_t* text, std::size_t n, std::span<const Utf8Exception> exceptions, const BlockScan* scan,
              int lane) override {
        if (n == 0) return;
        if (lane >= 0 && lane < kPrepareLanes) {
            // Expanded ahead; good unless the block before ended with a CR, which an LF here may complete.
            Ahead& ahead = ahead_[lane];
            const bool ready = ahead.text == text && ahead.n == n && !lines_.afterCr();
            ahead.text = nullptr;
            if (ready) {
                outStatic(ahead.expanded.data(), ahead.size);
                lineOpen_ = text[n - 1] != '\n';
                lines_.setAfterCr(false);
                flush();
                return;
            }
        }
        if (options_.zeroEach) return Formatter::feed(text, n, exceptions, scan);  // a zero after every break
        const std::string_view eol = eolBytes();
        const std::uint8_t last = text[n - 1];  // (before any bytes are dropped)
        // Dropping costs a pass over the block, worth it when its lines are short;
        // long lines go out as pieces of the text between their breaks.
        const bool dropWorthIt = scan && shortLines(scan->breaks, n);
        // After a block that ended with a CR, an LF here may complete its break:
        // the walk below knows that case (but no break is kept anyway when none is asked for).
        if (scan && (eol.empty() || !lines_.afterCr())) {
            const bool allCrLf = !scan->loneBreak && !scan->endsWithCr;
            std::size_t kept = n;
            bool whole = false;
            if (!scan->hasCr && !scan->hasLf) {
                whole = true;
            } else if (eol.empty()) {  // every break goes, whatever its form
                if (dropWorthIt) kept = dropBreaks(text, n, true, true), whole = true;
            } else if (eol == "\r\n") {
                whole = allCrLf;
                if (!whole && !scan->hasCr && dropWorthIt) {  // LF lines, as Unix writes them: a CR before each LF
                    // (16 bytes to spare: a chunk is stored whole before its LF's place is known)
                    char* const expanded = expanded_.room(n + static_cast<std::size_t>(scan->breaks) + 16);
                    outStatic(expanded, expandLf(text, n, expanded));
                    flush();
                    lineOpen_ = last != '\n';
                    lines_.setAfterCr(false);
                    return;
                }
            } else if (eol == "\n") {
                if (!scan->hasCr) whole = true;
                else if (allCrLf && dropWorthIt) kept = dropBreaks(text, n, true, false), whole = true;
            } else if (eol == "\r") {
                if (!scan->hasLf) whole = true;
                else if (allCrLf && dropWorthIt) kept = dropBreaks(text, n, false, true), whole = true;
            }
            if (whole) {
                outInPlace(reinterpret_cast<const char*>(text), kept);
                lineOpen_ = last != '\n' && last != '\r';
                lines_.setAfterCr(scan->endsWithCr);
                flush();
                return;
            }
        }
        std::size_t pending = 0;  // start of the text not yet written
        lines_.split(
            text, n, [&](std::size_t, std::size_t) { lineOpen_ = true; },
            [&](std::size_t at, std::size_t end, bool continued) {
                if (!continued) {
                    lineOpen_ = false;
                    const std::string_view brk(reinterpret_cast<const char*>(text + at), end - at);
                    if (brk == eol) return;  // stays in the text
                    outInPlace(reinterpret_cast<const char*>(text + pending), at - pending);
                    out(eol.data(), eol.size());  // (two bytes: copied, not a piece of their own)
                }
                pending = end;
            },
            LineSplitter::hint(scan));
        outInPlace(reinterpret_cast<const char*>(text + pending), n - pending);
        flush();
    }

protected:
    void content(const std::uint8_t* text, std::size_t n, std::span<const Utf8Exception>, std::size_t) override {
        outInPlace(reinterpret_cast<const char*>(text), n);
    }

private:
    // The block with CR LF for each of its LFs (it holds no CR), in one pass
    // into o, which has room for it and 16 bytes more; the length written.
    static std::size_t expandLf(const std::uint8_t* text, std::size_t n, char* const out) {
        char* o = out;
        const std::uint8_t *p = text, *const end = text + n;
#ifdef __SSE2__
        // 16 bytes at a time, stored as they are; where one is an LF, the output
        // goes on from it with CR LF, and the input from the byte after it.
        const __m128i lfs = _mm_set1_epi8('\n');
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)));
            if (lf == 0) {
                o += 16, p += 16;
                continue;
            }
            const auto k = static_cast<unsigned>(__builtin_ctz(lf));
            o += k;
            *o++ = '\r';
            *o++ = '\n';
            p += k + 1;
        }
#endif
        while (p < end) {
            const auto* lf = static_cast<const std::uint8_t*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const std::uint8_t* stop = lf ? lf : end;
            std::memcpy(o, p, static_cast<std::size_t>(stop - p));
            o += stop - p;
            if (!lf) break;
            *o++ = '\r';
            *o++ = '\n';
            p = lf + 1;
        }
        return static_cast<std::size_t>(o - out);
    }
    Scratch expanded_;
    // The blocks expanded ahead, one a lane; text is nullptr where there is none.
    struct Ahead {
        const std::uint8_t* text = nullptr;
        std::size_t n = 0, size = 0;
        Scratch expanded;
    };
    Ahead ahead_[kPrepareLanes];

protected:
    void lineEnd() override {
        out(eolBytes());
        if (options_.zeroEach) out('\0');
    }
    void end() override {
        if (options_.zero) out('\0');
    }
};

}  // namespace

std::string asmNumber(std::uint8_t b) {
    if (b == 0) return "0";
    std::string s;
    if (b >= 0xA0) s += '0';  // numbers must start with a digit: 0DH, 0B9H, 1BH
    s += kHexDigits[b >> 4];
    s += kHexDigits[b & 15];
    s += 'H';
    return s;
}

namespace {

// Base of the formats that show each input line as one line of text. A line is
// closed only when the next one starts or the output ends, so the final zero
// can still join the last line.
class LineFormatter : public Formatter {
public:
    using Formatter::Formatter;

protected:
    void content(const std::uint8_t* text, std::size_t n, std::span<const Utf8Exception>, std::size_t) override {
        startLine();
        for (std::size_t i = 0; i < n; ++i) byte(text[i]);
    }
    void lineEnd() override {
        startLine();
        for (char c : eolBytes()) byte(static_cast<std::uint8_t>(c));
        if (options_.zeroEach) zero();
        started_ = false;
        pendingClose_ = true;
    }
    void end() override {
        if (options_.zero) {
            if (!pendingClose_) startLine();
            zero();
            pendingClose_ = true;
        }
        if (pendingClose_) {
            closeLine();
            out('\n');
        }
    }

    virtual void openLine() = 0;
    virtual void byte(std::uint8_t b) = 0;
    virtual void zero() = 0;
    virtual void closeLine() = 0;

private:
    void startLine() {
        if (started_) return;
        if (pendingClose_) {
            closeLine();
            out('\n');
            pendingClose_ = false;
        }
        started_ = true;
        openLine();
    }

    bool started_ = false;       // the current line has begun
    bool pendingClose_ = false;  // the last line is complete but not yet closed
};

class HexFormatter final : public LineFormatter {
public:
    using LineFormatter::LineFormatter;

protected:
    void openLine() override { count_ = 0; }
    void byte(std::uint8_t b) override {
        if (count_++ > 0) out(' ');
        out(kHexDigits[b >> 4]);
        out(kHexDigits[b & 15]);
    }
    void zero() override { byte(0); }
    void closeLine() override {}

private:
    std::size_t count_ = 0;
};

// DB lines for 8080 assemblers: printable runs in quotes, other bytes as numbers.
// The quote itself and the backslash (an escape to some assemblers) are
// numbers too: no assembler reads a doubled quote the same way.
class AsmFormatter final : public LineFormatter {
public:
    using LineFormatter::LineFormatter;

protected:
    void openLine() override {
        operands_.start();
        if (!options_.label.empty()) {
            out(options_.label);
            out(std::to_string(++labels_));
            out(':');
        }
    }
    void byte(std::uint8_t b) override {
        directive();
        const auto put = [this](std::string_view s) { out(s); };
        if (asmQuotable(b, options_.quote)) {
            const auto c = static_cast<char>(b);
            operands_.quoted(std::string_view(&c, 1), put);
        } else {
            operands_.number(b, put);
        }
    }
    void zero() override {
        directive();
        operands_.number(0, [this](std::string_view s) { out(s); });
    }
    void closeLine() override {
        operands_.close([this](std::string_view s) { out(s); });
    }

private:
    // The keyword, before a line's first operand.
    void directive() {
        if (operands_.items() > 0) return;
        if (!options_.label.empty()) out(' ');
        out(options_.directive);
        out(' ');
    }
    AsmOperands operands_{options_.quote};
    std::uint64_t labels_ = 0;
};

// One C string literal per line, with \x escapes where needed.
class CFormatter final : public LineFormatter {
public:
    using LineFormatter::LineFormatter;

protected:
    void openLine() override {
        out('"');
        afterHex_ = afterQuestion_ = false;
    }
    void byte(std::uint8_t b) override {
        const bool hexDigit = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
        // A hex escape swallows the hex digits after it: close the literal and open the next.
        if (afterHex_ && hexDigit) out("\"\"");
        afterHex_ = false;
        if (b == '"' || b == '\\') {
            out('\\');
            out(static_cast<char>(b));
        } else if (b == '?' && afterQuestion_) {
            out("\\?");  // no trigraphs
        } else if (b >= 0x20 && b <= 0x7E) {
            out(static_cast<char>(b));
        } else {
            out("\\x");
            out(kHexDigits[b >> 4]);
            out(kHexDigits[b & 15]);
            afterHex_ = true;
        }
        afterQuestion_ = b == '?';
    }
    void zero() override {
        out("\\0");
        afterHex_ = afterQuestion_ = false;
    }
    void closeLine() override { out('"'); }

private:
    bool afterHex_ = false;
    bool afterQuestion_ = false;
};

// The machine's text back as Unicode: codes 0x60..0x7E are its Cyrillic capitals,
// everything else is itself (from 0x80 up, read as Windows-1251).
class DecodeFormatter final : public Formatter {
public:
    using Formatter::Formatter;

protected:
    void content(const std::uint8_t* text, std::size_t n, std::span<const Utf8Exception> exceptions,
                 std::size_t base) override {
        auto next = exceptions.begin();
        scratch_.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t b = text[i];
            if (next != exceptions.end() && next->index == base + i) {
                appendUtf8(scratch_, (next++)->code);
            } else {
                appendUtf8(scratch_, machineCharacter(b, options_.machine));
            }
            if (scratch_.size() > 4096) {
                out(scratch_);
                scratch_.clear();
            }
        }
        out(scratch_);
    }
    void lineEnd() override { out('\n'); }
    void end() override {}

private:
    std::string scratch_;
};

// What the machine's screen shows after its monitor has printed the bytes
// (lines ended by --eol): as text in the screen's own characters, or as a picture.
class ScreenFormatter final : public Formatter {
public:
    ScreenFormatter(const FormatOptions& options, Sink& sink) : Formatter(options, sink), monitor_(options.machine) {}

protected:
    void content(const std::uint8_t* text, std::size_t n, std::span<const Utf8Exception>, std::size_t) override {
        monitor_.print(text, n);
    }
    void lineEnd() override {
        for (char c : eolBytes()) monitor_.print(static_cast<std::uint8_t>(c));
        if (options_.zeroEach) monitor_.print(0);
    }
    void end() override {
        if (options_.format == Format::Png) {
            writePng(Picture(monitor_, 2), sink_, error_);
            return;
        }
        std::string text;
        for (std::size_t r = 0; r < monitor_.rows(); ++r) {
            const Monitor::Row& row = monitor_.rowAt(r);
            std::size_t end = row.size();
            while (end > 0 && screenCharacter(row[end - 1], monitor_.machine()) == U' ') --end;
            for (std::size_t c = 0; c < end; ++c) appendUtf8(text, screenCharacter(row[c], monitor_.machine()));
            text += '\n';
            if (text.size() >= 4096) {
                out(text);
                text.clear();
            }
        }
        out(text);
    }

private:
    Monitor monitor_;
};

// A tape file of the machine: the bytes bin would write, as a data block
// (tape) or as the text of a program that prints it (program). The whole block
// is held until the end, where its addresses and checksum are known; a tape
// block holds 64 KiB at most, so nothing past that is kept.
class TapeFormatter final : public Formatter {
public:
    using Formatter::Formatter;

protected:
    void content(const std::uint8_t* text, std::size_t n, std::span<const Utf8Exception>, std::size_t) override {
        add(text, n);
    }
    void lineEnd() override {
        const std::string_view eol = eolBytes();
        add(reinterpret_cast<const std::uint8_t*>(eol.data()), eol.size());
        if (options_.zeroEach) add(&kZero, 1);
    }
    void end() override {
        if (copied_) return;
        if (options_.zero) add(&kZero, 1);
        const MachineInfo& m = machineInfo(options_.machine);
        const std::uint16_t org = options_.org.value_or(m.start);
        std::vector<std::uint8_t> block;
        if (options_.format == Format::Program) {
            const std::size_t room = tape::programRoom(m, org);
            if (size_ > room) {
                error_ = Message("program.too-long", {{"size", bytesMessage(size_)},
                                                      {"org", tape::hexAddress(org)},
                                                      {"machine", std::string(m.russian)},
                                                      {"room", std::uint64_t(room)},
                                                      {"n", std::uint64_t(tape::programOverhead(m))},
                                                      {"top", tape::hexAddress(m.ramTop)}});
                return;
            }
            block = tape::program(m, org, bytes_);
        } else if (size_ == 0) {
            error_ = Message("tape.text-empty", {{"zero", OptionArg{"zero", {}}}});
            return;
        } else if (size_ > tape::blockRoom(org)) {
            error_ = Message("tape.too-long", {{"size", bytesMessage(size_)},
                                               {"org", tape::hexAddress(org)},
                                               {"room", std::uint64_t(tape::blockRoom(org))}});
            return;
        } else {
            block = bytes_;
        }
        const tape::LoadCheck check = tape::loadCheck(m, org, block.size());
        if (!check.error.empty()) {
            error_ = check.error;
            return;
        }
        note_ = check.note;
        write(org, block);
    }

public:
    bool copy(std::uint16_t start, std::span<const std::uint8_t> data) override {
        if (options_.format != Format::Tape) return false;
        copied_ = true;
        write(start, data);
        return true;
    }

private:
    // The block's tape file, or its recording.
    void write(std::uint16_t start, std::span<const std::uint8_t> block) {
        const MachineInfo& m = machineInfo(options_.machine);
        const std::vector<std::uint8_t> file = tape::write(m, start, block);
        if (!options_.sound) {
            out(reinterpret_cast<const char*>(file.data()), file.size());
            return;
        }
        const std::vector<std::uint8_t> wav = tape::audio::writeWav(m, file, {options_.rate, options_.baud});
        out(reinterpret_cast<const char*>(wav.data()), wav.size());
    }
    bool copied_ = false;
    void add(const std::uint8_t* p, std::size_t n) {
        size_ += n;
        if (bytes_.size() <= 0x10000)
            bytes_.insert(bytes_.end(), p, p + std::min<std::size_t>(n, 0x10001 - bytes_.size()));
    }
    static constexpr std::uint8_t kZero = 0;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t size_ = 0;
};

}  // namespace

bool Formatter::copy(std::uint16_t, std::span<const std::uint8_t>) { return false; }

std::unique_ptr<Formatter> Formatter::make(const FormatOptions& options, Sink& sink) {
    if (options.decode) return std::unique_ptr<Formatter>(new DecodeFormatter(options, sink));
    switch (options.format) {
        case Format::Bin: return std::unique_ptr<Formatter>(new BinFormatter(options, sink));
        case Format::Asm: return std::unique_ptr<Formatter>(new AsmFormatter(options, sink));
        case Format::Hex: return std::unique_ptr<Formatter>(new HexFormatter(options, sink));
        case Format::C: return std::unique_ptr<Formatter>(new CFormatter(options, sink));
        case Format::Screen:
        case Format::Png: return std::unique_ptr<Formatter>(new ScreenFormatter(options, sink));
        case Format::Tape:
        case Format::Program: return std::unique_ptr<Formatter>(new TapeFormatter(options, sink));
        case Format::Text: break;
    }
    return std::unique_ptr<Formatter>(new TextFormatter(options, sink));
}

}  // namespace sumpleks
