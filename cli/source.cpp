#include "source.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "bridge.h"
#include "kernels.h"
#include "utf8.h"

namespace sumpleks::cli {

struct SourceRecoder::Char {
    char32_t code = 0;             // the character as read
    int cp1251 = -1;               // its Windows-1251 byte, or -1
    std::uint64_t line = 0, column = 0;
    std::size_t rawFrom = 0, rawTo = 0;  // C: an escape kept as written (rawTo > rawFrom)
    bool hexEscape = false;        // that escape is \x..: a hex digit after it would join it
};

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
constexpr std::size_t kFlushAt = 1 << 20;
// No assembler or compiler takes a string this long: past it, a quote is missing.
constexpr std::size_t kLongestLiteral = 1 << 20;

bool isHexDigit(std::uint8_t c) { return std::isxdigit(c) != 0; }
bool isIdentifier(std::uint8_t c) {
    return std::isalnum(c) || c == '_' || c == '.' || c == '?' || c == '@' || c == '$' || c >= 0x80;
}

// Keywords of assembler lines that lay down bytes: their strings may be split
// into quoted runs and numbers.
bool isDataDirective(const std::string& word) {
    static const char* const words[] = {"db",     "defb",  "defm",   "dm",     "dfb",   "byte",
                                        "ascii",  "text",  ".db",    ".defb",  ".defm", ".dm",
                                        ".byte",  ".ascii", ".asciz", ".text", ".str"};
    return std::find_if(std::begin(words), std::end(words), [&](const char* w) { return word == w; }) !=
           std::end(words);
}

// Where the next byte stands: line, and column in characters.
struct Position {
    std::uint64_t line = 1, column = 0;
    bool afterCr = false;
    bool utf8 = false;

    std::uint64_t columnOf(std::uint8_t b) const { return column + (utf8 && (b & 0xC0) == 0x80 ? 0 : 1); }
    void advance(std::uint8_t b) {
        if (b == '\r' || (b == '\n' && !afterCr)) {
            ++line;
            column = 0;
        } else if (b != '\n') {
            column = columnOf(b);
        }
        afterCr = b == '\r';
    }
};

}  // namespace

// The lexer of one file: sorts its bytes into those copied as they are and
// the insides of literals, which it hands to the recoder whole.
class SourceRecoder::Lexer {
public:
    Lexer(SourceRecoder& r, const std::string& name) : r_(r), name_(name), c_(r.settings_.source == Language::C) {
        pos_.utf8 = r.settings_.from == Encoding::Utf8;
    }

    // False after an error message.
    bool feed(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!byte(p[i])) return false;
            pos_.advance(p[i]);
            ++offset_;
        }
        return true;
    }

    bool end() {
        switch (state_) {
            case State::Literal:
            case State::Escape:
            case State::EscapeCr: return unterminated();
            case State::LiteralQuote: return r_.literal(name_);
            default: return true;
        }
    }

