#include "utf8.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bridge.h"
#include "kernel_features.h"
#include "pack_table.h"
#include "kernels.h"

namespace sumpleks {
namespace {

// Length of the sequence a lead byte starts, 0 for a byte that cannot start one.
constexpr int sequenceLength(std::uint8_t b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

enum : int { kIncomplete = 0, kInvalid = -1 };

// Decodes one character from p[0, avail). Returns its length, kIncomplete when
// the bytes so far are a valid start of a longer sequence, or kInvalid.
int decodeOne(const std::uint8_t* p, std::size_t avail, char32_t& code) {
    const std::uint8_t b = p[0];
    const int length = sequenceLength(b);
    if (length == 0) return kInvalid;
    if (length == 1) {
        code = b;
        return 1;
    }
    // The allowed range of the second byte excludes overlong forms, surrogates and code points past U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    char32_t c = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if (static_cast<std::size_t>(k) >= avail) return kIncomplete;
        const std::uint8_t t = p[k];
        if (k == 1 ? (t < lo || t > hi) : (t & 0xC0) != 0x80) return kInvalid;
        c = (c << 6) | (t & 0x3F);
    }
    code = c;
    return length;
}

// Cyrillic block U+0400..U+047F (two-byte sequences led by D0 and D1) to Windows-1251, or -1.
constexpr auto kCyrillic = [] {
    std::array<short, 128> table{};
    for (int i = 0; i < 128; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<short>(toCp1251(char32_t(0x400 + i)));
    return table;
}();

#ifdef SUMPLEKS_X86
// Russian text in UTF-8 is ASCII and two-byte letters led by D0 or D1. Takes
// 64-byte chunks made only of those (a letter split by a chunk's end waits for
// the next one) while every letter has a Windows-1251 form, and returns the
// bytes written; used is the input taken. It stops at the first chunk with
// anything else, for the plain path to take.
SUMPLEKS_AVX512_TARGET std::size_t cyrillicAvx512(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                                  std::size_t& used) noexcept {
    alignas(64) static constexpr auto table = [] {
        std::array<std::uint8_t, 128> t{};  // 0: no Windows-1251 form (no letter of the block recodes to 0)
        for (std::size_t k = 0; k < 128; ++k) t[k] = static_cast<std::uint8_t>(kCyrillic[k] < 0 ? 0 : kCyrillic[k]);
        return t;
    }();
    const __m512i t0 = _mm512_load_si512(table.data()), t1 = _mm512_load_si512(table.data() + 64);
    const __m512i d0 = _mm512_set1_epi8(static_cast<char>(0xD0)), d1 = _mm512_set1_epi8(static_cast<char>(0xD1));
    const __m512i low6 = _mm512_set1_epi8(0x3F), bit6 = _mm512_set1_epi8(0x40), belowC0 = _mm512_set1_epi8(-64);
    std::size_t i = 0, o = 0;
    while (n - i >= 64) {
        const __m512i v = _mm512_loadu_si512(in + i);
        const std::uint64_t high = _mm512_movepi8_mask(v);
        if (high == 0) {  // ASCII
            _mm512_storeu_si512(out + o, v);
            i += 64;
            o += 64;
            continue;
        }
        const std::uint64_t lead1 = _mm512_cmpeq_epi8_mask(v, d1);
        const std::uint64_t leads = _mm512_cmpeq_epi8_mask(v, d0) | lead1;
        const std::uint64_t conts = _mm512_cmplt_epi8_mask(v, belowC0);  // 80..BF, as signed bytes
        const std::uint64_t take = leads >> 63 ? ~0ULL >> 1 : ~0ULL;
        const std::uint64_t l = leads & take, c = l << 1;
        if ((high & take) != (l | c) || (conts & take) != c) break;
        // The letter's place in U+0400..U+047F: the lead's low bit and the continuation's six.
        const __m512i low = _mm512_and_si512(v, low6);
        const __m512i idx = _mm512_mask_blend_epi8(lead1 << 1, low, _mm512_or_si512(low, bit6));
        const __m512i mapped = _mm512_permutex2var_epi8(t0, idx, t1);
        if (_mm512_mask_cmpeq_epi8_mask(c, mapped, _mm512_setzero_si512()) != 0) break;
        const std::uint64_t keep = take & ~l;
        // At most 64 bytes at out + o, never past out + i + 64: within the caller's room.
        _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(keep, _mm512_mask_blend_epi8(c, v, mapped)));
        o += _mm_popcnt_u64(keep);
        i += _mm_popcnt_u64(take);
    }
    used = i;
    return o;
}

// The same with AVX2, 32 bytes at a time. Without a byte permute or compress,
// only the letters of the Russian alphabet are taken (U+0401, U+0410..U+044F,
// U+0451: Ё, А..я, ё, whose Windows-1251 bytes follow from their places), and the
// lead bytes are packed out eight at a time by pshufb patterns.
SUMPLEKS_AVX2_TARGET std::size_t cyrillicAvx2(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                              std::size_t& used) noexcept {
    const __m256i d0 = _mm256_set1_epi8(static_cast<char>(0xD0)), notLow = _mm256_set1_epi8(static_cast<char>(0xFE));
    const __m256i belowC0 = _mm256_set1_epi8(-64), one = _mm256_set1_epi8(1),
                  c0 = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i plus30 = _mm256_set1_epi8(0x30);
    const __m256i yoAt = _mm256_set1_epi8(static_cast<char>(0xB1)), yoSmallAt = _mm256_set1_epi8(0x01);
    const __m256i yo1251 = _mm256_set1_epi8(static_cast<char>(0xA8)),
                  yoSmall1251 = _mm256_set1_epi8(static_cast<char>(0xB8));
    std::size_t i = 0, o = 0;
    while (n - i >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
        if (high == 0) {  // ASCII
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o), v);
            i += 32;
            o += 32;
            continue;
        }
        const auto leads = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, notLow), d0)));  // D0h or D1h
        const __m256i contVector = _mm256_cmpgt_epi8(belowC0, v);                       // 80h..BFh, as signed bytes
        const auto conts = static_cast<std::uint32_t>(_mm256_movemask_epi8(contVector));
        const std::uint32_t take = leads >> 31 ? ~0u >> 1 : ~0u;
        const std::uint32_t l = leads & take, c = l << 1;
        if ((high & take) != (l | c) || (conts & take) != c) break;
        // At each continuation byte, its letter's Windows-1251 byte: D0h xx is
        // xx + 30h (А..п: 90h..BFh become C0h..EFh), D1h xx is xx + 70h (р..я:
        // 80h..8Fh become F0h..FFh); the lead is the byte before.
        const __m256i lead = _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15);
        __m256i mapped = _mm256_add_epi8(_mm256_add_epi8(v, plus30), _mm256_slli_epi16(_mm256_and_si256(lead, one), 6));
        // The rest of the block fall outside C0h..FFh; of them Ё (D0h 81h, B1h so) is A8h and ё (D1h 91h, 01h so) B8h.
        const __m256i yo = _mm256_cmpeq_epi8(mapped, yoAt), yoSmall = _mm256_cmpeq_epi8(mapped, yoSmallAt);
        const __m256i alphabet = _mm256_cmpeq_epi8(_mm256_max_epu8(mapped, c0), mapped);
        const auto letters =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(alphabet, _mm256_or_si256(yo, yoSmall))));
        if ((letters & c) != c) break;  // another letter of the block: the plain path knows it
        mapped = _mm256_blendv_epi8(mapped, yo1251, yo);
        mapped = _mm256_blendv_epi8(mapped, yoSmall1251, yoSmall);
        const __m256i bytes = _mm256_blendv_epi8(v, mapped, contVector);
        const std::uint32_t keep = take & ~l;
        // Each eight bytes packed in a register of their own (no round trip through memory).
        const __m128i lo = _mm256_castsi256_si128(bytes), hi = _mm256_extracti128_si256(bytes, 1);
        const __m128i parts[4] = {lo, _mm_srli_si128(lo, 8), hi, _mm_srli_si128(hi, 8)};
        for (int part = 0; part < 4; ++part) {
            const auto k = static_cast<unsigned>((keep >> (8 * part)) & 0xFF);
            const __m128i packed =
                _mm_shuffle_epi8(parts[part], _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.pattern[k])));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), packed);  // 8 bytes, never past out + i + 32
            o += static_cast<std::size_t>(__builtin_popcount(k));
        }
        i += static_cast<std::size_t>(__builtin_popcount(take));
    }
    used = i;
    return o;
}

