#include "convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include "kernels.h"
#include "bridge.h"
#include "codepages.h"
#include "option_tables.h"
#include "screen.h"

namespace sumpleks::cli {
namespace {

// A block of a single-byte encoding takes at most three bytes a character in
// UTF-8, and so does a block of UTF-16 (with the few bytes carried over).
constexpr std::size_t utf8Room(std::size_t block) { return 3 * block + 16; }

std::string hexByte(std::uint8_t b) {
    constexpr char digits[] = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15]};
}

std::string codePoint(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// 'X' (U+XXXX), or only the code point when the character has no visible shape.
std::string describe(char32_t c) {
    const bool invisible = c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0xD800 && c <= 0xDFFF) ||
                           c == 0xFEFF || (c >= 0x2028 && c <= 0x202E);
    if (invisible) return codePoint(c);
    std::string s = "'";
    appendUtf8(s, c);
    return s + "' (" + codePoint(c) + ")";
}

// Russian letters by how often they occur in text, in percent.
double letterFrequency(char32_t lower) {
    static constexpr double kFrequency[32] = {
        8.01, 1.59, 4.54, 1.70, 2.98, 8.45, 0.94, 1.65, 7.35, 1.21, 3.49, 4.40, 3.21, 6.70, 10.97, 2.81,  // а..п
        4.73, 5.47, 6.26, 2.62, 0.26, 0.97, 0.48, 1.44, 0.73, 0.36, 0.04, 1.90, 1.74, 0.32, 0.64, 2.01,   // р..я
    };
    return lower >= 0x430 && lower <= 0x44F ? kFrequency[lower - 0x430] : 0;
}

// The 8-bit encoding a text that is not UTF-8 is most likely in, judged by how
// Russian its letters look in each; Encoding::Utf8 when none stands out.
Encoding guessEightBit(const std::uint8_t* p, std::size_t n) {
    std::size_t high = 0, inUtf8 = 0;  // bytes from 80h up; those that form UTF-8 characters
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < 0x80) continue;
        ++high;
        if (p[i] >= 0xC2 && p[i] <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            inUtf8 += 2;
            ++high;
            ++i;
        }
    }
    if (high < 4 || inUtf8 * 2 > high) return Encoding::Utf8;  // (mostly UTF-8 with a stray byte)
    Encoding best = Encoding::Utf8;
    double bestScore = 0, secondScore = 0;
    for (const Encoding e : {Encoding::Windows1251, Encoding::Koi8r, Encoding::Cp866}) {
        const std::array<char32_t, 256>& table = characterTable(e);
        double score = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] < 0x80) continue;
            const char32_t c = table[p[i]];
            score += c >= 0x410 && c <= 0x42F ? 0.3 * letterFrequency(c + 0x20) : letterFrequency(c);
        }
        score /= static_cast<double>(high);
        if (score > bestScore) {
            secondScore = bestScore;
            bestScore = score;
            best = e;
        } else if (score > secondScore) {
            secondScore = score;
        }
    }
    return bestScore >= 3 && bestScore >= 1.5 * secondScore ? best : Encoding::Utf8;
}

// Text in UTF-16 without a byte-order mark: most of its code units have a high
// byte of 00h (Latin) or 04h (Cyrillic). Encoding::Utf8 when it does not look so.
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

