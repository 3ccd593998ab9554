#include "kernels.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "kernel_features.h"
#include "pack_table.h"
#include "names.h"

namespace sumpleks {
namespace {

// The AVX-512 kernel finds doubtful characters from 0x80 up by their results.
static_assert([] {
    for (int c = 0x80; c < 256; ++c)
        if (doubtful(static_cast<Character>(c)) != (kRecodeTable[static_cast<std::size_t>(c)] >= 0x80)) return false;
    return true;
}());

void recodeScalar(const Character* in, Character* out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) out[i] = kRecodeTable[in[i]];
}

// Line breaks as a kernel gathers them, turned into a BlockScan at the end.
struct BreakCounts {
    std::uint64_t cr = 0;      // CRs: each is a break
    std::uint64_t loneLf = 0;  // LFs not right after a CR: each is a break too
    bool anyLf = false;
    bool lone = false;  // a lone LF, or a CR before anything but an LF
    std::uint32_t* breakAt = nullptr;
    std::size_t breakCount = 0;

    // The counts from the places of the breaks, for a kernel that noted them
    // rather than count them chunk by chunk (cheaper where lines are long).
    void countNoted(const Character* in, std::size_t n, bool afterCr) noexcept {
        for (std::size_t k = 0; k < breakCount; ++k) {
            const std::size_t p = breakAt[k];
            if (in[p] == '\r') {
                ++cr;
                lone = lone || (p + 1 < n && in[p + 1] != '\n');
            } else {
                anyLf = true;
                if (!(p > 0 ? in[p - 1] == '\r' : afterCr)) ++loneLf, lone = true;
            }
        }
    }