#endif

}  // namespace

namespace {

// One decoded character into out: its Windows-1251 byte, or the placeholder,
// listed among the exceptions. A byte-order mark opening the text is dropped.
[[gnu::always_inline]] inline void put(char32_t code, std::uint64_t at, std::uint8_t* out, std::size_t& o,
                                       std::vector<Utf8Exception>& exceptions) {
    if (code == 0xFEFF && at == 0) return;
    const int b = toCp1251(code);
    if (b >= 0) {
        out[o++] = static_cast<std::uint8_t>(b);
    } else {
        exceptions.push_back({o, code});
        out[o++] = Utf8Decoder::kPlaceholder;
    }
}

// What needs no general decoding at in[i]: sixteen ASCII bytes at once, one
// ASCII byte, or a Russian letter (D0h or D1h and a continuation byte). The
// bytes taken from in; 0 when in[i] begins anything else.
[[gnu::always_inline]] inline std::size_t decodeSimple(const std::uint8_t* in, std::size_t i, std::size_t n,
                                                       std::uint8_t* out, std::size_t& o,
                                                       std::vector<Utf8Exception>& exceptions) {
    if (i + 16 <= n) {
        std::uint64_t a, b;
        std::memcpy(&a, in + i, 8);
        std::memcpy(&b, in + i + 8, 8);
        if (((a | b) & 0x8080808080808080ULL) == 0) {
            std::memcpy(out + o, in + i, 16);
            o += 16;
            return 16;
        }
    }
    const std::uint8_t b = in[i];
    if (b < 0x80) {
        out[o++] = b;
        return 1;
    }
    if ((b & 0xFE) == 0xD0 && i + 1 < n && (in[i + 1] & 0xC0) == 0x80) {
        const std::size_t index = static_cast<std::size_t>(((b & 1) << 6) | (in[i + 1] & 0x3F));
        const int c = kCyrillic[index];
        if (c >= 0) {
            out[o++] = static_cast<std::uint8_t>(c);
        } else {
            exceptions.push_back({o, static_cast<char32_t>(0x400 + index)});
            out[o++] = Utf8Decoder::kPlaceholder;
        }
        return 2;
    }
    return 0;
}

}  // namespace