// Reads until at least want bytes are in, or the input ends; the bytes read or -1.
std::ptrdiff_t readAtLeast(Source& source, std::uint8_t* buffer, std::size_t room, std::size_t want) {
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

std::string encodingHint(const std::uint8_t* p, std::size_t n) {
    const Encoding guess = guessEightBit(p, n);
    if (guess == Encoding::Utf8) return {};
    return "; the text looks like " + std::string(encodingEntry(guess).display) + ": try --from " + encodingName(guess);
}

// The kSample bytes of the input from offset from on (fewer at its end), given
// the block in [raw, raw + n) that starts at offset start and the bytes just
// before it (tail_), where a bad character cut by the block's start begins;
// reading on as needed.
bool Converter::readSample(Source& source, const std::uint8_t* raw, std::size_t n, std::uint64_t start,
                           std::uint64_t from, std::string& sample) {
    const std::uint64_t tailStart = start - tail_.size();
    if (from < start) sample = tail_.substr(static_cast<std::size_t>(std::max(from, tailStart) - tailStart));
    sample.append(raw + (std::max(from, start) - start), raw + n);
    while (sample.size() < kSample) {
        const std::ptrdiff_t got = source.read(utf8_.get(), block_);
        if (got < 0) return false;
        if (got == 0) break;
        sample.append(reinterpret_cast<const char*>(utf8_.get()), static_cast<std::size_t>(got));
    }
    if (sample.size() > kSample) sample.resize(kSample);
    return true;
}

const char* encodingName(Encoding e) {
    return e == Encoding::Machine ? "bin" : encodingEntry(e).name.data();  // (the table's names are literals)
}

const std::array<char32_t, 256>& characterTable(Encoding e) {
    static const std::array<char32_t, 256> cp1251 = [] {
        std::array<char32_t, 256> table{};
        for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(b)] = kCp1251ToUnicode[static_cast<std::size_t>(b)];
        return table;
    }();
    return e == Encoding::Cp866   ? codePageTable(CodePage::Cp866)
           : e == Encoding::Koi8r ? codePageTable(CodePage::Koi8r)
                                  : cp1251;
}

Converter::Converter(const Settings& settings, Formatter& formatter, std::ostream& messages, std::size_t block)
    : settings_(settings),
      formatter_(formatter),
      messages_(messages),
      block_(block),
      in_(new std::uint8_t[kLead + block]),
      utf8_(new std::uint8_t[utf8Room(block)]),
      text_(new std::uint8_t[utf8Room(block)]),
      marks_(new std::uint32_t[utf8Room(block)]),
      breaks_(new std::uint32_t[utf8Room(block)]),
      reporter_(settings_, messages) {}

bool Converter::fail(const std::string& name, const std::string& what) {
    error(messages_, {name}) << what << '\n';
    return false;
}

FdSource::FdSource(int fd) : fd_(fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size_ = st.st_size;
}