private:
    enum class State { Code, Comment, BlockComment, Literal, LiteralQuote, Escape, EscapeCr };

    bool byte(std::uint8_t b) {
        switch (state_) {
            case State::Code: return c_ ? codeC(b) : codeAsm(b);
            case State::Comment:
                if ((b == '\r' || b == '\n') && !(c_ && splice(b))) {
                    state_ = State::Code;
                    return byte(b);
                }
                backslash_ = b == '\\';
                return copy(b);
            case State::BlockComment:
                if (star_ && b == '/') state_ = State::Code;
                star_ = b == '*';
                return copy(b);
            case State::Literal:
                if (b == '\r' || b == '\n') return unterminated();
                if (b == r_.lit_.quote) {
                    r_.lit_.end = offset_ + 1;
                    if (!c_) {  // the end, or the first half of a doubled quote
                        quoteLine_ = pos_.line;
                        quoteColumn_ = pos_.columnOf(b);
                        state_ = State::LiteralQuote;
                        return true;
                    }
                    state_ = State::Code;
                    return r_.literal(name_);
                }
                if (c_ && b == '\\') state_ = State::Escape;
                return keep(b);
            case State::LiteralQuote:  // asm: a quote inside a literal, doubled or closing it
                if (b == r_.lit_.quote) {
                    state_ = State::Literal;
                    return keep(b, quoteLine_, quoteColumn_);
                }
                state_ = State::Code;
                if (!r_.literal(name_)) return false;
                return byte(b);
            case State::Escape:
                state_ = b == '\r' ? State::EscapeCr : State::Literal;
                return keep(b);
            case State::EscapeCr:
                state_ = State::Literal;
                if (b == '\n') return keep(b);
                return byte(b);
        }
        return true;
    }

    bool codeAsm(std::uint8_t b) {
        if (b == '\r' || b == '\n') {  // a new statement
            endToken();
            tokens_ = 0;
            data_ = false;
            return copy(b);
        }
        if (b == '\'' && token_ == "af") return copy(b);  // the register AF'
        if (isIdentifier(b)) {
            if (token_.size() < 16) token_ += static_cast<char>(std::tolower(b));
            return copy(b);
        }
        endToken();
        if (b == ';') {
            state_ = State::Comment;
            return copy(b);
        }
        if (b == '\'' || b == '"') return open(b);
        return copy(b);
    }

    bool codeC(std::uint8_t b) {
        const bool slash = slash_;
        slash_ = false;
        if (slash && b == '/') {
            state_ = State::Comment;
            backslash_ = false;
            return copy(b);
        }
        if (slash && b == '*') {
            state_ = State::BlockComment;
            star_ = false;
            return copy(b);
        }
        if (b == '\r' || b == '\n') {
            if (!splice(b)) {
                pp_ = false;
                lineStart_ = true;
            }
            backslash_ = false;
            endToken();
            return copy(b);
        }
        backslash_ = b == '\\';
        if (b == '\'' && number_) return copy(b);  // a digit separator: 1'000
        if (isIdentifier(b) && b != '$' && b != '?' && b != '@') {
            if (token_.empty()) number_ = std::isdigit(b) != 0;
            if (token_.empty()) token_ = "x";  // (only whether a word is open matters here)
            lineStart_ = false;
            return copy(b);
        }
        endToken();
        if (b == '#' && lineStart_) pp_ = true;
        if (b != ' ' && b != '\t' && b != '\f' && b != '\v') lineStart_ = false;
        if (b == '/') slash_ = true;
        if (b == '"' || b == '\'') return open(b);
        return copy(b);
    }

    // A line break that continues the line (after a backslash), in C.
    bool splice(std::uint8_t b) {
        if (b == '\n' && pos_.afterCr) return spliced_;  // the LF of a CR LF: as its CR
        spliced_ = backslash_;
        return spliced_;
    }

    void endToken() {
        if (token_.empty()) return;
        if (!c_ && ++tokens_ <= 2 && isDataDirective(token_)) data_ = true;
        token_.clear();
        number_ = false;
    }

    bool open(std::uint8_t quote) {
        Literal& lit = r_.lit_;
        lit.quote = quote;
        lit.data = data_;
        lit.verbatim = pp_;
        lit.start = offset_;
        lit.line = pos_.line;
        lit.column = pos_.columnOf(quote);
        lit.raw.clear();
        lit.lines.clear();
        lit.columns.clear();
        state_ = State::Literal;
        return true;
    }

    bool keep(std::uint8_t b) { return keep(b, pos_.line, pos_.columnOf(b)); }
    bool keep(std::uint8_t b, std::uint64_t line, std::uint64_t column) {
        Literal& lit = r_.lit_;
        if (lit.raw.size() >= kLongestLiteral)
            return r_.error(name_, lit.line, lit.column,
                            "this literal runs on for more than " + std::to_string(kLongestLiteral) +
                                " bytes; is a quote missing?");
        lit.raw.push_back(b);
        lit.lines.push_back(line);
        lit.columns.push_back(column);
        return true;
    }

    bool copy(std::uint8_t b) {
        r_.out_.push_back(static_cast<char>(b));
        return true;
    }

    bool unterminated() {
        const Literal& lit = r_.lit_;
        const char* what = !c_ ? "this quote is not closed on its line"
                           : lit.quote == '"' ? "this string is not closed on its line"
                                              : "this character constant is not closed on its line";
        return r_.error(name_, lit.line, lit.column, what);
    }

    SourceRecoder& r_;
    const std::string& name_;
    const bool c_;
    Position pos_;
    std::uint64_t offset_ = 0;
    State state_ = State::Code;
    std::string token_;       // the word being read (asm: lowercased, its first 16 bytes)
    unsigned tokens_ = 0;     // asm: words of the statement so far
    bool data_ = false;       // asm: the statement lays down bytes
    bool number_ = false;     // C: the word being read is a number
    bool slash_ = false, star_ = false, backslash_ = false, spliced_ = false;
    bool pp_ = false;         // C: in a preprocessor line
    bool lineStart_ = true;   // C: nothing but white space on the line yet
    std::uint64_t quoteLine_ = 0, quoteColumn_ = 0;  // asm: where the quote just seen in a literal is
};

