#include "source/source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "bridge.h"
#include "run/encoding_guess.h"
#include "kernels.h"
#include "messages/messages.h"
#include "names.h"
#include "utf8.h"

namespace sumpleks {

struct SourceRecoder::Char {
    char32_t code = 0;  // the character as read
    int cp1251 = -1;    // its Windows-1251 byte, or -1
    std::uint64_t line = 0, column = 0;
    std::size_t rawFrom = 0, rawTo = 0;  // an escape or printf conversion kept as written (rawTo > rawFrom)
    Joins joins = Joins::Nothing;
    bool kept() const { return rawTo > rawFrom; }
};

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
constexpr std::size_t kFlushAt = 1 << 20;
// No assembler or compiler takes a string this long: past it, a quote is missing.
constexpr std::size_t kLongestLiteral = 1 << 20;
// How much of a file an encoding is guessed from.
constexpr std::size_t kHintSample = 64 * 1024;
// C++ allows a raw string's delimiter 16 characters.
constexpr std::size_t kLongestDelimiter = 16;

bool isHexDigit(std::uint8_t c) { return std::isxdigit(c) != 0; }
bool isOctalDigit(std::uint8_t c) { return c >= '0' && c <= '7'; }
// The bytes of names and numbers (a table: the lexer asks of every byte).
constexpr auto kIdentifier = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                                             (c >= 'a' && c <= 'z') || c == '_' || c == '.' || c == '?' || c == '@' ||
                                             c == '$' || c >= 0x80;
    return table;
}();
bool isIdentifier(std::uint8_t c) { return kIdentifier[c]; }

// A byte as three octal digits after a backslash: an escape that nothing after it can join.
std::string octalEscape(std::uint8_t b) {
    return {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
            static_cast<char>('0' + (b & 7))};
}

// The length of the printf conversion at p[0] == '%' (%d, %-5s, %02X, %ld, %1$s, %%), or 0.
std::size_t conversionLength(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 1;
    const auto digits = [&] {
        while (i < n && std::isdigit(p[i])) ++i;
    };
    if (i < n && p[i] == '%') return 2;
    const std::size_t positional = i;
    digits();
    if (!(i > positional && i < n && p[i] == '$')) i = positional;
    else ++i;
    while (i < n && std::strchr("-+ #0'", p[i]) && p[i]) ++i;
    if (i < n && p[i] == '*') ++i;
    else digits();
    if (i < n && p[i] == '.') {
        ++i;
        if (i < n && p[i] == '*') ++i;
        else digits();
    }
    for (const char* length : {"hh", "ll", "h", "l", "j", "z", "t", "L", "q"}) {
        const std::size_t k = std::strlen(length);
        if (i + k <= n && std::memcmp(p + i, length, k) == 0) {
            i += k;
            break;
        }
    }
    if (i < n && p[i] && std::strchr("diouxXeEfFgGaAcspn", p[i])) return i + 1;
    return 0;
}

}  // namespace

// The lexer of one file: sorts its bytes into those copied as they are and
// the insides of literals, which it hands to the recoder whole.
class SourceRecoder::Lexer {
public:
    Lexer(SourceRecoder& r, const std::string& name) : r_(r), name_(name), c_(r.settings_.source == Language::C) {
        pos_.utf8 = r.settings_.from == Encoding::Utf8;
    }

    // False after an error.
    bool feed(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (state_ == State::Comment) i = skipComment(p, i, n);  // (most of many a source)
            if (i == n) break;
            if (pos_.utf8 && !utf8(p[i])) return notUtf8();
            if (!byte(p[i])) return false;
            pos_.advance(p[i]);
            ++offset_;
        }
        return true;
    }

    // A comment's text up to its line's end (or the block's), copied in one
    // piece; the index of the byte after it. Nothing in it is read but its
    // UTF-8, where the source is read as UTF-8.
    std::size_t skipComment(const std::uint8_t* p, std::size_t i, std::size_t n) {
        std::size_t j = i;
        // (Validated as it goes: a byte that is not UTF-8 is left to the caller, where it fails again.)
        if (pos_.utf8) {
            for (; j < n && p[j] != '\r' && p[j] != '\n'; ++j) {
                if ((p[j] >= 0x80 || need_ > 0) && !utf8(p[j])) break;
                pos_.column = pos_.columnOf(p[j]);
            }
        } else {
            while (j < n && p[j] != '\r' && p[j] != '\n') ++j;
            pos_.column += j - i;
        }
        if (j == i) return i;
        r_.out_.append(reinterpret_cast<const char*>(p + i), j - i);
        backslash_ = p[j - 1] == '\\';  // (C: a backslash at the line's end continues the comment)
        pos_.afterCr = false;
        offset_ += j - i;
        return j;
    }

    // A UTF-8 source is UTF-8 throughout: a byte that is not, anywhere (a
    // comment too), says the file is in another encoding, and then its
    // literals are not UTF-8 either, even where their bytes happen to be. Each
    // byte is checked as it comes, whatever pieces the input comes in: false
    // when b is no part of a character here (and so again if asked again).
    bool utf8(std::uint8_t b) {
        if (need_ > 0) {
            if (b < low_ || b > high_) {
                badAt_ = {leadLine_, leadColumn_};
                return false;
            }
            low_ = 0x80;
            high_ = 0xBF;
            --need_;
            return true;
        }
        if (b < 0x80) return true;
        unsigned need = 0;
        std::uint8_t low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) need = 1;
        else if (b == 0xE0) need = 2, low = 0xA0;
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) need = 2;
        else if (b == 0xED) need = 2, high = 0x9F;  // (no surrogates)
        else if (b == 0xF0) need = 3, low = 0x90;
        else if (b >= 0xF1 && b <= 0xF3) need = 3;
        else if (b == 0xF4) need = 3, high = 0x8F;
        if (need == 0) {
            badAt_ = {pos_.line, pos_.column + 1};
            return false;
        }
        need_ = need;
        low_ = low;
        high_ = high;
        leadLine_ = pos_.line;
        leadColumn_ = pos_.column + 1;
        return true;
    }

    bool end() {
        if (pos_.utf8 && need_ > 0) {
            badAt_ = {leadLine_, leadColumn_};
            return notUtf8();
        }
        switch (state_) {
            case State::Literal:
            case State::Escape:
            case State::EscapeCr:
            case State::RawDelimiter:
            case State::RawBody:
            case State::CharBody: return unterminated();
            case State::LiteralQuote: return r_.literal(name_);
            case State::CharClose:
                r_.lit_.end = offset_;
                r_.lit_.closed = false;
                return r_.literal(name_);
            default: return true;
        }
    }