std::ptrdiff_t FdSource::read(std::uint8_t* buffer, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::int64_t FdSource::currentSize() const {
    struct stat st {};
    return fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

bool Converter::convert(Source& source, const std::string& name) {
    const bool decode = settings_.format.decode;
    reporter_.startFile();
    line_ = 1;
    lineStart_ = blockStart_ = 0;
    lines_.reset();
    longLines_ = true;
    std::uint64_t offset = 0;  // bytes read so far
    std::uint64_t hidden = 0;  // --decode: bytes after the 00h that ends the text
    bool ended = false;        // --decode: that 00h has come
    tail_.clear();
    decodeAt_ = {};

    // The first bytes tell a UTF-16 text by its byte-order mark.
    std::uint8_t* const raw = in_.get() + kLead;
    // (The whole of a short file, or the same first bytes however the input comes: the guess
    // below depends on nothing else.)
    std::ptrdiff_t got = readAtLeast(source, raw, block_, std::min<std::size_t>(block_, kSample));
    if (got < 0) return fail(name, std::string("cannot read: ") + std::strerror(errno));
    Encoding from = settings_.from;
    std::size_t skip = 0;
    if (from == Encoding::Utf8 || from == Encoding::Utf16 || from == Encoding::Utf16Le || from == Encoding::Utf16Be) {
        if (got >= 2 && raw[0] == 0xFF && raw[1] == 0xFE) from = Encoding::Utf16Le, skip = 2;
        if (got >= 2 && raw[0] == 0xFE && raw[1] == 0xFF) from = Encoding::Utf16Be, skip = 2;
    }
    if (from == Encoding::Utf16) from = Encoding::Utf16Le;  // (no mark: as Windows writes it)
    if (from == Encoding::Utf8 && !decode) {
        const Encoding guess = guessUtf16(raw, static_cast<std::size_t>(got));
        if (guess != Encoding::Utf8)
            return fail(name, std::string("this looks like UTF-16 text without a byte-order mark; try --from ") +
                                  encodingName(guess));
    }
    // CP866, KOI8-R and UTF-16 are first made UTF-8, which the one decoder reads.
    std::optional<CodePage> page;
    if (from == Encoding::Cp866) page = CodePage::Cp866;
    if (from == Encoding::Koi8r) page = CodePage::Koi8r;
    std::optional<Utf16Decoder> utf16;
    if (from == Encoding::Utf16Le || from == Encoding::Utf16Be) utf16.emplace(from == Encoding::Utf16Be, skip);
    const bool viaUtf8 = from == Encoding::Utf8 || page || utf16;
    Utf8Decoder decoder;

    for (bool first = true;; first = false) {
        if (!first) got = source.read(raw, block_);
        if (got < 0) return fail(name, std::string("cannot read: ") + std::strerror(errno));
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);
        offset += n;

        std::uint8_t* chars = raw;
        std::size_t count = n;
        exceptions_.clear();
        if (viaUtf8) {
            const std::uint8_t* utf8 = raw;
            std::size_t utf8Size = n;
            if (page) {
                utf8Size = codePageToUtf8(*page, raw, n, utf8_.get());
                utf8 = utf8_.get();
            } else if (utf16) {
                const std::ptrdiff_t w = utf16->decode(raw + skip, n - skip, utf8_.get());
                skip = 0;
                if (w < 0)
                    return fail(name, "invalid " + std::string(from == Encoding::Utf16Le ? "UTF-16LE" : "UTF-16BE") +
                                          " at byte " + std::to_string(utf16->errorOffset()));
                utf8 = utf8_.get();
                utf8Size = static_cast<std::size_t>(w);
            }
            const std::ptrdiff_t w = decoder.decode(utf8, utf8Size, text_.get(), exceptions_);
            if (w < 0) {
                std::string what = "invalid UTF-8 at byte " + std::to_string(decoder.errorOffset());
                if (from == Encoding::Utf8) {
                    // Judged on the text from the bad byte on, wherever the blocks were cut.
                    std::string sample;
                    if (!readSample(source, raw, n, offset - n, decoder.errorOffset(), sample))
                        return fail(name, std::string("cannot read: ") + std::strerror(errno));
                    what += encodingHint(reinterpret_cast<const std::uint8_t*>(sample.data()), sample.size());
                }
                return fail(name, what);
            }
            chars = text_.get();
            count = static_cast<std::size_t>(w);
            if (from == Encoding::Utf8) {  // the last bytes read, where a character cut off by the block's end begins
                tail_.append(reinterpret_cast<const char*>(raw + n - std::min<std::size_t>(n, kTail)),
                             std::min<std::size_t>(n, kTail));
                if (tail_.size() > kTail) tail_.erase(0, tail_.size() - kTail);
            }
        }

        if (decode) {
            // The machine prints a text up to its 00h byte.
            if (ended) {
                hidden += count;
                continue;
            }
            const auto* zero = static_cast<const std::uint8_t*>(std::memchr(chars, 0, count));
            const std::size_t shown = zero ? static_cast<std::size_t>(zero - chars) : count;
            if (zero) {
                ended = true;
                hidden += count - shown - 1;
                while (!exceptions_.empty() && exceptions_.back().index >= shown) exceptions_.pop_back();
            }
            reviewDecoded(name, chars, shown);
            formatter_.feed(chars, shown, exceptions_);
            continue;
        }
        // Recoded in place: the characters worth a message are their own results.
        // Where the breaks are is worth writing down when lines are long (they are
        // then walked one by one), not when they are short (the block then goes
        // out whole): the last block tells which this text has.
        const BlockScan scan = recodeAndMark(chars, chars, count, marks_.get(), lines_.afterCr(),
                                             longLines_ ? breaks_.get() : nullptr);
        longLines_ = !shortLines(scan.breaks, count);
        if (scan.marks > 0 || !exceptions_.empty()) {
            review(name, chars, count, scan);
        } else {  // nothing to report: only the line count moves on
            line_ += scan.breaks;
            if (scan.afterLastBreak > 0) lineStart_ = blockStart_ + scan.afterLastBreak;
            if (count > 0) lines_.setAfterCr(scan.endsWithCr);
        }
        blockStart_ += count;
        formatter_.feed(chars, count, exceptions_, &scan);
    }
    const std::int64_t expected = source.expectedSize();
    if (expected >= 0 && static_cast<std::int64_t>(offset) < expected) {
        const std::int64_t now = source.currentSize();
        return fail(name, "the file shrank while it was read (" + std::to_string(offset) + " of " +
                              std::to_string(expected) + " bytes read" +
                              (now >= 0 ? ", " + std::to_string(now) + " left" : std::string()) + ")");
    }
    const bool cutOff = utf16 && !utf16->finish();
    if (cutOff || (viaUtf8 && !decoder.finish()))
        return fail(name, cutOff ? "the text ends inside a character"
                                      : "invalid UTF-8 at byte " + std::to_string(decoder.errorOffset()) +
                                            ": the text ends inside a character");
    if (hidden > 0 && !settings_.quiet)
        note(messages_, {name}) << "the text ends at its 00h byte, as the machine prints it; "
                  << hidden << " byte(s) after it not shown\n";
    reporter_.endFile(name);
    formatter_.endFile();
    return true;
}

// Walks a block's lines and reports its marked characters and its exceptions
// in text order, each with its line and column.
void Converter::review(const std::string& name, const std::uint8_t* chars, std::size_t n, const BlockScan& scan) {
    const std::size_t marks = scan.marks;
    std::size_t m = 0;
    auto e = exceptions_.begin();
    const auto reportUpTo = [&](std::size_t to) {
        while ((m < marks && marks_[m] < to) || (e != exceptions_.end() && e->index < to)) {
            const bool takeException = e != exceptions_.end() && (m == marks || e->index < marks_[m]);
            const std::size_t at = takeException ? (e++)->index : marks_[m++];
            const std::uint64_t column = blockStart_ + at - lineStart_ + 1;
            if (takeException) reporter_.character(name, line_, column, std::prev(e)->code, Utf8Decoder::kPlaceholder, true);
            else reporter_.character(name, line_, column, kCp1251ToUnicode[chars[at]], chars[at], false);
        }
    };
    lines_.split(
        chars, n, [&](std::size_t, std::size_t to) { reportUpTo(to); },
        [&](std::size_t, std::size_t end, bool continued) {
            if (!continued) ++line_;
            lineStart_ = blockStart_ + end;
        },
        LineSplitter::hint(&scan));
    reportUpTo(n);  // (none are left: line breaks are never reported)
}

// --decode: the control codes the machine cannot show, each with its line and column.
void Converter::reviewDecoded(const std::string& name, const std::uint8_t* chars, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = chars[i];
        decodeAt_.advance(c);
        if (c != '\r' && c != '\n' && c < 0x80 && monitorCommand(c))
            reporter_.character(name, decodeAt_.line, decodeAt_.column, c, c, false);
    }
}