SourceRecoder::SourceRecoder(const Settings& settings, Sink& sink, std::ostream& messages)
    : settings_(settings), sink_(sink), messages_(messages), reporter_(settings_, messages) {
}

SourceRecoder::~SourceRecoder() = default;

bool SourceRecoder::error(const std::string& name, std::uint64_t line, std::uint64_t column, const std::string& what) {
    messages_ << name << ':' << line << ':' << column << ": error: " << what << '\n';
    return false;
}

bool SourceRecoder::convert(Source& source, const std::string& name) {
    reporter_.startFile();
    Lexer lexer(*this, name);
    std::string start;  // the file's first two bytes
    const auto block = std::make_unique<std::uint8_t[]>(kReadBlock);
    for (;;) {
        const std::ptrdiff_t got = source.read(block.get(), kReadBlock);
        if (got < 0) {
            messages_ << kProgramName << ": " << name << ": cannot read: " << std::strerror(errno) << '\n';
            return false;
        }
        if (got == 0) break;
        // A UTF-16 byte-order mark: a source this reader cannot take.
        for (std::ptrdiff_t i = 0; i < got && start.size() < 2; ++i) start += static_cast<char>(block[i]);
        if (start == "\xFF\xFE" || start == "\xFE\xFF") {
            messages_ << kProgramName << ": " << name
                      << ": this source is UTF-16; --source reads sources in utf-8, windows-1251, cp866 or koi8-r\n";
            return false;
        }
        if (!lexer.feed(block.get(), static_cast<std::size_t>(got))) return false;
        if (out_.size() >= kFlushAt) finish();
    }
    if (!lexer.end()) return false;
    reporter_.endFile(name);
    return true;
}

void SourceRecoder::finish() {
    if (out_.empty()) return;
    const Sink::Piece piece{out_.data(), out_.size()};
    sink_.write({&piece, 1});
    written_ += out_.size();
    out_.clear();
}

void SourceRecoder::emit(const std::uint8_t* p, std::size_t n) { out_.append(reinterpret_cast<const char*>(p), n); }

