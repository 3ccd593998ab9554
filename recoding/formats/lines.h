// The line breaks of a text that comes block by block: LF, CR LF or CR, with a
// CR LF split between two blocks one break. The formats and the converter's
// line count all walk the text with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sumpleks {

// The first CR or LF in [p, end), or end.
inline const std::uint8_t* findBreak(const std::uint8_t* p, const std::uint8_t* end) noexcept {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int bits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (bits != 0) return p + __builtin_ctz(static_cast<unsigned>(bits));
    }
#endif
    for (; p < end; ++p)
        if (*p == '\r' || *p == '\n') return p;
    return end;
}

// Lines are short (ordinary prose) when a block has a break at least every 256
// bytes: such a block is best handled whole, a block of long lines line by line.
inline bool shortLines(std::uint64_t breaks, std::size_t n) noexcept { return breaks * 256 >= n; }

// Which line-break bytes a block holds, when that is known (a scan of it).
enum class Breaks { Any, LfOnly, CrOnly };

// What is known of a block's breaks beforehand: their kinds, or better, where
// every CR and LF is (at[0, count), in order).
struct BreakHint {
    Breaks kinds = Breaks::Any;
    const std::uint32_t* at = nullptr;
    std::size_t count = 0;
};

// The next break byte at or after p, or end: memchr (the C library's fastest
// search) when only one kind can occur.
inline const std::uint8_t* nextBreak(const std::uint8_t* p, const std::uint8_t* end, Breaks breaks) noexcept {
    if (breaks == Breaks::Any) return findBreak(p, end);
    const void* found = std::memchr(p, breaks == Breaks::LfOnly ? '\n' : '\r', static_cast<std::size_t>(end - p));
    return found ? static_cast<const std::uint8_t*>(found) : end;
}

// Where a text walked one byte at a time has got to, for messages: its line,
// and its column in characters (with utf8, continuation bytes do not count).
struct LinePosition {
    std::uint64_t line = 1, column = 0;
    bool afterCr = false;
    bool utf8 = false;

    // The column byte b would stand in.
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

class LineSplitter {
public:
    // Walks text[0, n) in order: onText(from, to) for each stretch without a
    // break, onBreak(at, end, continued) for each break with its bytes [at, end)
    // in this block. continued: an LF at the start that completes the CR the
    // previous block ended with; it is no new line. hint: what is known of the
    // block's breaks, which spares searching for them.
    template <typename Text, typename Break>
    void split(const std::uint8_t* text, std::size_t n, Text&& onText, Break&& onBreak, BreakHint hint = {}) {
        std::size_t known = 0;  // the next of the known places to look at
        const auto next = [&](std::size_t from) -> std::size_t {
            if (!hint.at) return static_cast<std::size_t>(nextBreak(text + from, text + n, hint.kinds) - text);
            while (known < hint.count && hint.at[known] < from) ++known;  // the LF of a CR LF
            return known < hint.count ? hint.at[known] : n;
        };
        std::size_t i = 0;
        if (afterCr_ && n > 0) {
            afterCr_ = false;
            if (text[0] == '\n') {
                onBreak(std::size_t{0}, std::size_t{1}, true);
                i = 1;
            }
        }
        while (i < n) {
            const std::size_t at = next(i);
            if (at > i) onText(i, at);
            if (at == n) break;
            std::size_t end = at + 1;
            if (text[at] == '\r') {
                if (end < n) {
                    if (text[end] == '\n') ++end;
                } else {
                    afterCr_ = true;  // its LF, if any, comes with the next block
                }
            }
            onBreak(at, end, false);
            i = end;
        }
    }

    // What a scan of the block tells about its breaks.
    template <typename Scan>
    static BreakHint hint(const Scan* scan) {
        if (!scan) return {};
        if (scan->breakAt) return {Breaks::Any, scan->breakAt, scan->breakCount};
        if (scan->hasCr && scan->hasLf) return {};
        return {scan->hasCr ? Breaks::CrOnly : Breaks::LfOnly};
    }

    bool afterCr() const { return afterCr_; }
    // The state after a block handled without walking it: whether it ended with a CR.
    void setAfterCr(bool afterCr) { afterCr_ = afterCr; }
    void reset() { afterCr_ = false; }

private:
    bool afterCr_ = false;
};

}  // namespace sumpleks
