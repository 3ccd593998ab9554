// The line breaks of a text that comes block by block: LF, CR LF or CR, with a
// CR LF split between two blocks one break. The one place that knows the rule:
// the formats and the converter's line count all walk the text with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sumpleks::cli {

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

class LineSplitter {
public:
    // Walks text[0, n) in order: onText(from, to) for each stretch without a
    // break, onBreak(at, end, continued) for each break with its bytes [at, end)
    // in this block. continued: an LF at the start that completes the CR the
    // previous block ended with; it is no new line.
    template <typename Text, typename Break>
    void split(const std::uint8_t* text, std::size_t n, Text&& onText, Break&& onBreak) {
        std::size_t i = 0;
        if (afterCr_ && n > 0) {
            afterCr_ = false;
            if (text[0] == '\n') {
                onBreak(std::size_t{0}, std::size_t{1}, true);
                i = 1;
            }
        }
        while (i < n) {
            const auto at = static_cast<std::size_t>(findBreak(text + i, text + n) - text);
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

    bool afterCr() const { return afterCr_; }
    // The state after a block handled without walking it: whether it ended with a CR.
    void setAfterCr(bool afterCr) { afterCr_ = afterCr; }
    void reset() { afterCr_ = false; }

private:
    bool afterCr_ = false;
};

}  // namespace sumpleks::cli