    BlockScan finish(std::size_t marks, const Character* in, std::size_t n) const noexcept {
        BlockScan scan;
        scan.marks = marks;
        scan.breakAt = breakAt;
        scan.breakCount = breakCount;
        scan.breaks = cr + loneLf;
        scan.hasCr = cr > 0;
        scan.hasLf = anyLf;
        scan.endsWithCr = n > 0 && in[n - 1] == '\r';
        scan.loneBreak = lone;
        if (scan.hasCr || scan.hasLf) {  // the last break is almost always near the end
            std::size_t i = n;
            while (i > 0 && in[i - 1] != '\r' && in[i - 1] != '\n') --i;
            scan.afterLastBreak = i;
        }
        return scan;
    }
};

// Recodes, marks and counts in[from, n); in[from - 1] (or afterCr) is the
// character before. The scalar kernel, and the tail of the vector ones.
BlockScan markScalar(const Character* in, Character* out, std::size_t n, std::uint32_t* marks, std::size_t from,
                     bool afterCr, BreakCounts counts = {}, std::size_t count = 0) noexcept {
    bool prevCr = from > 0 ? in[from - 1] == '\r' : afterCr;
    for (std::size_t i = from; i < n; ++i) {
        const Character c = in[i];
        out[i] = kRecodeTable[c];
        marks[count] = static_cast<std::uint32_t>(i);
        count += kDoubtfulTable[c] & 1;
        const bool cr = c == '\r', lf = c == '\n';
        counts.cr += cr;
        counts.loneLf += lf && !prevCr;
        counts.anyLf = counts.anyLf || lf;
        counts.lone = counts.lone || (lf && !prevCr) || (prevCr && !lf && i > 0);
        if (counts.breakAt && (cr || lf)) counts.breakAt[counts.breakCount++] = static_cast<std::uint32_t>(i);
        prevCr = cr;
    }
    return counts.finish(count, in, n);
}

#ifdef SUMPLEKS_X86

// --- AVX-512 VBMI: a 256-entry byte table is two 128-entry permutes and a blend.
SUMPLEKS_AVX512_TARGET void recodeAvx512(const Character* in, Character* out, std::size_t n) noexcept {
    const Character* table = kRecodeTable.data();
    const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i v = _mm512_loadu_si512(in + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    if (i < n) {  // the tail with masked loads and stores, never touching bytes past the end
        const __mmask64 m = _bzhi_u64(~0ULL, static_cast<unsigned>(n - i));
        const __m512i v = _mm512_maskz_loadu_epi8(m, in + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_mask_storeu_epi8(out + i, m, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
}

SUMPLEKS_AVX512_TARGET BlockScan markAvx512(const Character* in, Character* out, std::size_t n, std::uint32_t* marks,
                                            bool afterCr, std::uint32_t* breakAt) noexcept {
    const Character* table = kRecodeTable.data();
    const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
    // Below 0x80 the doubtful ones come from a 128-entry table; from 0x80 up a
    // character is doubtful exactly when its result is not 7-bit.
    const Character* flags = kDoubtfulTable.data();
    const __m512i f0 = _mm512_loadu_si512(flags), f1 = _mm512_loadu_si512(flags + 64);
    const __m512i crs = _mm512_set1_epi8('\r'), lfs = _mm512_set1_epi8('\n');
    std::size_t count = 0;
    std::uint64_t crCount = 0, loneLfCount = 0;
    std::uint64_t carry = afterCr;  // a CR just before the chunk, to pair an LF with
    std::uint64_t pending = 0;      // a CR in the last place of the previous chunk of this block
    std::uint64_t anyLf = 0, lone = 0;
    std::size_t breakCount = 0;
    const auto chunk = [&](std::size_t i, __m512i v, __mmask64 m) SUMPLEKS_AVX512_TARGET {
        const __mmask64 upper = _mm512_movepi8_mask(v);
        const __m512i r =
            _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(t0, v, t1), _mm512_permutex2var_epi8(t2, v, t3));
        const __mmask64 doubtful =
            (_mm512_movepi8_mask(_mm512_permutex2var_epi8(f0, v, f1)) & ~upper) | (_mm512_movepi8_mask(r) & upper);
        // Doubtful characters are rare in text: the branch is almost never taken.
        for (std::uint64_t bits = doubtful & m; bits; bits = _blsr_u64(bits))
            marks[count++] = static_cast<std::uint32_t>(i + _tzcnt_u64(bits));
        const std::uint64_t cr = _mm512_mask_cmpeq_epi8_mask(m, v, crs);
        const std::uint64_t lf = _mm512_mask_cmpeq_epi8_mask(m, v, lfs);
        if (breakAt) {  // noted, and counted from the notes at the end
            for (std::uint64_t bits = cr | lf; bits; bits = _blsr_u64(bits))
                breakAt[breakCount++] = static_cast<std::uint32_t>(i + _tzcnt_u64(bits));
            return r;
        }
        const std::uint64_t loneLf = lf & ~((cr << 1) | carry);
        crCount += _mm_popcnt_u64(cr);
        loneLfCount += _mm_popcnt_u64(loneLf);
        // A CR needs an LF right after it; one in the chunk's last place is
        // looked at with the next chunk, one at the block's end never.
        lone |= loneLf | (cr & ~(lf >> 1) & (m >> 1)) | (pending & ~lf & 1);
        anyLf |= lf;
        carry = pending = cr >> 63;
        return r;
    };
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {  // two chunks a turn, for the processor to overlap
        const __m512i a = _mm512_loadu_si512(in + i), b = _mm512_loadu_si512(in + i + 64);
        _mm512_storeu_si512(out + i, chunk(i, a, ~0ULL));
        _mm512_storeu_si512(out + i + 64, chunk(i + 64, b, ~0ULL));
    }
    for (; i + 64 <= n; i += 64) _mm512_storeu_si512(out + i, chunk(i, _mm512_loadu_si512(in + i), ~0ULL));
    if (i < n) {  // the tail with masked loads and stores, never touching bytes past the end
        const __mmask64 m = _bzhi_u64(~0ULL, static_cast<unsigned>(n - i));
        _mm512_mask_storeu_epi8(out + i, m, chunk(i, _mm512_maskz_loadu_epi8(m, in + i), m));
    }
    BreakCounts breaks;
    breaks.cr = crCount;
    breaks.loneLf = loneLfCount;
    breaks.anyLf = anyLf != 0;
    breaks.lone = lone != 0;
    breaks.breakAt = breakAt;
    breaks.breakCount = breakCount;
    if (breakAt) breaks.countNoted(in, n, afterCr);
    return breaks.finish(count, in, n);
}

SUMPLEKS_AVX512_TARGET std::size_t dropAvx512(Character* text, std::size_t n, bool cr, bool lf) noexcept {
    const __m512i crs = _mm512_set1_epi8(cr ? '\r' : '\n'), lfs = _mm512_set1_epi8(lf ? '\n' : '\r');
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; i += 64) {
        const __mmask64 m = n - i >= 64 ? ~0ULL : _bzhi_u64(~0ULL, static_cast<unsigned>(n - i));
        const __m512i v = _mm512_maskz_loadu_epi8(m, text + i);
        const __mmask64 keep = m & ~(_mm512_cmpeq_epi8_mask(v, crs) | _mm512_cmpeq_epi8_mask(v, lfs));
        const auto k = static_cast<unsigned>(_mm_popcnt_u64(keep));
        // Never past i + 64: the bytes of later chunks are still unread.
        _mm512_mask_storeu_epi8(text + kept, _bzhi_u64(~0ULL, k), _mm512_maskz_compress_epi8(keep, v));
        kept += k;
    }
    return kept;
}

// --- AVX2 without a compress: 32 bytes at a time, stored whole where none
// goes, else packed eight at a time by pshufb patterns. In place: every store
// lands within the chunk just loaded, or before it.
SUMPLEKS_AVX2_TARGET std::size_t dropAvx2(Character* text, std::size_t n, bool cr, bool lf) noexcept {
    const __m256i crs = _mm256_set1_epi8(cr ? '\r' : '\n'), lfs = _mm256_set1_epi8(lf ? '\n' : '\r');
    const __m256i kIndexes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                              21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    std::size_t kept = 0, i = 0;
    for (; n - i >= 32; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const auto drop = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, crs), _mm256_cmpeq_epi8(v, lfs))));
        if ((drop & (drop - 1)) == 0) {  // one byte to drop at most (lines longer than 32 bytes): no pattern needed
            __m256i out = v;
            if (drop != 0) {  // the bytes after it moved down by one
                const __m256i next = _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 1);
                const __m256i after = _mm256_cmpgt_epi8(
                    kIndexes, _mm256_set1_epi8(static_cast<char>(static_cast<int>(__builtin_ctz(drop)) - 1)));
                out = _mm256_blendv_epi8(v, next, after);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(text + kept), out);
            kept += drop != 0 ? 31 : 32;
            continue;
        }
        alignas(32) Character bytes[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), v);
        const std::uint32_t keep = ~drop;
        for (int part = 0; part < 4; ++part) {
            const auto k = static_cast<unsigned>((keep >> (8 * part)) & 0xFF);
            const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 8 * part));
            const __m128i packed =
                _mm_shuffle_epi8(eight, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.pattern[k])));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(text + kept), packed);
            kept += static_cast<std::size_t>(__builtin_popcount(k));
        }
    }
    for (; i < n; ++i) {
        const Character c = text[i];
        text[kept] = c;
        kept += !((cr && c == '\r') || (lf && c == '\n'));
    }
    return kept;
}