private:
    enum class State {
        Code,
        Comment,
        BlockComment,
        Literal,
        LiteralQuote,
        Escape,
        EscapeCr,
        RawDelimiter,
        RawBody,
        CharBody,
        CharClose,  // asm: a character constant whose closing quote is optional ('a in GNU as)
        DoubtCopy,  // asm, no assembler named: after a quote in what may be a block comment
        Rest,       // asm: after END, where the assembler reads no more
        Lua,        // asm: between LUA and ENDLUA (sjasmplus)
        Delimited,  // asm: .COMMENT's text, up to its delimiter (M80)
        Skipped,    // C: a group the preprocessor skips (#if 0)
    };

    // The input is not UTF-8 at badAt_ (a character that ends too soon: where it starts).
    bool notUtf8() { return r_.stop(badAt_.first, badAt_.second, Message("source.not-utf8"), true); }

    bool byte(std::uint8_t b) {
        Literal& lit = r_.lit_;
        switch (state_) {
            case State::Code: return c_ ? codeC(b) : codeAsm(b);
            case State::Comment:
                if ((b == '\r' || b == '\n') && !(c_ && splice(b))) {
                    state_ = State::Code;
                    return byte(b);
                }
                backslash_ = b == '\\';
                return copy(b);
            case State::BlockComment: {
                const bool closes = star_ && b == '/';
                const bool opens = !c_ && slash_ && b == '*' && r_.dialect_.comments.blockNests;
                if (closes && --commentDepth_ == 0) state_ = State::Code;
                if (opens) ++commentDepth_;
                star_ = b == '*' && !opens;
                slash_ = b == '/' && !closes;
                return copy(b);
            }
            case State::DoubtCopy: return doubtCopy(b);
            case State::Rest: return copy(b);
            case State::Lua: return lua(b);
            case State::Delimited:
                if (b == delimiter_) state_ = State::Comment;  // (the rest of its line is the comment's too)
                return copy(b);
            case State::Skipped: return skipped(b);
            case State::Literal:
                if (b == '\r' || b == '\n') return unterminated(b);
                if (b == lit.quote) {
                    lit.end = offset_ + 1;
                    if (!c_ && lit.doubled) {  // the end, or the first half of a doubled quote
                        quoteLine_ = pos_.line;
                        quoteColumn_ = pos_.columnOf(b);
                        state_ = State::LiteralQuote;
                        return true;
                    }
                    state_ = State::Code;
                    return r_.literal(name_);
                }
                if (b == '\\' && lit.escapes) state_ = State::Escape;
                return keep(b);
            case State::LiteralQuote:  // asm: a quote inside a literal, doubled or closing it
                if (b == lit.quote) {
                    state_ = State::Literal;
                    return keep(b, quoteLine_, quoteColumn_);
                }
                state_ = State::Code;
                if (!r_.literal(name_)) return false;
                return byte(b);
            case State::Escape:
                // (Assemblers continue no lines, but GNU as a string.)
                if (!c_ && (b == '\r' || b == '\n') && !r_.dialect_.stringContinues) return unterminated(b);
                state_ = b == '\r' ? State::EscapeCr : State::Literal;
                return keep(b);
            case State::EscapeCr:
                state_ = State::Literal;
                if (b == '\n') return keep(b);
                return byte(b);
            case State::CharBody:  // the one character of 'x: one byte, or one UTF-8 sequence
                if (charLeft_ > 0 && (b & 0xC0) == 0x80) {
                    if (--charLeft_ == 0) state_ = State::CharClose;
                    return keep(b);
                }
                if (charLeft_ > 0) {  // a sequence cut short: the constant ends, the decoder reports it
                    state_ = State::CharClose;
                    return byte(b);
                }
                if (b == '\r' || b == '\n') return unterminated();
                charLeft_ = pos_.utf8 && b >= 0xC0 ? (b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1) : 0;
                if (charLeft_ == 0) state_ = State::CharClose;
                return keep(b);
            case State::CharClose:
                state_ = State::Code;
                if (b == '\'') {
                    lit.end = offset_ + 1;
                    return r_.literal(name_);
                }
                lit.end = offset_;
                lit.closed = false;
                if (!r_.literal(name_)) return false;
                return byte(b);
            case State::RawDelimiter:
                if (b == '(') {
                    state_ = State::RawBody;
                    return true;
                }
                if (b <= ' ' || b >= 0x7F || b == ')' || b == '\\' || b == '"' || lit.delim.size() == kLongestDelimiter)
                    return r_.stop(lit.line, lit.column, Message("source.raw-delimiter"));
                lit.delim += static_cast<char>(b);
                return true;
            case State::RawBody:
                if (!keep(b)) return false;
                if (b == '"' && closesRaw()) {
                    lit.bytes.resize(lit.bytes.size() - lit.delim.size() - 2);
                    lit.lines.resize(lit.bytes.size());
                    lit.columns.resize(lit.bytes.size());
                    lit.end = offset_ + 1;
                    state_ = State::Code;
                    return r_.literal(name_);
                }
                return true;
        }
        return true;
    }

    // The bytes of a raw string end with )delim".
    bool closesRaw() const {
        const Literal& lit = r_.lit_;
        const std::size_t n = lit.bytes.size(), d = lit.delim.size();
        if (n < d + 2 || lit.bytes[n - d - 2] != ')') return false;
        return std::equal(lit.delim.begin(), lit.delim.end(), lit.bytes.end() - static_cast<std::ptrdiff_t>(d + 1));
    }

    bool codeAsm(std::uint8_t b) {
        const AsmDialect& d = r_.dialect_;
        const bool slash = slash_, star = star_;
        slash_ = star_ = false;
        if (slash && (b == '/' || b == '*')) {  // a "//" or "/*"
            const bool block = b == '*';
            if (block ? d.comments.block : d.comments.slashSlash) {
                state_ = block ? State::BlockComment : State::Comment;
                commentDepth_ = 1;
                return copy(b);
            }
            if (d.unsureComments && !r_.doubt_.active)
                r_.doubt(block, true, slashLine_, slashColumn_,
                         block ? "source.doubt.block-comment" : "source.doubt.line-comment");
        }
        if (star && b == '/' && r_.doubt_.active && r_.doubt_.block) r_.doubt_.active = false;  // the "*/"
        if (b == '\r' || b == '\n' || (b == '\\' && d.backslashSeparates) || (b == ':' && d.colonSeparates)) {
            endToken(b);
            newStatement();
            if (b == '\r' || b == '\n') {
                lineStart_ = true;
                delimiterNext_ = false;
                if (r_.doubt_.active && !r_.doubt_.block) r_.doubt_.active = false;  // both readings meet again
                if (afterEnd_) state_ = State::Rest;
                if (luaNext_) {
                    luaNext_ = false;
                    state_ = State::Lua;
                    luaLineStart_ = true;
                    luaWord_.clear();
                }
                if (macroEnds_) {
                    macroEnds_ = false;
                    if (!macroPc_.empty()) pcMacros_.insert_or_assign(macroName_, macroPc_);
                    inMacro_ = false;
                }
            }
            return copy(b);
        }
        if (delimiterNext_ && b != ' ' && b != '\t') {  // .COMMENT's delimiter
            delimiterNext_ = false;
            delimiter_ = b;
            state_ = State::Delimited;
            return copy(b);
        }
        if (b == '#' && lineStart_) {
            if (d.comments.hashFirst) {
                state_ = State::Comment;
                return copy(b);
            }
            if (d.unsureComments && !r_.doubt_.active)
                r_.doubt(false, true, pos_.line, pos_.columnOf(b), "source.doubt.hash-comment");
        }
        if (b != ' ' && b != '\t') lineStart_ = false;
        if (b == '\'' && token_ == "af") return copy(b);                // the register AF'
        if (b == '\'' && d.digitSeparator && number()) return copy(b);  // %11'01: the number goes on
        if (isIdentifier(b)) {
            if (token_.empty()) prefix_ = previous_;
            if (token_.size() < 16) token_ += asciiLower(static_cast<char>(b));
            return copy(b);
        }
        if (endToken(b)) {  // a directive that takes the rest of the line as its text
            state_ = State::Comment;
            return copy(b);
        }
        previous_ = b;
        if (b == ';') {
            state_ = State::Comment;
            return copy(b);
        }
        if (b == '/') {
            slash_ = true;
            slashLine_ = pos_.line;
            slashColumn_ = pos_.columnOf(b);
        }
        star_ = b == '*';
        if (b == '\'' || b == '"') {
            if (r_.doubt_.active && r_.doubt_.block) {
                // Copied as it stands up to the "*/", where no byte outside
                // ASCII makes a reading that takes it for a string differ.
                if (r_.settings_.allLiterals) return r_.stop(r_.doubt_.line, r_.doubt_.column, r_.doubtMessage());
                state_ = State::DoubtCopy;
                doubtQuote_ = b;
                return copy(b);
            }
            const QuoteRules& rules = d.quote(b);
            open(b, rules.escapes && (!directive_ || directive_->escapes));
            Literal& lit = r_.lit_;
            lit.directive = directive_;
            lit.doubled = rules.doubled;
            lit.verbatim = pc_ != nullptr;
            lit.macro = viaMacro_;
            if (b == '\'' && d.characterQuote) {
                state_ = State::CharBody;
                charLeft_ = 0;
            }
            return true;
        }
        return copy(b);
    }

    // asm: the word being read is a number (1'000, %11'01, $FF'00, #FF'00).
    bool number() const {
        if (token_.empty()) return false;
        if (std::isdigit(static_cast<unsigned char>(token_[0]))) return true;
        if (token_[0] == '$') return token_.size() > 1 && std::isxdigit(static_cast<unsigned char>(token_[1]));
        return prefix_ == '#' || prefix_ == '%';
    }

    void newStatement() {
        tokens_ = 0;
        directive_ = nullptr;
        pc_ = nullptr;
        viaMacro_ = nullptr;
        define_ = false;
        first_.clear();
    }

    // After a quote in what may be a block comment: copied up to the "*/"; a
    // byte outside ASCII there would be read two ways. Past the "*/", where the
    // quote may have opened a string that is still open, the rest of the line
    // is in doubt too.
    bool doubtCopy(std::uint8_t b) {
        if (b >= 0x80) return r_.stop(r_.doubt_.line, r_.doubt_.column, r_.doubtMessage());
        if (star_ && b == '/') {
            star_ = false;
            r_.doubt_.active = false;
            state_ = State::Code;
            if (doubtQuote_) r_.doubt(false, false, pos_.line, pos_.columnOf(b), "source.doubt.quote-in-comment");
            return copy(b);
        }
        star_ = b == '*';
        if (b == '\r' || b == '\n') doubtQuote_ = 0;  // (that string would end with its line)
        else if (!doubtQuote_ && (b == '\'' || b == '"')) doubtQuote_ = b;
        else if (b == doubtQuote_) doubtQuote_ = 0;
        return copy(b);
    }

    // Lua code between LUA and ENDLUA: copied as it stands. Its strings may be
    // text for the machine (emitted as bytes) or the PC's (printed): one that
    // holds a character outside ASCII stops the file.
    bool lua(std::uint8_t b) {
        if (luaLineStart_) {
            if (isIdentifier(b) && b < 0x80) {
                if (luaWord_.size() < 8) luaWord_ += asciiLower(static_cast<char>(b));
                return copy(b);
            }
            if ((b == ' ' || b == '\t') && luaWord_.empty()) return copy(b);
            luaLineStart_ = false;
            if (luaWord_ == "endlua") {
                state_ = State::Code;
                tokens_ = 1;
                return byte(b);
            }
        }
        if (b == '\r' || b == '\n') {
            luaLineStart_ = true;
            luaWord_.clear();
            luaComment_ = luaDash_ = luaEscape_ = false;
            if (!luaLong_) luaQuote_ = 0;
            return copy(b);
        }
        if (luaComment_) return copy(b);
        if (luaLong_ || luaQuote_) {
            if (b >= 0x80) return r_.stop(pos_.line, pos_.columnOf(b), Message("source.lua-string"));
            if (luaLong_) {
                if (luaBracket_ && b == ']') luaLong_ = false;
                luaBracket_ = b == ']';
            } else if (luaEscape_) {
                luaEscape_ = false;
            } else if (b == '\\') {
                luaEscape_ = true;
            } else if (b == luaQuote_) {
                luaQuote_ = 0;
            }
            return copy(b);
        }
        if (b == '-' && luaDash_) luaComment_ = true;
        luaDash_ = b == '-';
        const bool opens = b == '[' && luaBracket_;
        if (opens) luaLong_ = true;
        luaBracket_ = b == '[' && !opens;  // (so that "[[[" is no second opening)
        if (b == '\'' || b == '"') luaQuote_ = b;
        return copy(b);
    }

    // C: a line of a group the preprocessor skips. Nothing in it is read but
    // comments and the directives that end the group (#else, #elif, #endif at
    // its own depth), or nest in it (#if, #ifdef, #ifndef).
    bool skipped(std::uint8_t b) {
        if (hashSeen_ && !directiveWord_.empty() && !std::isalpha(b)) {  // the directive's name has ended
            hashSeen_ = false;
            const std::string word = std::exchange(directiveWord_, {});
            if (word == "if" || word == "ifdef" || word == "ifndef") ++skipDepth_;
            if ((word == "endif" && --skipDepth_ == 0) || ((word == "else" || word == "elif") && skipDepth_ == 1)) {
                skipDepth_ = 0;
                state_ = State::Code;
                pp_ = Preprocessor::Other;  // (the rest of its line: a condition, or nothing)
                return byte(b);
            }
        }
        const bool slash = slash_, star = star_;
        slash_ = star_ = false;
        if (skipComment_ == 2) {  // in a block comment
            if (star && b == '/') skipComment_ = 0;
            star_ = b == '*';
            return copy(b);
        }
        if (b == '\r' || b == '\n') {
            if (!splice(b)) {
                lineStart_ = true;
                skipComment_ = 0;
                hashSeen_ = false;
            }
            backslash_ = false;
            return copy(b);
        }
        backslash_ = b == '\\';
        if (skipComment_ == 1) return copy(b);
        if (slash && (b == '/' || b == '*')) {
            skipComment_ = b == '/' ? 1 : 2;
            return copy(b);
        }
        slash_ = b == '/';
        if (b == ' ' || b == '\t') return copy(b);
        if (lineStart_ && b == '#') hashSeen_ = true;
        else if (hashSeen_ && std::isalpha(b) && directiveWord_.size() < 8) directiveWord_ += static_cast<char>(b);
        else hashSeen_ = false;
        lineStart_ = false;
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
            commentDepth_ = 1;
            star_ = false;
            return copy(b);
        }
        if (b == '\r' || b == '\n') {
            endToken(b);
            if (!splice(b)) {
                pp_ = Preprocessor::None;
                lineStart_ = true;
                if (ifZero_) {  // #if 0: its group is skipped
                    ifZero_ = false;
                    state_ = State::Skipped;
                    skipDepth_ = 1;
                    skipComment_ = 0;
                    hashSeen_ = false;
                    directiveWord_.clear();
                }
            }
            backslash_ = false;
            return copy(b);
        }
        if (b == ';' && asmBlock_) {  // a comment of the assembler's, in sdcc's __asm ... __endasm
            state_ = State::Comment;
            backslash_ = false;
            return copy(b);
        }
        backslash_ = b == '\\';
        if (b == '\'' && number_) return copy(b);  // a digit separator: 1'000
        if (isIdentifier(b) && b != '$' && b != '?' && b != '@') {
            if (token_.empty()) number_ = std::isdigit(b) != 0;
            if (token_.size() < 8) token_ += static_cast<char>(b);
            lineStart_ = false;
            return copy(b);
        }
        const std::string word = token_;
        endToken(b);
        if (b == '#' && lineStart_) pp_ = Preprocessor::Directive;
        if (b != ' ' && b != '\t' && b != '\f' && b != '\v') lineStart_ = false;
        if (b == '/') slash_ = true;
        if ((b == '"' || b == '\'') && pp_ != Preprocessor::Message) {
            open(b, true);
            Literal& lit = r_.lit_;
            lit.verbatim = pp_ != Preprocessor::None && pp_ != Preprocessor::Define;
            if (b == '"' && (word == "R" || word == "LR" || word == "uR" || word == "UR" || word == "u8R")) {
                lit.raw = true;
                lit.prefix = word.substr(0, word.size() - 1);
                state_ = State::RawDelimiter;
            }
            return true;
        }
        return copy(b);
    }

    // A line break that continues the line (after a backslash), in C.
    bool splice(std::uint8_t b) {
        if (b == '\n' && pos_.afterCr) return spliced_;  // the LF of a CR LF: as its CR
        spliced_ = backslash_;
        return spliced_;
    }

    // Ends the word being read; after is the byte after it. asm: true when it is
    // a directive whose text is the rest of the line.
    bool endToken(std::uint8_t after = ' ') {
        if (token_.empty()) return false;
        bool freeText = false;
        // A word followed by ':' is a label, whatever its name. TASM's #define
        // gives its text a name: a directive may come anywhere in it.
        if (!c_ && ++tokens_ == 1) {
            first_ = token_;
            define_ = token_ == "define" && prefix_ == '#';
        }
        if (!c_ && (tokens_ <= 2 || define_) && after != ':') {
            if (const Directive* d = r_.dialect_.directive(token_)) {
                directive_ = d;
                pc_ = nullptr;  // (TITLE DB 'X': TITLE was a label)
            } else if (const PcDirective* p = r_.dialect_.pcDirective(token_); p && !directive_) {
                pc_ = p;
                freeText = p->kind == PcDirective::FreeText && after != '\r' && after != '\n';
                if (inMacro_ && macroPc_.empty()) macroPc_ = token_;
            } else if (tokens_ <= 2) {
                statementWord();
            }
        }
        if (c_ && pp_ == Preprocessor::Directive) {  // the word after '#'
            pp_ = token_ == "define"                         ? Preprocessor::Define
                  : token_ == "error" || token_ == "warning" ? Preprocessor::Message
                                                             : Preprocessor::Other;
            ppIf_ = token_ == "if";
        } else if (c_ && ppIf_) {  // the word after #if
            ifZero_ = token_ == "0";
            ppIf_ = false;
        } else if (c_ && pp_ == Preprocessor::None) {  // sdcc's inline assembler: __asm ... __endasm
            if ((token_ == "__asm" || token_ == "_asm") && after != '(') asmBlock_ = true;
            if (token_ == "__endasm" || token_ == "_endasm") asmBlock_ = false;
        }
        token_.clear();
        number_ = false;
        return freeText;
    }

    // asm: one of a statement's first two words that is no directive of data
    // or of the PC's: END, LUA, .COMMENT, a macro's start, end or name.
    void statementWord() {
        const AsmDialect& d = r_.dialect_;
        if (token_ == "end" && d.endsAtEnd) afterEnd_ = true;
        if (token_ == "lua" && d.luaBlocks) luaNext_ = true;
        if (token_ == ".comment" && d.comments.commentDirective) delimiterNext_ = true;
        if (token_ == "macro" || token_ == ".macro") {
            // NAME MACRO params, or MACRO NAME params (.macro name args): the body follows.
            inMacro_ = true;
            macroPc_.clear();
            macroName_ = tokens_ == 2 ? first_ : std::string();
        } else if (tokens_ == 2 && (first_ == "macro" || first_ == ".macro")) {
            macroName_ = token_;
        } else if (inMacro_ && (token_ == "endm" || token_ == ".endm")) {
            macroEnds_ = true;
        } else if (!inMacro_) {
            if (const auto m = pcMacros_.find(token_); m != pcMacros_.end()) viaMacro_ = &*m;
        }
    }

    void open(std::uint8_t quote, bool escapes) {
        Literal& lit = r_.lit_;
        lit.quote = quote;
        lit.directive = nullptr;
        lit.escapes = escapes;
        lit.doubled = false;
        lit.verbatim = false;
        lit.closed = true;
        lit.raw = false;
        lit.macro = nullptr;
        lit.delim.clear();
        lit.prefix.clear();
        lit.start = offset_;
        lit.line = pos_.line;
        lit.column = pos_.columnOf(quote);
        lit.bytes.clear();
        lit.lines.clear();
        lit.columns.clear();
        state_ = State::Literal;
    }

    bool keep(std::uint8_t b) { return keep(b, pos_.line, pos_.columnOf(b)); }
    bool keep(std::uint8_t b, std::uint64_t line, std::uint64_t column) {
        Literal& lit = r_.lit_;
        if (lit.bytes.size() >= kLongestLiteral)
            return r_.stop(lit.line, lit.column,
                           Message("source.literal-too-long", {{"n", std::uint64_t(kLongestLiteral)}}));
        lit.bytes.push_back(b);
        lit.lines.push_back(line);
        lit.columns.push_back(column);
        return true;
    }

    bool copy(std::uint8_t b) {
        r_.out_.push_back(static_cast<char>(b));
        return true;
    }

    // A literal not closed by the end of its line (at b) or of the file (at none).
    bool unterminated(std::optional<std::uint8_t> b = std::nullopt) {
        Literal& lit = r_.lit_;
        const bool lineEnds = b || state_ == State::Literal || state_ == State::Escape;  // (asm: EOF ends the line too)
        if (!c_ && lineEnds && r_.doubt_.active && r_.doubt_.comment && !r_.doubt_.block) {
            // Then the line is the assembler's only as a comment: copied as it stands.
            lit.closed = false;
            r_.appendOriginal(r_.out_);
            state_ = State::Code;
            return b ? byte(*b) : true;
        }
        if (r_.doubt_.active) return r_.stop(r_.doubt_.line, r_.doubt_.column, r_.doubtMessage());
        const char* what = !c_                ? "source.unclosed-quote"
                           : lit.raw          ? "source.unclosed-raw"
                           : lit.quote == '"' ? "source.unclosed-string"
                                              : "source.unclosed-character";
        return r_.stop(lit.line, lit.column, Message(what));
    }

    // C: what kind of preprocessor line this is.
    enum class Preprocessor {
        None,       // not one
        Directive,  // '#' seen, its name not yet
        Define,     // #define: its strings are the program's text
        Message,    // #error, #warning: free text, no literals
        Other,      // #include, #pragma, #if ...: left as it is
    };

    SourceRecoder& r_;
    const std::string& name_;
    const bool c_;
    LinePosition pos_;
    std::uint64_t offset_ = 0;
    State state_ = State::Code;
    std::string token_;                     // the word being read (asm: lowercased, its first 16 bytes; C: its first 8)
    unsigned tokens_ = 0;                   // asm: words of the statement so far
    const Directive* directive_ = nullptr;  // asm: the statement's directive
    const PcDirective* pc_ = nullptr;       // asm: the statement's directive, where its strings are the PC's
    std::uint8_t previous_ = ' ', prefix_ = ' ';     // asm: the last byte outside words; the one before this word
    std::uint64_t slashLine_ = 0, slashColumn_ = 0;  // asm: where the '/' just seen is
    unsigned charLeft_ = 0;  // asm: bytes of a character constant's UTF-8 sequence still to come
    bool number_ = false;    // C: the word being read is a number
    bool slash_ = false, star_ = false, backslash_ = false, spliced_ = false;
    Preprocessor pp_ = Preprocessor::None;
    bool lineStart_ = true;                          // nothing but white space on the line yet
    std::uint64_t quoteLine_ = 0, quoteColumn_ = 0;  // asm: where the quote just seen in a literal is
    unsigned commentDepth_ = 0;                      // block comments open (more than one where they nest)
    std::uint8_t doubtQuote_ = 0;                    // asm, DoubtCopy: the quote of the string a reading would be in
    std::string first_;                              // asm: the statement's first word
    bool define_ = false;                            // asm: the statement is TASM's #define
    bool afterEnd_ = false;                          // asm: an END statement ends this line
    bool luaNext_ = false;                           // asm: a LUA statement: Lua code from the next line
    bool delimiterNext_ = false;                     // asm: .COMMENT: the next byte other than a blank is its delimiter
    std::uint8_t delimiter_ = 0;
    // asm, Lua code: at its line's start (and the word there), in a comment, a string ('"', '\'', or
    // a long one [[ ]]), after a backslash in it, after a '-' or a bracket.
    bool luaLineStart_ = false, luaComment_ = false, luaLong_ = false, luaEscape_ = false;
    bool luaDash_ = false, luaBracket_ = false;
    std::uint8_t luaQuote_ = 0;
    std::string luaWord_;
    // asm: macros. Inside a macro's body, the first directive of the PC's seen in it; the
    // macros that pass anything to one, by name (and that directive); the statement's macro.
    bool inMacro_ = false, macroEnds_ = false;
    std::string macroName_, macroPc_;
    std::unordered_map<std::string, std::string> pcMacros_;  // (a macro defined again: its last body)
    const std::pair<const std::string, std::string>* viaMacro_ = nullptr;
    // C: after #if, its word is 0; sdcc's __asm block; a skipped group's depth, comment
    // (1 to the line's end, 2 a block) and the directive being read in it.
    bool ppIf_ = false, ifZero_ = false, asmBlock_ = false, hashSeen_ = false;
    unsigned skipDepth_ = 0, skipComment_ = 0;
    std::string directiveWord_;
    // The input validated as UTF-8 as it comes: continuation bytes still to come
    // (in low_..high_ for the next), where their character started, and where
    // the input is found not to be UTF-8.
    unsigned need_ = 0;
    std::uint8_t low_ = 0x80, high_ = 0xBF;
    std::uint64_t leadLine_ = 0, leadColumn_ = 0;
    std::pair<std::uint64_t, std::uint64_t> badAt_;
};