// The characters of raw[from, to), appended to chars_.
bool SourceRecoder::decodeLiteral(const std::string& name, std::size_t from, std::size_t to) {
    const Literal& lit = lit_;
    const auto add = [&](std::size_t at, char32_t code, int cp1251) {
        Char c;
        c.code = code;
        c.cp1251 = cp1251;
        c.line = lit.lines[at];
        c.column = lit.columns[at];
        chars_.push_back(c);
    };
    switch (settings_.from) {
        case Encoding::Utf8: {
            if (from == to) return true;
            // A decoder of its own for each run, started on one byte so that a
            // U+FEFF opening the run is a character, not a byte-order mark.
            Utf8Decoder decoder;
            std::vector<Utf8Exception> exceptions;
            std::vector<std::uint8_t> decoded(to - from + 4);
            const std::uint8_t start = ' ';
            decoder.decode(&start, 1, decoded.data(), exceptions);
            const std::ptrdiff_t w = decoder.decode(lit.raw.data() + from, to - from, decoded.data(), exceptions);
            if (w < 0 || !decoder.finish()) {
                const std::size_t bad = w < 0 ? from + decoder.errorOffset() - 1 : to - 1;
                return error(name, lit.lines[bad], lit.columns[bad], "invalid UTF-8 in a literal");
            }
            auto e = exceptions.begin();
            std::size_t k = 0;
            for (std::size_t at = from; at < to; ++at) {
                if ((lit.raw[at] & 0xC0) == 0x80) continue;
                if (e != exceptions.end() && e->index == k) add(at, (e++)->code, -1);
                else add(at, kCp1251ToUnicode[decoded[k]], decoded[k]);
                ++k;
            }
            return true;
        }
        case Encoding::Windows1251:
            for (std::size_t at = from; at < to; ++at) add(at, kCp1251ToUnicode[lit.raw[at]], lit.raw[at]);
            return true;
        case Encoding::Cp866:
        case Encoding::Koi8r:
            for (std::size_t at = from; at < to; ++at) {
                const char32_t code = characterTable(settings_.from)[lit.raw[at]];
                if (code == kNoCharacter)
                    return error(name, lit.lines[at], lit.columns[at],
                                 "byte " + asmNumber(lit.raw[at]) + " is not a character of the input encoding");
                add(at, code, toCp1251(code));
            }
            return true;
        default: break;  // (not a source's encoding)
    }
    return true;
}

bool SourceRecoder::literal(const std::string& name) {
    Literal& lit = lit_;
    const std::uint64_t outStart = written_ + out_.size();
    if (lit.verbatim) {  // a C preprocessor line: a file name, not text for the machine
        out_.push_back(static_cast<char>(lit.quote));
        emit(lit.raw.data(), lit.raw.size());
        out_.push_back(static_cast<char>(lit.quote));
    } else {
        chars_.clear();
        if (settings_.source == Language::C) {
            // Escapes are kept as written, except the ones that name a character.
            const std::vector<std::uint8_t>& raw = lit.raw;
            std::size_t plain = 0;  // start of the text since the last escape
            for (std::size_t i = 0; i < raw.size();) {
                if (raw[i] != '\\') {
                    ++i;
                    continue;
                }
                if (!decodeLiteral(name, plain, i)) return false;
                std::size_t j = i + 1;  // (a literal never ends in a lone backslash)
                const std::uint8_t kind = raw[j];
                const std::size_t digits = kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
                std::size_t hex = 0;
                while (digits && hex < digits && j + 1 + hex < raw.size() && isHexDigit(raw[j + 1 + hex])) ++hex;
                Char c;
                c.line = lit.lines[i];
                c.column = lit.columns[i];
                if (digits && hex == digits) {  // \u0416: a character
                    const std::string text(raw.begin() + static_cast<std::ptrdiff_t>(j + 1),
                                           raw.begin() + static_cast<std::ptrdiff_t>(j + 1 + digits));
                    c.code = static_cast<char32_t>(std::stoul(text, nullptr, 16));
                    c.cp1251 = toCp1251(c.code);
                    j += 1 + digits;
                } else {
                    if (kind == 'x') {
                        c.hexEscape = true;
                        for (++j; j < raw.size() && isHexDigit(raw[j]);) ++j;
                    } else if (kind >= '0' && kind <= '7') {
                        for (++j; j < raw.size() && j < i + 4 && raw[j] >= '0' && raw[j] <= '7';) ++j;
                    } else if (kind == '\r' && j + 1 < raw.size() && raw[j + 1] == '\n') {
                        j += 2;  // a line continued
                    } else {
                        for (++j; j < raw.size() && (raw[j] & 0xC0) == 0x80;) ++j;  // a whole character
                    }
                    c.rawFrom = i;
                    c.rawTo = j;
                }
                chars_.push_back(c);
                i = plain = j;
            }
            if (!decodeLiteral(name, plain, raw.size())) return false;
            writeC(name);
        } else {
            if (!decodeLiteral(name, 0, lit.raw.size())) return false;
            if (!writeAsm(name)) return false;
        }
    }
    if (spans_) spans_->push_back({lit.start, lit.end - lit.start, outStart, written_ + out_.size() - outStart});
    return true;
}