// --- AVX2: the table as sixteen 16-entry rows, one per high nibble. Only rows
// that differ from the identity are looked up; each contributes (table ^ identity)
// for the bytes of its row, and that difference is applied with one XOR at the end.
struct RowsAvx2 {
    __m256i rows[16];
    int ids[16];
    int count = 0;
};

SUMPLEKS_AVX2_TARGET RowsAvx2 makeRows(const Character* table) {
    RowsAvx2 r;
    for (int h = 0; h < 16; ++h) {
        alignas(32) Character diff[32];
        bool identity = true;
        for (int lo = 0; lo < 16; ++lo) {
            const int c = h * 16 + lo;
            diff[lo] = diff[lo + 16] = static_cast<Character>(table[c] ^ c);
            identity = identity && diff[lo] == 0;
        }
        if (identity) continue;
        r.rows[r.count] = _mm256_load_si256(reinterpret_cast<const __m256i*>(diff));
        r.ids[r.count++] = h;
    }
    return r;
}

// The difference from the identity for every byte of v, over the given rows.
SUMPLEKS_AVX2_TARGET inline __m256i diffAvx2(const RowsAvx2& rows, __m256i v) {
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < rows.count; ++k) {
        // Bytes of row h become 0x70..0x7F (a valid shuffle index); all others
        // saturate at 0x80 or above, which the shuffle turns into zero.
        const __m256i idx = _mm256_adds_epu8(_mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(rows.ids[k] << 4))),
                                             _mm256_set1_epi8(0x70));
        acc = _mm256_or_si256(acc, _mm256_shuffle_epi8(rows.rows[k], idx));
    }
    return acc;
}