SourceRecoder::SourceRecoder(const Settings& settings, Sink& sink, Diagnostics& messages)
    : settings_(settings),
      dialect_(asmDialect(settings.assembler)),
      sink_(sink),
      messages_(messages),
      reporter_(settings_, messages) {}

SourceRecoder::~SourceRecoder() = default;

bool SourceRecoder::stop(std::uint64_t line, std::uint64_t column, Message what, bool hint) {
    error_ = std::move(what);
    errorAt_ = {line, column};
    hint_ = hint;
    return false;
}

bool SourceRecoder::convert(InputStream& source, const std::string& name) {
    reporter_.startFile();
    error_ = {};
    doubt_ = {};
    head_.clear();
    Lexer lexer(*this, name);
    const auto block = std::make_unique<std::uint8_t[]>(kReadBlock);
    const auto readFailed = [&] {
        messages_.error(cannotRead(errno), {name});
        return false;
    };
    bool ok = true;
    for (bool first = true;; first = false) {
        std::ptrdiff_t got = source.read(block.get(), kReadBlock);
        if (got < 0) return readFailed();
        // (The first two bytes before any is read: a byte-order mark, whatever pieces they come in.)
        while (first && got == 1) {
            const std::ptrdiff_t more = source.read(block.get() + 1, kReadBlock - 1);
            if (more < 0) return readFailed();
            if (more == 0) break;
            got += more;
        }
        if (got == 0) break;
        if (head_.size() < kHintSample)
            head_.append(reinterpret_cast<const char*>(block.get()),
                         std::min(static_cast<std::size_t>(got), kHintSample - head_.size()));
        // A UTF-16 byte-order mark: a source this reader cannot take.
        if (head_.size() >= 2 && (head_.compare(0, 2, "\xFF\xFE") == 0 || head_.compare(0, 2, "\xFE\xFF") == 0)) {
            messages_.error(
                Message("source.utf16", {{"source", OptionArg{"source", {}}},
                                         {"encodings", ListArg{{"utf-8", "windows-1251", "cp866", "koi8-r"}}}}),
                {name});
            return false;
        }
        if (!lexer.feed(block.get(), static_cast<std::size_t>(got))) {
            ok = false;
            break;
        }
        if (out_.size() >= kFlushAt) finish();
    }
    if (ok && !lexer.end()) ok = false;
    if (!ok) {
        if (hint_) {  // judged on the file's bytes, as many as a guess needs
            while (head_.size() < kHintSample) {
                const std::ptrdiff_t got = source.read(block.get(), std::min(kReadBlock, kHintSample - head_.size()));
                if (got < 0) return readFailed();
                if (got == 0) break;
                head_.append(reinterpret_cast<const char*>(block.get()), static_cast<std::size_t>(got));
            }
            const Message hint = encodingHint(reinterpret_cast<const std::uint8_t*>(head_.data()), head_.size());
            if (!hint.empty())
                error_ = Message("source.with-hint", {{"what", error_.nested()}, {"hint", hint.nested()}});
        }
        messages_.error(error_, {name, errorAt_.first, errorAt_.second});
        return false;
    }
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

// The characters of bytes[from, to), appended to chars_.
bool SourceRecoder::decodeLiteral(std::size_t from, std::size_t to) {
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
            const std::ptrdiff_t w = decoder.decode(lit.bytes.data() + from, to - from, decoded.data(), exceptions);
            if (w < 0 || !decoder.finish()) {
                const std::size_t bad = w < 0 ? from + decoder.errorOffset() - 1 : to - 1;
                return stop(lit.lines[bad], lit.columns[bad], Message("source.bad-utf8-literal"), true);
            }
            auto e = exceptions.begin();
            std::size_t k = 0;
            for (std::size_t at = from; at < to; ++at) {
                if ((lit.bytes[at] & 0xC0) == 0x80) continue;
                if (e != exceptions.end() && e->index == k) add(at, (e++)->code, -1);
                else add(at, kCp1251ToUnicode[decoded[k]], decoded[k]);
                ++k;
            }
            return true;
        }
        case Encoding::Windows1251:
            for (std::size_t at = from; at < to; ++at) add(at, kCp1251ToUnicode[lit.bytes[at]], lit.bytes[at]);
            return true;
        case Encoding::Cp866:
        case Encoding::Koi8r:
            for (std::size_t at = from; at < to; ++at) {  // (every byte is a character in both)
                const char32_t code = characterTable(settings_.from)[lit.bytes[at]];
                add(at, code, toCp1251(code));
            }
            return true;
        default: break;  // (not a source's encoding)
    }
    return true;
}