// The machine's code for a character of a literal ('?' for one without a
// Windows-1251 form), reported when the machine will not show it as it looks.
std::uint8_t SourceRecoder::recode(const std::string& name, const Char& c) {
    if (c.cp1251 < 0) {
        reporter_.character(name, c.line, c.column, c.code, Utf8Decoder::kPlaceholder, true);
        return Utf8Decoder::kPlaceholder;
    }
    const std::uint8_t code = kRecodeTable[static_cast<std::size_t>(c.cp1251)];
    if (doubtful(static_cast<Character>(c.cp1251))) reporter_.character(name, c.line, c.column, c.code, code, false);
    return code;
}

bool SourceRecoder::writeAsm(const std::string& name) {
    const Literal& lit = lit_;
    std::string bytes;
    for (const Char& c : chars_) bytes += static_cast<char>(recode(name, c));
    const auto quote = static_cast<char>(lit.quote);
    const auto safe = [&](char b) { return asmQuotable(static_cast<std::uint8_t>(b), quote); };
    if (bytes.empty() || std::all_of(bytes.begin(), bytes.end(), safe)) {
        out_ += quote;
        out_ += bytes;
        out_ += quote;
        return true;
    }
    if (!lit.data) {  // one value of an expression: a number, or nothing that can be written
        if (bytes.size() == 1) {
            out_ += asmNumber(static_cast<std::uint8_t>(bytes[0]));
            return true;
        }
        std::string numbers;
        for (char b : bytes) {
            if (!numbers.empty()) numbers += ',';
            numbers += asmNumber(static_cast<std::uint8_t>(b));
        }
        return error(name, lit.line, lit.column,
                     "this constant becomes the bytes " + numbers +
                         ", which cannot all stand between quotes; only a data line (DB) can hold them");
    }
    // In a data line: quoted runs and numbers, as the asm format writes them.
    bool quoted = false, first = true;
    for (char b : bytes) {
        if (safe(b)) {
            if (!quoted) {
                if (!first) out_ += ',';
                out_ += quote;
                quoted = true;
            }
            out_ += b;
        } else {
            if (quoted) out_ += quote;
            quoted = false;
            if (!first) out_ += ',';
            out_ += asmNumber(static_cast<std::uint8_t>(b));
        }
        first = false;
    }
    if (quoted) out_ += quote;
    return true;
}

void SourceRecoder::writeC(const std::string& name) {
    const Literal& lit = lit_;
    const auto quote = static_cast<char>(lit.quote);
    out_ += quote;
    bool afterHex = false;
    for (const Char& c : chars_) {
        if (c.rawTo > c.rawFrom) {
            emit(lit.raw.data() + c.rawFrom, c.rawTo - c.rawFrom);
            afterHex = c.hexEscape;
            continue;
        }
        const std::uint8_t code = recode(name, c);
        if (code == lit.quote || code == '\\') {
            out_ += '\\';
            out_ += static_cast<char>(code);
        } else if (c.cp1251 < 0) {
            out_ += "\\?";  // a stand-in '?' never starts or ends a trigraph
        } else if (code >= 0x20 && code <= 0x7E && !(afterHex && isHexDigit(code))) {
            out_ += static_cast<char>(code);
        } else {  // three octal digits: an escape that nothing after it can join
            out_ += '\\';
            out_ += static_cast<char>('0' + (code >> 6));
            out_ += static_cast<char>('0' + ((code >> 3) & 7));
            out_ += static_cast<char>('0' + (code & 7));
        }
        afterHex = false;
    }
    out_ += quote;
}

}  // namespace sumpleks::cli