SUMPLEKS_AVX2_TARGET const RowsAvx2& recodeRows() {
    static const RowsAvx2 rows = makeRows(kRecodeTable.data());
    return rows;
}

// A 256-bit set of bytes: for each low nibble, one bit per high nibble, in two
// halves (high nibbles 0..7 and 8..15).
struct SetAvx2 {
    __m256i low, high;
};

struct SetBytes {
    Character low[32];
    Character high[32];
};

constexpr SetBytes makeSetBytes(const std::array<Character, 256>& members) {
    SetBytes bytes{};
    for (int c = 0; c < 256; ++c) {
        if (!members[static_cast<std::size_t>(c)]) continue;
        Character* half = c < 128 ? bytes.low : bytes.high;
        half[c & 15] = half[(c & 15) + 16] = static_cast<Character>(half[c & 15] | (1 << ((c >> 4) & 7)));
    }
    return bytes;
}

alignas(32) constexpr SetBytes kDoubtfulSet = makeSetBytes(kDoubtfulTable);

SUMPLEKS_AVX2_TARGET inline SetAvx2 loadSet(const SetBytes& bytes) {
    return {_mm256_load_si256(reinterpret_cast<const __m256i*>(bytes.low)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes.high))};
}

// 0xFF for every byte of v in the set, 0 for the others.
SUMPLEKS_AVX2_TARGET inline __m256i inSetAvx2(const SetAvx2& set, __m256i v) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i lo = _mm256_and_si256(v, nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    const __m256i rows = _mm256_blendv_epi8(_mm256_shuffle_epi8(set.low, lo), _mm256_shuffle_epi8(set.high, lo), v);
    const __m256i bit =
        _mm256_shuffle_epi8(_mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                                             32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128),
                            hi);
    return _mm256_cmpeq_epi8(_mm256_and_si256(rows, bit), bit);
}

SUMPLEKS_AVX2_TARGET void recodeAvx2(const Character* in, Character* out, std::size_t n) noexcept {
    const RowsAvx2& rows = recodeRows();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_xor_si256(v, diffAvx2(rows, v)));
    }
    recodeScalar(in + i, out + i, n - i);
}

// Russian text in Windows-1251 is ASCII, the letters C0h-FFh and now and then
// Ё or ё: the common case, recoded and marked with a few operations rather than
// a lookup for each row of the table. The letters are two 16-entry rows (C0h-CFh
// and D0h-DFh; the small letters recode as the capitals), the small Latin letters
// lose 20h, Ё and ё become Е; the doubtful ones among them are the controls but
// the line breaks, "$", "`" and 7Bh-7Fh. Every other character from 80h to BFh
// sends its 32 bytes to the whole table. (The tests hold both ways to the table.)
struct CommonAvx2 {
    __m256i lettersLow, lettersHigh;
};

