#include "convert.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "kernels.h"
#include "bridge.h"

namespace sumpleks::cli {
namespace {

// A block of a single-byte encoding takes at most three bytes a character in UTF-8.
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

// Input through glibc's iconv into UTF-8.
class Iconv {
public:
    explicit Iconv(const char* from) : cd_(iconv_open("UTF-8", from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts all of in; returns the bytes written or -1 (errno set, *bad the offending offset).
    std::ptrdiff_t convert(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t room,
                           std::size_t* bad) {
        char* src = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in));
        char* dst = reinterpret_cast<char*>(out);
        std::size_t left = n;
        if (iconv(cd_, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
            *bad = n - left;
            return -1;
        }
        return dst - reinterpret_cast<char*>(out);
    }

private:
    iconv_t cd_;
};

const char* iconvName(Encoding e) { return e == Encoding::Cp866 ? "CP866" : "KOI8-R"; }
const char* displayName(Encoding e) { return e == Encoding::Cp866 ? "cp866" : "koi8-r"; }

}  // namespace

Converter::Converter(const Settings& settings, Formatter& formatter, std::ostream& messages, std::size_t block)
    : settings_(settings),
      formatter_(formatter),
      messages_(messages),
      block_(block),
      in_(new std::uint8_t[block]),
      utf8_(new std::uint8_t[utf8Room(block)]),
      text_(new std::uint8_t[utf8Room(block)]),
      marks_(new std::uint32_t[utf8Room(block)]),
      breaks_(new std::uint32_t[utf8Room(block)]),
      reporter_(settings_, messages) {}

bool Converter::fail(const std::string& name, const std::string& what) {
    messages_ << kProgramName << ": " << name << ": " << what << '\n';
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
    const Encoding from = settings_.from;
    const bool decode = settings_.format.decode;
    const bool viaUtf8 = from == Encoding::Utf8 || from == Encoding::Cp866 || from == Encoding::Koi8r;
    Utf8Decoder decoder;
    std::unique_ptr<Iconv> iconv;
    if (from == Encoding::Cp866 || from == Encoding::Koi8r) {
        iconv = std::make_unique<Iconv>(iconvName(from));
        if (!iconv->ok()) return fail(name, std::string("this system cannot convert from ") + displayName(from));
    }
    reporter_.startFile();
    line_ = 1;
    lineStart_ = blockStart_ = 0;
    lines_.reset();
    longLines_ = true;
    std::uint64_t offset = 0;  // bytes read so far

    for (;;) {
        const std::ptrdiff_t got = source.read(in_.get(), block_);
        if (got < 0) return fail(name, std::string("cannot read: ") + std::strerror(errno));
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);

        std::uint8_t* chars = in_.get();
        std::size_t count = n;
        exceptions_.clear();
        if (viaUtf8) {
            const std::uint8_t* utf8 = in_.get();
            std::size_t utf8Size = n;
            if (iconv) {
                std::size_t bad = 0;
                const std::ptrdiff_t w = iconv->convert(in_.get(), n, utf8_.get(), utf8Room(block_), &bad);
                if (w < 0)
                    return fail(name, "byte " + hexByte(in_[bad]) + "h at offset " + std::to_string(offset + bad) +
                                          " is not a " + displayName(from) + " character");
                utf8 = utf8_.get();
                utf8Size = static_cast<std::size_t>(w);
            }
            const std::ptrdiff_t w = decoder.decode(utf8, utf8Size, text_.get(), exceptions_);
            if (w < 0) return fail(name, "invalid UTF-8 at byte " + std::to_string(decoder.errorOffset()));
            chars = text_.get();
            count = static_cast<std::size_t>(w);
        }
        offset += n;

        if (decode) {
            formatter_.feed(chars, count, exceptions_);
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
    if (viaUtf8 && !decoder.finish())
        return fail(name, "invalid UTF-8 at byte " + std::to_string(decoder.errorOffset()) +
                              ": the text ends inside a character");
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

void Reporter::character(const std::string& name, std::uint64_t line, std::uint64_t column, char32_t code,
                         std::uint8_t result, bool noForm) {
    ++reported_;
    if (settings_.quiet) return;
    if (listed_ >= kListedPerFile) {
        ++unlisted_;
        return;
    }
    ++listed_;
    messages_ << name << ':' << line << ':' << column << ": " << (settings_.strict ? "error" : "warning") << ": ";
    describeProblem(code, result, noForm);
}

void Reporter::endFile(const std::string& name) {
    if (unlisted_ > 0)
        messages_ << kProgramName << ": " << name << ": " << unlisted_ << " more "
                  << (settings_.strict ? "errors" : "warnings") << " like these\n";
}

void Reporter::describeProblem(char32_t code, std::uint8_t result, bool noForm) {
    if (noForm) {
        // Under --strict nothing is written: say what would have been.
        const bool kept = settings_.format.format == Format::Text && settings_.source == Language::None;
        messages_ << describe(code) << " is not in Windows-1251; " << (settings_.strict ? "would be " : "")
                  << (kept ? "kept as it is" : "written as '?'") << '\n';
    } else if (code == '`' || code == '{' || code == '|' || code == '}' || code == '~') {
        static const char* const shows[] = {"Ю", "Ш", "Э", "Щ", "Ч"};
        const int k = code == '`' ? 0 : static_cast<int>(code - '{' + 1);
        messages_ << describe(code) << " shows as '" << shows[k] << "' on the machine\n";
    } else if (result < 0x20 || result == 0x7F) {
        messages_ << "control character " << codePoint(code) << " has no shape on the machine\n";
    } else {
        messages_ << describe(code) << " has no 7-bit code on the machine; it stays " << hexByte(result) << "h\n";
    }
}

}  // namespace sumpleks::cli