// Whether the literal holds text for the machine: a character outside ASCII,
// as itself or (in C) named by \u or \U.
bool SourceRecoder::holdsText() const {
    const std::vector<std::uint8_t>& b = lit_.bytes;
    if (std::any_of(b.begin(), b.end(), [](std::uint8_t c) { return c >= 0x80; })) return true;
    if (settings_.source != Language::C || lit_.raw) return false;
    for (std::size_t i = 0; i + 1 < b.size(); ++i) {
        if (b[i] != '\\') continue;
        const std::size_t digits = b[i + 1] == 'u' ? 4 : b[i + 1] == 'U' ? 8 : 0;
        if (digits && i + 2 + digits <= b.size() &&
            std::all_of(b.begin() + static_cast<std::ptrdiff_t>(i + 2),
                        b.begin() + static_cast<std::ptrdiff_t>(i + 2 + digits), isHexDigit) &&
            std::stoul(std::string(b.begin() + static_cast<std::ptrdiff_t>(i + 2),
                                   b.begin() + static_cast<std::ptrdiff_t>(i + 2 + digits)),
                       nullptr, 16) >= 0x80)
            return true;
        ++i;  // (the escaped character, a backslash perhaps)
    }
    return false;
}

// The escape at bytes[i] == '\\', as the language (or the assembler) reads it,
// appended to chars_; i is moved past it.
bool SourceRecoder::splitEscape(std::size_t& i, std::size_t end) {
    const std::vector<std::uint8_t>& raw = lit_.bytes;
    const bool c = settings_.source == Language::C;
    Char ch;
    ch.line = lit_.lines[i];
    ch.column = lit_.columns[i];
    std::size_t j = i + 1;  // (a literal never ends in a lone escaping backslash)
    const std::uint8_t kind = raw[j];
    const std::size_t digits = !c ? 0 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
    std::size_t hex = 0;
    while (digits && hex < digits && j + 1 + hex < end && isHexDigit(raw[j + 1 + hex])) ++hex;
    if (digits && hex == digits) {  // \u0416: a character
        const std::string text(raw.begin() + static_cast<std::ptrdiff_t>(j + 1),
                               raw.begin() + static_cast<std::ptrdiff_t>(j + 1 + digits));
        ch.code = static_cast<char32_t>(std::stoul(text, nullptr, 16));
        ch.cp1251 = toCp1251(ch.code);
        chars_.push_back(ch);
        i = j + 1 + digits;
        return true;
    }
    const int hexDigits = c ? -1 : dialect_.hexDigits;
    const bool octal = c || dialect_.octal;
    if ((kind == 'x' || (kind == 'X' && !c && dialect_.hexDigits < 0)) && hexDigits != 0) {
        std::size_t n = 0;
        for (++j; j < end && isHexDigit(raw[j]) && (hexDigits < 0 || n < static_cast<std::size_t>(hexDigits)); ++j) ++n;
        if (hexDigits < 0 || n < static_cast<std::size_t>(hexDigits)) ch.joins = Joins::HexDigit;
    } else if (octal && isOctalDigit(kind)) {
        for (++j; j < end && j < i + 4 && isOctalDigit(raw[j]);) ++j;
        if (j < i + 4) ch.joins = Joins::OctalDigit;
    } else if ((c || dialect_.stringContinues) && kind == '\r' && j + 1 < end && raw[j + 1] == '\n') {
        j += 2;  // a line continued
    } else if (kind >= 0x80) {
        return stop(lit_.lines[i], lit_.columns[i], Message("source.backslash-before-non-ascii"));
    } else {
        ++j;
    }
    ch.rawFrom = i;
    ch.rawTo = j;
    chars_.push_back(ch);
    i = j;
    return true;
}

