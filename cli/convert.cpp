#include "convert.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "buffer.h"
#include "cp1251.h"

namespace sumpleks::cli {
namespace {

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

Converter::Converter(const Settings& settings, Formatter& formatter, std::ostream& messages)
    : settings_(settings),
      formatter_(formatter),
      messages_(messages),
      in_(kBlock),
      utf8_(settings.from == Encoding::Cp866 || settings.from == Encoding::Koi8r ? 3 * kBlock + 16 : 0),
      text_(3 * kBlock + 16),
      machine_(3 * kBlock + 16),
      marks_(3 * kBlock + 16) {}

bool Converter::fail(const std::string& name, const std::string& what) {
    messages_ << "sumpleks-cli: " << name << ": " << what << '\n';
    return false;
}

bool Converter::convert(int fd, const std::string& name) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return fail(name, "is a directory");

    const Encoding from = settings_.from;
    const bool decode = settings_.format.decode;
    const bool viaUtf8 = from == Encoding::Utf8 || from == Encoding::Cp866 || from == Encoding::Koi8r;
    Utf8Decoder decoder;
    std::unique_ptr<Iconv> iconv;
    if (from == Encoding::Cp866 || from == Encoding::Koi8r) {
        iconv = std::make_unique<Iconv>(iconvName(from));
        if (!iconv->ok()) return fail(name, std::string("this system cannot convert from ") + displayName(from));
    }
    listed_ = unlisted_ = 0;
    line_ = 1;
    lineStart_ = blockStart_ = 0;
    afterCr_ = false;
    std::uint64_t offset = 0;  // bytes read so far

    for (;;) {
        const ssize_t got = read(fd, in_.data(), in_.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(name, std::string("cannot read: ") + std::strerror(errno));
        }
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);

        const std::uint8_t* chars = in_.data();
        std::size_t count = n;
        exceptions_.clear();
        if (viaUtf8) {
            const std::uint8_t* utf8 = in_.data();
            std::size_t utf8Size = n;
            if (iconv) {
                std::size_t bad = 0;
                const std::ptrdiff_t w = iconv->convert(in_.data(), n, utf8_.data(), utf8_.size(), &bad);
                if (w < 0)
                    return fail(name, "byte " + hexByte(in_[bad]) + "h at offset " + std::to_string(offset + bad) +
                                          " is not a " + displayName(from) + " character");
                utf8 = utf8_.data();
                utf8Size = static_cast<std::size_t>(w);
            }
            const std::ptrdiff_t w = decoder.decode(utf8, utf8Size, text_.data(), exceptions_);
            if (w < 0) return fail(name, "invalid UTF-8 at byte " + std::to_string(decoder.errorOffset()));
            chars = text_.data();
            count = static_cast<std::size_t>(w);
        }
        offset += n;

        if (decode) {
            formatter_.feed(chars, count, exceptions_);
            continue;
        }
        const std::size_t marks = recodeAndMark(chars, machine_.data(), count, marks_.data());
        if (marks > 0 || !exceptions_.empty()) warnAbout(name, chars, count, exceptions_, marks);
        else if (listed_ < kListedPerFile && !settings_.quiet) locate(chars, count);
        blockStart_ += count;
        scanned_ = 0;
        formatter_.feed(machine_.data(), count, exceptions_);
    }
    if (viaUtf8 && !decoder.finish())
        return fail(name, "invalid UTF-8 at byte " + std::to_string(decoder.errorOffset()) +
                              ": the text ends inside a character");
    if (unlisted_ > 0)
        messages_ << "sumpleks-cli: " << name << ": " << unlisted_ << " more "
                  << (settings_.strict ? "errors" : "warnings") << " like these\n";
    formatter_.endFile();
    return true;
}

// Moves the line count of the current file up to character upTo of this block.
void Converter::locate(const std::uint8_t* chars, std::size_t upTo) {
    std::size_t i = scanned_;
    if (afterCr_ && i < upTo) {
        if (chars[i] == '\n') {
            ++i;
            lineStart_ = blockStart_ + i;
        }
        afterCr_ = false;
    }
    while (i < upTo) {
        const void* lf = std::memchr(chars + i, '\n', upTo - i);
        const std::size_t lfAt = lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - chars) : upTo;
        const void* cr = std::memchr(chars + i, '\r', lfAt - i);
        const std::size_t at = cr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - chars) : lfAt;
        if (at == upTo) break;
        ++line_;
        i = at + 1;
        if (chars[at] == '\r') {
            if (i < upTo && chars[i] == '\n') ++i;
            else if (i == upTo) afterCr_ = true;
        }
        lineStart_ = blockStart_ + i;
    }
    scanned_ = upTo;
}

void Converter::warnAbout(const std::string& name, const std::uint8_t* chars, std::size_t n,
                          const std::vector<Utf8Exception>& exceptions, std::size_t marks) {
    // Marks and exceptions are both in text order; go through them together.
    std::size_t m = 0;
    auto e = exceptions.begin();
    while (m < marks || e != exceptions.end()) {
        const bool takeException = e != exceptions.end() && (m == marks || e->index < marks_[m]);
        const std::size_t at = takeException ? e->index : marks_[m];
        ++reported_;
        if (settings_.quiet || listed_ >= kListedPerFile) {
            ++unlisted_;
        } else {
            locate(chars, at);
            const std::uint64_t column = blockStart_ + at - lineStart_ + 1;
            messages_ << name << ':' << line_ << ':' << column << ": " << (settings_.strict ? "error" : "warning")
                      << ": ";
            if (takeException) report(e->code, Utf8Decoder::kPlaceholder, true);
            else report(kCp1251ToUnicode[chars[at]], machine_[at], false);
            ++listed_;
        }
        if (takeException) ++e;
        else ++m;
    }
    if (settings_.quiet) unlisted_ = 0;
    if (listed_ < kListedPerFile && !settings_.quiet) locate(chars, n);
}

void Converter::report(char32_t code, std::uint8_t result, bool noForm) {
    if (noForm) {
        messages_ << describe(code) << " is not in Windows-1251; "
                  << (settings_.format.format == Format::Text ? "kept as it is" : "written as '?'") << '\n';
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