SUMPLEKS_AVX2_TARGET CommonAvx2 makeCommon() {
    alignas(32) Character low[32], high[32];
    for (int k = 0; k < 16; ++k) {
        low[k] = low[k + 16] = kRecodeTable[static_cast<std::size_t>(0xC0 + k)];
        high[k] = high[k + 16] = kRecodeTable[static_cast<std::size_t>(0xD0 + k)];
    }
    return {_mm256_load_si256(reinterpret_cast<const __m256i*>(low)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(high))};
}

// What the common path needs to know of each byte, from its two nibbles: a
// byte's class is low[its low nibble] & high[its high nibble], so each bit
// stands for a rectangle of the byte table (high nibbles by low nibbles).
struct NibbleClasses {
    Character low[32];
    Character high[32];
};
constexpr Character kControl = 1, kControl1x = 2, kDollar = 4, kBacktick = 8, kAsciiTop = 16;  // doubtful
constexpr Character kRare8x9x = 32, kRareAxBx = 64;                                            // 80h-BFh but Ё, ё
constexpr Character kRows6x7x = 128;  // 60h-7Fh: the small Latin letters, and 60h and 7Bh-7Fh (doubtful)
constexpr Character kDoubtfulClasses = kControl | kControl1x | kDollar | kBacktick | kAsciiTop;
constexpr Character kRareClasses = kRare8x9x | kRareAxBx;

alignas(32) constexpr NibbleClasses kNibbleClasses = [] {
    NibbleClasses t{};
    for (int lo = 0; lo < 16; ++lo) {
        const auto bits =
            static_cast<Character>((lo != 0x0A && lo != 0x0D ? kControl : 0) | kControl1x | (lo == 4 ? kDollar : 0) |
                                   (lo == 0 ? kBacktick : 0) | (lo >= 0x0B ? kAsciiTop : 0) | kRare8x9x |
                                   (lo != 8 ? kRareAxBx : 0) | kRows6x7x);
        t.low[lo] = t.low[lo + 16] = bits;
    }
    const std::pair<int, Character> rows[] = {{0x0, kControl},
                                              {0x1, kControl1x},
                                              {0x2, kDollar},
                                              {0x6, kBacktick | kRows6x7x},
                                              {0x7, kAsciiTop | kRows6x7x},
                                              {0x8, kRare8x9x},
                                              {0x9, kRare8x9x},
                                              {0xA, kRareAxBx},
                                              {0xB, kRareAxBx}};
    for (const auto& [hi, bits] : rows) t.high[hi] = t.high[hi + 16] = bits;
    return t;
}();

constexpr Character nibbleClass(int c) { return kNibbleClasses.low[c & 15] & kNibbleClasses.high[c >> 4]; }

// The classes say exactly which bytes are rare, and which of the others are doubtful.
static_assert([] {
    for (int c = 0; c < 256; ++c) {
        const bool rare = c >= 0x80 && c < 0xC0 && c != 0xA8 && c != 0xB8;
        if (((nibbleClass(c) & kRareClasses) != 0) != rare) return false;
        if (!rare && ((nibbleClass(c) & kDoubtfulClasses) != 0) != doubtful(static_cast<Character>(c))) return false;
    }
    return true;
}());