// The literal as characters to recode and escapes and conversions to keep, in chars_.
bool SourceRecoder::splitLiteral() {
    chars_.clear();
    const std::vector<std::uint8_t>& raw = lit_.bytes;
    if (lit_.raw) return decodeLiteral(0, raw.size());
    const bool format = settings_.source == Language::C && lit_.quote == '"';
    std::size_t plain = 0;  // start of the text since the last escape
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t conversion = 0;
        if (raw[i] == '\\' && lit_.escapes) {
            if (!decodeLiteral(plain, i)) return false;
            if (!splitEscape(i, raw.size())) return false;
            plain = i;
        } else if (raw[i] == '%' && format && (conversion = conversionLength(raw.data() + i, raw.size() - i)) > 0) {
            if (!decodeLiteral(plain, i)) return false;
            Char c;
            c.line = lit_.lines[i];
            c.column = lit_.columns[i];
            c.rawFrom = i;
            c.rawTo = i + conversion;
            chars_.push_back(c);
            i = plain = i + conversion;
        } else {
            ++i;
        }
    }
    return decodeLiteral(plain, raw.size());
}

// Appends the literal as it stands in the source.
void SourceRecoder::appendOriginal(std::string& to) const {
    const Literal& lit = lit_;
    const auto* bytes = reinterpret_cast<const char*>(lit.bytes.data());
    if (lit.raw) {
        to += '"';
        to += lit.delim;
        to += '(';
        to.append(bytes, lit.bytes.size());
        to += ')';
        to += lit.delim;
        to += '"';
        return;
    }
    to += static_cast<char>(lit.quote);
    for (const std::uint8_t b : lit.bytes) {
        to += static_cast<char>(b);
        if (b == lit.quote && lit.doubled) to += static_cast<char>(b);  // (a doubled quote, read as one)
    }
    if (lit.closed) to += static_cast<char>(lit.quote);
}