void Reporter::character(const std::string& name, std::uint64_t line, std::uint64_t column, char32_t code,
                         std::uint8_t result, bool noForm) {
    ++reported_;
    if (settings_.quiet) return;
    if (listed_ >= kListedPerFile) {
        ++unlisted_;
        return;
    }
    ++listed_;
    message(messages_, settings_.strict ? Severity::Error : Severity::Warning, {name, line, column});
    describeProblem(code, result, noForm);
}

void Reporter::endFile(const std::string& name) {
    if (unlisted_ > 0)
        note(messages_, {name}) << unlisted_ << " more "
                  << (settings_.strict ? "errors" : "warnings") << " like these\n";
}

void Reporter::describeProblem(char32_t code, std::uint8_t result, bool noForm) {
    if (noForm) {
        // Under --strict nothing is written: say what would have been.
        const bool kept = settings_.format.format == Format::Text && settings_.source == Language::None;
        messages_ << describe(code) << " is not in Windows-1251; " << (settings_.strict ? "would be " : "")
                  << (kept ? "kept as it is" : "written as '?'") << '\n';
    } else if (result < 0x80 && monitorCommand(result)) {
        messages_ << "control character " << codePoint(code) << " is a command to the machine's monitor, not shown\n";
    } else if (result < 0x80 && screenCharacter(result) != code) {  // shown, but as something else
        std::string shows;
        appendUtf8(shows, screenCharacter(result));
        // (Streamed, not joined into a std::string: the compiler would copy the literal in
        // 16-byte pieces, and lintian reads the first as the misspelling "characte".)
        if (code < 0x20 || code == 0x7F) messages_ << "control character " << codePoint(code);
        else messages_ << describe(code);
        messages_ << " shows as '" << shows << "' on the machine\n";
    } else {
        messages_ << describe(code) << " has no 7-bit code on the machine; it stays " << hexByte(result) << "h\n";
    }
}

}  // namespace sumpleks::cli