// The result of the common characters of v but the doubtful ones (the others'
// is not), and their classes: the bytes with any of kRareClasses are not
// common, and those with any of kDoubtfulClasses are doubtful: a doubtful
// character is its own result, put back by the caller (it is rare in text).
SUMPLEKS_AVX2_TARGET inline __m256i commonAvx2(const CommonAvx2& c, __m256i v, __m256i& classes) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i index = _mm256_and_si256(v, nibble);
    classes = _mm256_and_si256(
        _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(kNibbleClasses.low)), index),
        _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(kNibbleClasses.high)),
                            _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    const __m256i yo =
        _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x10)), _mm256_set1_epi8(-0x48));  // A8h, B8h
    const __m256i letter = _mm256_blendv_epi8(_mm256_shuffle_epi8(c.lettersLow, index),
                                              _mm256_shuffle_epi8(c.lettersHigh, index), _mm256_slli_epi16(v, 3));
    // 60h-7Fh lose 20h: the small Latin letters become capitals (and the doubtful ones there go wrong).
    const __m256i ascii = _mm256_xor_si256(
        v, _mm256_srli_epi16(_mm256_and_si256(classes, _mm256_set1_epi8(static_cast<char>(kRows6x7x))), 2));
    return _mm256_blendv_epi8(_mm256_blendv_epi8(ascii, letter, v), _mm256_set1_epi8(0x65), yo);
}

SUMPLEKS_AVX2_TARGET BlockScan markAvx2(const Character* in, Character* out, std::size_t n, std::uint32_t* marks,
                                        bool afterCr, std::uint32_t* breakAt) noexcept {
    const RowsAvx2& rows = recodeRows();
    const SetAvx2 flags = loadSet(kDoubtfulSet);
    static const CommonAvx2 common = makeCommon();
    const __m256i crs = _mm256_set1_epi8('\r'), lfs = _mm256_set1_epi8('\n');
    std::size_t count = 0;
    BreakCounts breaks;
    std::uint64_t carry = afterCr, pending = 0, anyLf = 0, lone = 0;
    breaks.breakAt = breakAt;
    const __m256i rareClasses = _mm256_set1_epi8(static_cast<char>(kRareClasses));
    const __m256i doubtfulClasses = _mm256_set1_epi8(static_cast<char>(kDoubtfulClasses));
    // One 32-byte chunk: its result, its doubtful characters (a byte not 0 in
    // f), and its CRs and LFs.
    const auto chunk = [&](__m256i v, __m256i& f, std::uint64_t& cr, std::uint64_t& lf) SUMPLEKS_AVX2_TARGET {
        __m256i classes;
        __m256i r = commonAvx2(common, v, classes);
        f = _mm256_and_si256(classes, doubtfulClasses);
        if (!_mm256_testz_si256(classes, rareClasses)) {  // (rare in Russian text)
            r = _mm256_xor_si256(v, diffAvx2(rows, v));
            f = inSetAvx2(flags, v);
        }
        cr = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, crs)));
        lf = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lfs)));
        return r;
    };
    // The bytes of f that are not 0, a bit each.
    const auto nonZero = [](__m256i f) SUMPLEKS_AVX2_TARGET {
        return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(f, _mm256_setzero_si256())));
    };
    // The result r of v with its doubtful characters (f not 0) put back as they are.
    const auto keepDoubtful = [](__m256i r, __m256i v, __m256i f) SUMPLEKS_AVX2_TARGET {
        return _mm256_blendv_epi8(v, r, _mm256_cmpeq_epi8(f, _mm256_setzero_si256()));
    };
    // The breaks of `width` bytes from i on, their CRs and LFs a bit each.
    const auto scanBreaks = [&](std::size_t i, std::uint64_t cr, std::uint64_t lf,
                                unsigned width) SUMPLEKS_AVX2_TARGET {
        if (breakAt) {  // noted, and counted from the notes at the end
            for (std::uint64_t bits = cr | lf; bits; bits &= bits - 1)
                breakAt[breaks.breakCount++] =
                    static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctzll(bits)));
            return;
        }
        const std::uint64_t loneLf = lf & ~((cr << 1) | carry);
        breaks.cr += static_cast<std::uint64_t>(__builtin_popcountll(cr));
        breaks.loneLf += static_cast<std::uint64_t>(__builtin_popcountll(loneLf));
        // A CR needs an LF right after it; one in the last place is looked at
        // with the next chunk, one at the block's end never.
        lone |= loneLf | (cr & ~(lf >> 1) & (~std::uint64_t{0} >> (65 - width))) | (pending & ~lf & 1u);
        anyLf |= lf;
        carry = pending = cr >> (width - 1);
    };
    const auto markBits = [&](std::size_t i, std::uint64_t bits) SUMPLEKS_AVX2_TARGET {
        for (; bits; bits &= bits - 1)
            marks[count++] = static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctzll(bits)));
    };
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {  // two chunks a turn: their masks go together as 64 bits
        __m256i fa, fb;
        std::uint64_t cra, lfa, crb, lfb;
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32));
        __m256i ra = chunk(va, fa, cra, lfa);
        __m256i rb = chunk(vb, fb, crb, lfb);
        const __m256i f = _mm256_or_si256(fa, fb);
        if (!_mm256_testz_si256(f, f)) {  // (doubtful characters are rare in text)
            ra = keepDoubtful(ra, va, fa);
            rb = keepDoubtful(rb, vb, fb);
            markBits(i, nonZero(fa) | std::uint64_t{nonZero(fb)} << 32);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), ra);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), rb);
        scanBreaks(i, cra | crb << 32, lfa | lfb << 32, 64);
    }
    for (; i + 32 <= n; i += 32) {
        __m256i f;
        std::uint64_t cr, lf;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i r = chunk(v, f, cr, lf);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), keepDoubtful(r, v, f));
        markBits(i, nonZero(f));
        scanBreaks(i, cr, lf, 32);
    }
    breaks.anyLf = anyLf != 0;
    breaks.lone = lone != 0;
    if (breakAt) {  // the vector part's breaks from their notes; the rest one at a time below
        const std::size_t noted = breaks.breakCount;
        breaks.countNoted(in, i, afterCr);
        breaks.breakCount = noted;
    }
    // The rest one at a time; a CR in the last vector place is judged there.
    return markScalar(in, out, n, marks, i, afterCr, breaks, count);
}