Message SourceRecoder::doubtMessage() const {
    return Message("source.doubt", {{"what", Message(doubt_.what).nested()},
                                    {"asm", OptionArg{"asm", {}}},
                                    {"assemblers", ListArg{assemblerList()}}});
}

bool SourceRecoder::literal(const std::string& name) {
    Literal& lit = lit_;
    const std::uint64_t outStart = written_ + out_.size();
    const bool asmUnnamed = settings_.source == Language::Asm && settings_.assembler == Assembler::Unnamed;
    const bool text = !lit.verbatim && holdsText();
    const bool recoded = !lit.verbatim && (settings_.allLiterals || text);
    const bool backslash = asmUnnamed && std::find(lit.bytes.begin(), lit.bytes.end(), '\\') != lit.bytes.end();
    if (recoded && doubt_.active) return stop(doubt_.line, doubt_.column, doubtMessage());
    if (text && lit.macro)
        return stop(lit.line, lit.column,
                    Message("source.macro", {{"macro", lit.macro->first}, {"directive", lit.macro->second}}));
    if (backslash && recoded)
        return stop(
            lit.line, lit.column,
            Message("source.backslash", {{"asm", OptionArg{"asm", {}}}, {"assemblers", ListArg{assemblerList()}}}));
    if (backslash && lit.bytes.back() == '\\' && !doubt_.active)
        // Where an assembler reads \' as a quote, this string goes on: the rest of the line is in doubt.
        doubt(false, false, lit.line, lit.column, "source.doubt.ends-in-backslash");
    if (!recoded) {  // a file name, a format, a key code: kept as it is
        appendOriginal(out_);
    } else {
        if (!splitLiteral()) return false;
        if (text) warnLowercase(name);
        if (settings_.source == Language::Asm) {
            if (!writeAsm(name)) return false;
        } else if (lit.raw) {
            writeRaw(name);
        } else {
            writeC(name);
        }
        if (changes_) listChange(name, std::string_view(out_).substr(outStart - written_));
    }
    if (spans_) spans_->push_back({lit.start, lit.end - lit.start, outStart, written_ + out_.size() - outStart});
    return true;
}