Utf8Decoder::Carry Utf8Decoder::finishCarry(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t& o,
                                            std::vector<Utf8Exception>& exceptions, std::size_t& used) {
    std::uint8_t joined[8];
    std::memcpy(joined, carry_, carryLength_);
    const std::size_t more = std::min<std::size_t>(n, 4 - carryLength_);
    std::memcpy(joined + carryLength_, in, more);
    char32_t code = 0;
    const int r = decodeOne(joined, carryLength_ + more, code);
    const std::uint64_t start = offset_ - carryLength_;
    if (r == kInvalid) {
        errorOffset_ = start;
        return Carry::Invalid;
    }
    if (r == kIncomplete) {  // the block was too short to finish it
        std::memcpy(carry_ + carryLength_, in, n);
        carryLength_ += n;
        offset_ += n;
        return Carry::Open;
    }
    put(code, start, out, o, exceptions);
    used = static_cast<std::size_t>(r) - carryLength_;
    carryLength_ = 0;
    return Carry::Finished;
}

std::ptrdiff_t Utf8Decoder::decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                   std::vector<Utf8Exception>& exceptions) {
    std::size_t i = 0, o = 0;
    if (carryLength_ > 0) {
        const Carry carry = finishCarry(in, n, out, o, exceptions, i);
        if (carry != Carry::Finished) return carry == Carry::Invalid ? -1 : 0;
    }
#ifdef SUMPLEKS_X86
    const Kernel kernel = bestKernel();  // (the vector paths of the kernel in use, as everywhere)
    std::size_t vectorFrom = 0;          // where the vector path is tried again after a chunk it could not take
#endif
    while (i < n) {
#ifdef SUMPLEKS_X86
        if (kernel != Kernel::Scalar && i >= vectorFrom && n - i >= 64) {
            std::size_t used = 0;
            o += kernel == Kernel::Avx512Vbmi ? cyrillicAvx512(in + i, n - i, out + o, used)
                                              : cyrillicAvx2(in + i, n - i, out + o, used);
            i += used;
            vectorFrom = i + 64;
            continue;
        }
#endif
        if (const std::size_t taken = decodeSimple(in, i, n, out, o, exceptions)) {
            i += taken;
            continue;
        }
        char32_t code = 0;
        const int r = decodeOne(in + i, n - i, code);
        if (r == kInvalid) {
            errorOffset_ = offset_ + i;
            return -1;
        }
        if (r == kIncomplete) {  // the rest comes with the next block
            carryLength_ = n - i;
            std::memcpy(carry_, in + i, carryLength_);
            break;
        }
        put(code, offset_ + i, out, o, exceptions);
        i += static_cast<std::size_t>(r);
    }
    offset_ += n;
    return static_cast<std::ptrdiff_t>(o);
}