#endif  // SUMPLEKS_X86

}  // namespace

const char* kernelName(Kernel kernel) noexcept {
    switch (kernel) {
        case Kernel::Avx512Vbmi: return "avx512vbmi";
        case Kernel::Avx2: return "avx2";
        case Kernel::Scalar: break;
    }
    return "scalar";
}

#ifdef SUMPLEKS_X86
namespace {
// Whether the processor has one feature of the lists in kernel_features.h.
// (__builtin_cpu_supports takes only a literal name.)
bool processorHas(std::string_view feature) noexcept {
#define SUMPLEKS_FEATURE(name) \
    if (feature == name) return __builtin_cpu_supports(name);
    SUMPLEKS_FEATURE("avx2")
    SUMPLEKS_FEATURE("bmi")
    SUMPLEKS_FEATURE("bmi2")
    SUMPLEKS_FEATURE("popcnt")
    SUMPLEKS_FEATURE("avx512f")
    SUMPLEKS_FEATURE("avx512bw")
    SUMPLEKS_FEATURE("avx512vbmi")
    SUMPLEKS_FEATURE("avx512vbmi2")
#undef SUMPLEKS_FEATURE
    return false;  // a feature not known here: the kernel is not chosen
}

bool processorHasAll(std::string_view features) noexcept {
    while (!features.empty()) {
        const std::size_t comma = features.find(',');
        if (!processorHas(features.substr(0, comma))) return false;
        features = comma == std::string_view::npos ? std::string_view() : features.substr(comma + 1);
    }
    return true;
}
}  // namespace
#endif

bool kernelSupported(Kernel kernel) noexcept {
#ifdef SUMPLEKS_X86
    switch (kernel) {
        case Kernel::Avx512Vbmi: return processorHasAll(SUMPLEKS_AVX512_FEATURES);
        case Kernel::Avx2: return processorHasAll(SUMPLEKS_AVX2_FEATURES);
        case Kernel::Scalar: return true;
    }
    return false;
#else
    return kernel == Kernel::Scalar;
#endif
}