// A recoded literal whose Latin letters include lowercase ones, told once at
// the first: they become capitals, though the machine shows their codes as
// Cyrillic letters, which is how text typed in the machine's codes looks here.
void SourceRecoder::warnLowercase(const std::string& name) {
    const auto c = std::find_if(chars_.begin(), chars_.end(),
                                [](const Char& c) { return !c.kept() && c.code >= 'a' && c.code <= 'z'; });
    if (c != chars_.end()) reporter_.lowercaseLatin(name, c->line, c->column, static_cast<std::uint8_t>(c->code));
}

// --dry-run: FILE:LINE:COLUMN: before → after. The source's text is shown in
// UTF-8; a byte that is no printable character, as \xHH.
void SourceRecoder::listChange(const std::string& name, std::string_view after) const {
    std::string before;
    appendOriginal(before);
    if (before == after) return;
    const auto hex = [](std::string& to, std::uint8_t b) { to += "\\x" + hexByte(b); };
    std::string line = name + ':' + std::to_string(lit_.line) + ':' + std::to_string(lit_.column) + ": ";
    for (const char ch : before) {
        const auto b = static_cast<std::uint8_t>(ch);
        if ((b < 0x20 && b != '\t') || b == 0x7F) hex(line, b);
        else if (b < 0x80 || settings_.from == Encoding::Utf8) line += ch;
        else appendUtf8(line, characterTable(settings_.from)[b]);
    }
    line += " \xE2\x86\x92 ";  // " → "
    for (const char ch : after) {
        const auto b = static_cast<std::uint8_t>(ch);
        if ((b < 0x20 && b != '\t') || b >= 0x7F) hex(line, b);
        else line += ch;
    }
    *changes_ << line << '\n';
}

// The machine's code for a character of a literal ('?' for one without a
// Windows-1251 form), reported when the machine will not show it as it looks.
std::uint8_t SourceRecoder::recode(const std::string& name, const Char& c, bool report) {
    if (c.cp1251 < 0) {
        reporter_.character(name, c.line, c.column, c.code, Utf8Decoder::kPlaceholder, true);
        return Utf8Decoder::kPlaceholder;
    }
    const Machine machine = settings_.format.machine;
    const std::uint8_t code = recodeFor(machine, static_cast<std::uint8_t>(c.cp1251));
    if (report && doubtfulOn(machine, static_cast<std::uint8_t>(c.cp1251)))
        reporter_.character(name, c.line, c.column, c.code, code, false);
    return code;
}

// Each character's byte for the machine (kept escapes: nothing).
std::string SourceRecoder::asmBytes(const std::string& name) {
    std::string bytes(chars_.size(), '\0');
    for (std::size_t i = 0; i < chars_.size(); ++i) {
        if (chars_[i].kept()) continue;
        // A '$' closing a string ends it for CP/M's print routine: it is not shown.
        const bool terminator = i + 1 == chars_.size() && chars_[i].code == '$';
        bytes[i] = static_cast<char>(recode(name, chars_[i], !terminator));
    }
    return bytes;
}

// Whether character i's byte can stand between the quotes as itself.
bool SourceRecoder::standsQuoted(const std::string& bytes, std::size_t i) const {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    // A quote stands doubled where the assembler reads two as one, unless a
    // number may stand beside the strings instead (DB 'DON',27H,'T').
    if (b == lit_.quote) return lit_.doubled && !(lit_.directive && lit_.directive->operands == Operands::Mixed);
    if (b < 0x20 || b > 0x7E) return false;
    if (b == '\\' && (lit_.escapes || settings_.assembler == Assembler::Unnamed)) return false;
    if (i > 0 && chars_[i - 1].kept()) {  // a digit the kept escape before it would take in
        const Joins joins = chars_[i - 1].joins;
        if (joins == Joins::OctalDigit && isOctalDigit(b)) return false;
        if (joins == Joins::HexDigit && isHexDigit(b)) return false;
    }
    return true;
}