void Utf8Decoder::decodeAhead(const std::uint8_t* block, std::size_t n, std::uint8_t* out, Utf8Ahead& ahead) {
    ahead.exceptions.clear();
    ahead.error = -1;
    ahead.count = 0;
    // The end of a character begun before: at most three continuation bytes
    // (a fourth is an error, which decode() finds at its place).
    std::size_t head = 0;
    while (head < std::min<std::size_t>(n, 3) && (block[head] & 0xC0) == 0x80) ++head;
    // The start of a character that goes on after: the last lead byte, where its sequence is longer than what is left.
    std::size_t tail = 0;
    for (std::size_t back = 1; back <= std::min<std::size_t>(n - head, 3); ++back) {
        const std::uint8_t b = block[n - back];
        if ((b & 0xC0) == 0x80) continue;
        if (static_cast<std::size_t>(sequenceLength(b)) > back) tail = back;
        break;
    }
    ahead.head = head;
    ahead.tail = tail;
    // (Every character between is whole: the decoder ends with nothing carried, or at an error.
    // As if after the text's start: a U+FEFF here is a character like any other.)
    Utf8Decoder decoder;
    decoder.offset_ = 1;
    const std::size_t m = n - head - tail;
    const std::ptrdiff_t w = decoder.decode(block + head, m, out, ahead.exceptions);
    if (w < 0 || decoder.carryLength_ > 0) {
        ahead.error =
            static_cast<std::ptrdiff_t>(w < 0 ? head + decoder.errorOffset_ - 1 : head + m - decoder.carryLength_);
        return;
    }
    ahead.count = static_cast<std::size_t>(w);
}

bool Utf8Decoder::join(const std::uint8_t* block, std::size_t n, const Utf8Ahead& ahead, std::uint8_t* joined,
                       std::size_t& joinedCount, std::vector<Utf8Exception>& exceptions) {
    joinedCount = 0;
    std::size_t used = 0;
    if (carryLength_ > 0) {
        const Carry carry = finishCarry(block, n, joined, joinedCount, exceptions, used);
        if (carry == Carry::Invalid) return false;
        if (carry == Carry::Open) return true;  // (a block of a byte or two, all of them its)
    }
    // The block's first bytes belong to the character just finished, all of them.
    if (used != ahead.head) {
        errorOffset_ = offset_ + used;
        return false;
    }
    if (ahead.error >= 0) {
        errorOffset_ = offset_ + static_cast<std::uint64_t>(ahead.error);
        return false;
    }
    carryLength_ = ahead.tail;
    std::memcpy(carry_, block + n - ahead.tail, ahead.tail);
    offset_ += n;
    return true;
}

bool Utf8Decoder::finish() {
    if (carryLength_ == 0) return true;
    errorOffset_ = offset_ - carryLength_;
    return false;
}

std::size_t encodeUtf8(char32_t c, std::uint8_t* out) {
    if (c < 0x80) {
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
        out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

void appendUtf8(std::string& out, char32_t c) {
    std::uint8_t bytes[4];
    out.append(reinterpret_cast<const char*>(bytes), encodeUtf8(c, bytes));
}

std::u16string utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool sound = length > 0 && i + length <= utf8.size();
        for (std::size_t k = 1; sound && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            sound = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        if (!sound) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

std::string utf8FromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace sumpleks