namespace {
constexpr Kernel kKernels[] = {Kernel::Avx512Vbmi, Kernel::Avx2, Kernel::Scalar};

// The kernel SUMPLEKS_KERNEL names, when it names one this processor runs.
const Kernel* requestedKernel() noexcept {
    const char* name = std::getenv("SUMPLEKS_KERNEL");
    if (!name || !*name) return nullptr;
    for (const Kernel& k : kKernels)
        if (std::strcmp(name, kernelName(k)) == 0 && kernelSupported(k)) return &k;
    return nullptr;
}
}  // namespace

Kernel bestKernel() noexcept {
    static const Kernel best = [] {
        if (const Kernel* k = requestedKernel()) return *k;
        for (Kernel k : kKernels)
            if (kernelSupported(k)) return k;
        return Kernel::Scalar;
    }();
    return best;
}

std::optional<KernelSetting> kernelSettingProblem() {
    const char* name = std::getenv("SUMPLEKS_KERNEL");
    if (!name || !*name || requestedKernel()) return std::nullopt;
    for (Kernel k : kKernels)
        if (std::strcmp(name, kernelName(k)) == 0) return KernelSetting{name, true};
    return KernelSetting{name, false};
}

void recodeBufferWith(Kernel kernel, const Character* in, Character* out, std::size_t n) noexcept {
#ifdef SUMPLEKS_X86
    if (kernel == Kernel::Avx512Vbmi) return recodeAvx512(in, out, n);
    if (kernel == Kernel::Avx2) return recodeAvx2(in, out, n);
#endif
    (void)kernel;
    recodeScalar(in, out, n);
}

void recodeBuffer(const Character* in, Character* out, std::size_t n) noexcept {
    recodeBufferWith(bestKernel(), in, out, n);
}

BlockScan recodeAndMarkWith(Kernel kernel, const Character* in, Character* out, std::size_t n, std::uint32_t* marks,
                            bool afterCr, std::uint32_t* breakAt) noexcept {
#ifdef SUMPLEKS_X86
    if (kernel == Kernel::Avx512Vbmi) return markAvx512(in, out, n, marks, afterCr, breakAt);
    if (kernel == Kernel::Avx2) return markAvx2(in, out, n, marks, afterCr, breakAt);
#endif
    (void)kernel;
    BreakCounts counts;
    counts.breakAt = breakAt;
    return markScalar(in, out, n, marks, 0, afterCr, counts);
}

std::string recodeLine(std::string_view line) {
    std::string out(line.size(), '\0');
    recodeBuffer(reinterpret_cast<const Character*>(line.data()), reinterpret_cast<Character*>(out.data()),
                 line.size());
    return out;
}

BlockScan recodeAndMark(const Character* in, Character* out, std::size_t n, std::uint32_t* marks, bool afterCr,
                        std::uint32_t* breakAt) noexcept {
    return recodeAndMarkWith(bestKernel(), in, out, n, marks, afterCr, breakAt);
}

std::size_t dropBreaks(Character* text, std::size_t n, bool cr, bool lf) noexcept {
    return dropBreaksWith(bestKernel(), text, n, cr, lf);
}

std::size_t dropBreaksWith(Kernel kernel, Character* text, std::size_t n, bool cr, bool lf) noexcept {
    if (!cr && !lf) return n;
#ifdef SUMPLEKS_X86
    if (kernel == Kernel::Avx512Vbmi) return dropAvx512(text, n, cr, lf);
    if (kernel == Kernel::Avx2) return dropAvx2(text, n, cr, lf);
#endif
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Character c = text[i];
        text[kept] = c;
        kept += !((cr && c == '\r') || (lf && c == '\n'));
    }
    return kept;
}

}  // namespace sumpleks