// The literal between its quotes; a byte that cannot stand there as itself
// as a three-digit octal escape, which nothing after it can join.
void SourceRecoder::writeQuoted(const std::string& bytes) {
    const Literal& lit = lit_;
    out_ += static_cast<char>(lit.quote);
    for (std::size_t i = 0; i < chars_.size(); ++i) {
        if (chars_[i].kept()) emit(lit.bytes.data() + chars_[i].rawFrom, chars_[i].rawTo - chars_[i].rawFrom);
        else if (standsQuoted(bytes, i))
            out_.append(static_cast<std::uint8_t>(bytes[i]) == lit.quote ? 2 : 1, bytes[i]);
        else out_ += octalEscape(static_cast<std::uint8_t>(bytes[i]));
    }
    if (lit.closed) out_ += static_cast<char>(lit.quote);
}

// A data line's operands: quoted runs and numbers, as the asm format writes them.
void SourceRecoder::writeOperands(const std::string& bytes) {
    const Literal& lit = lit_;
    AsmOperands operands(static_cast<char>(lit.quote));
    const auto append = [this](std::string_view s) { out_ += s; };
    for (std::size_t i = 0; i < chars_.size(); ++i) {
        if (chars_[i].kept())
            operands.quoted(std::string_view(reinterpret_cast<const char*>(lit.bytes.data()) + chars_[i].rawFrom,
                                             chars_[i].rawTo - chars_[i].rawFrom),
                            append);
        else if (standsQuoted(bytes, i)) operands.quoted(std::string_view(&bytes[i], 1), append);
        else operands.number(static_cast<std::uint8_t>(bytes[i]), append);
    }
    operands.close(append);
}

bool SourceRecoder::writeAsm(const std::string& name) {
    const Literal& lit = lit_;
    const std::string bytes = asmBytes(name);
    const auto loose = [&](std::size_t i) { return !chars_[i].kept() && !standsQuoted(bytes, i); };
    bool anyLoose = false;  // a byte that cannot stand between the quotes
    for (std::size_t i = 0; i < chars_.size() && !anyLoose; ++i) anyLoose = loose(i);
    const Directive* const directive = lit.directive;
    if (!anyLoose || (directive && directive->operands == Operands::StringsOnly && lit.escapes && dialect_.octal)) {
        writeQuoted(bytes);
        return true;
    }
    if (directive && directive->operands == Operands::Mixed) {
        writeOperands(bytes);
        return true;
    }
    if (!directive && chars_.size() == 1) {  // one value of an expression: a number
        out_ += asmNumber(static_cast<std::uint8_t>(bytes[0]));
        return true;
    }
    if (directive) {
        std::string numbers;
        for (std::size_t i = 0; i < chars_.size(); ++i) {
            if (!loose(i)) continue;
            if (!numbers.empty()) numbers += ',';
            numbers += asmNumber(static_cast<std::uint8_t>(bytes[i]));
        }
        std::vector<std::pair<std::string_view, Arg>> args{{"bytes", numbers},
                                                           {"directive", std::string(directive->name)}};
        if (settings_.assembler == Assembler::Unnamed) {
            args.emplace_back("asm", OptionArg{"asm", {}});
            args.emplace_back("assemblers", ListArg{assemblerList()});
        }
        return stop(lit.line, lit.column,
                    Message(settings_.assembler == Assembler::Unnamed ? "source.no-numbers.name-asm"
                            : lit.escapes                             ? "source.no-numbers.no-escape"
                                                                      : "source.no-numbers",
                            std::move(args)));
    }
    std::string all;
    for (std::size_t i = 0; i < chars_.size(); ++i) {
        if (!all.empty()) all += ',';
        if (chars_[i].kept())
            all.append(lit.bytes.begin() + static_cast<std::ptrdiff_t>(chars_[i].rawFrom),
                       lit.bytes.begin() + static_cast<std::ptrdiff_t>(chars_[i].rawTo));
        else all += asmNumber(static_cast<std::uint8_t>(bytes[i]));
    }
    return stop(lit.line, lit.column, Message("source.constant-bytes", {{"bytes", all}}));
}

// One recoded byte of an ordinary C literal, as itself or as an escape.
void SourceRecoder::writeCByte(const Char& c, std::uint8_t code, Joins& joins) {
    const bool joined =
        (joins == Joins::HexDigit && isHexDigit(code)) || (joins == Joins::OctalDigit && isOctalDigit(code));
    if (code == lit_.quote || code == '\\') {
        out_ += '\\';
        out_ += static_cast<char>(code);
    } else if (c.cp1251 < 0) {
        out_ += "\\?";  // a stand-in '?' never starts or ends a trigraph
    } else if (code >= 0x20 && code <= 0x7E && !joined) {
        out_ += static_cast<char>(code);
    } else {
        out_ += octalEscape(code);
    }
    joins = Joins::Nothing;
}

void SourceRecoder::writeC(const std::string& name) {
    const Literal& lit = lit_;
    out_ += static_cast<char>(lit.quote);
    Joins joins = Joins::Nothing;
    for (const Char& c : chars_) {
        if (c.kept()) {
            emit(lit.bytes.data() + c.rawFrom, c.rawTo - c.rawFrom);
            joins = c.joins;
            continue;
        }
        writeCByte(c, recode(name, c), joins);
    }
    out_ += static_cast<char>(lit.quote);
}

// A raw string: every recoded byte stands as itself, unless it would end the
// string early; there the raw string ends, and an ordinary literal with the
// same prefix goes on with the rest (the compiler joins the two).
void SourceRecoder::writeRaw(const std::string& name) {
    const Literal& lit = lit_;
    const std::string close = ")" + lit.delim;
    std::string body;
    out_ += '"';
    out_ += lit.delim;
    out_ += '(';
    bool raw = true;
    Joins joins = Joins::Nothing;
    for (std::size_t i = 0; i < chars_.size(); ++i) {
        const Char& c = chars_[i];
        const bool lineBreak = c.code == '\r' || c.code == '\n';
        const std::uint8_t code = lineBreak ? static_cast<std::uint8_t>(c.code) : recode(name, c);
        if (raw) {
            if (code == '"' && body.size() >= close.size() &&
                body.compare(body.size() - close.size(), close.size(), close) == 0) {
                out_ += close;
                out_ += "\" ";  // (with no space, C++ would read the prefix as a literal suffix)
                out_ += lit.prefix;
                out_ += '"';
                raw = false;
            } else {
                body += static_cast<char>(code);
                out_ += static_cast<char>(code);
                continue;
            }
        }
        if (lineBreak) {  // a line break of the raw string, one '\n' to the compiler
            if (c.code == '\n' || i + 1 == chars_.size() || chars_[i + 1].code != '\n') out_ += "\\n";
            continue;
        }
        writeCByte(c, code, joins);
    }
    out_ += raw ? close : "";
    out_ += '"';
}

}  // namespace sumpleks
