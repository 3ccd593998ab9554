#include "utf8.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cp1251.h"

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
    for (int i = 0; i < 128; ++i) table[static_cast<std::size_t>(i)] = static_cast<short>(toCp1251(char32_t(0x400 + i)));
    return table;
}();

}  // namespace

std::ptrdiff_t Utf8Decoder::decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                   std::vector<Utf8Exception>& exceptions) {
    std::size_t i = 0, o = 0;
    const auto put = [&](char32_t code, std::uint64_t at) {
        if (code == 0xFEFF && at == 0) return;  // byte-order mark
        const int b = toCp1251(code);
        if (b >= 0) {
            out[o++] = static_cast<std::uint8_t>(b);
        } else {
            exceptions.push_back({o, code});
            out[o++] = kPlaceholder;
        }
    };

    // Finish a character left over from the previous block.
    if (carryLength_ > 0) {
        std::uint8_t joined[8];
        std::memcpy(joined, carry_, carryLength_);
        const std::size_t more = std::min<std::size_t>(n, 4 - carryLength_);
        std::memcpy(joined + carryLength_, in, more);
        char32_t code = 0;
        const int r = decodeOne(joined, carryLength_ + more, code);
        const std::uint64_t start = offset_ - carryLength_;
        if (r == kInvalid) {
            errorOffset_ = start;
            return -1;
        }
        if (r == kIncomplete) {  // the block was too short to finish it
            std::memcpy(carry_ + carryLength_, in, n);
            carryLength_ += n;
            offset_ += n;
            return 0;
        }
        put(code, start);
        i = static_cast<std::size_t>(r) - carryLength_;
        carryLength_ = 0;
    }

    while (i < n) {
        // Runs of ASCII, sixteen bytes at a time.
        if (i + 16 <= n) {
            std::uint64_t a, b;
            std::memcpy(&a, in + i, 8);
            std::memcpy(&b, in + i + 8, 8);
            if (((a | b) & 0x8080808080808080ULL) == 0) {
                std::memcpy(out + o, in + i, 16);
                i += 16;
                o += 16;
                continue;
            }
        }
        const std::uint8_t b = in[i];
        if (b < 0x80) {
            out[o++] = b;
            ++i;
            continue;
        }
        // Russian letters: two bytes, D0 or D1 and a continuation byte.
        if ((b & 0xFE) == 0xD0 && i + 1 < n && (in[i + 1] & 0xC0) == 0x80) {
            const int c = kCyrillic[static_cast<std::size_t>(((b & 1) << 6) | (in[i + 1] & 0x3F))];
            if (c >= 0) {
                out[o++] = static_cast<std::uint8_t>(c);
            } else {
                exceptions.push_back({o, static_cast<char32_t>(0x400 + (((b & 1) << 6) | (in[i + 1] & 0x3F)))});
                out[o++] = kPlaceholder;
            }
            i += 2;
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
        put(code, offset_ + i);
        i += static_cast<std::size_t>(r);
    }
    offset_ += n;
    return static_cast<std::ptrdiff_t>(o);
}

bool Utf8Decoder::finish() {
    if (carryLength_ == 0) return true;
    errorOffset_ = offset_ - carryLength_;
    return false;
}

}  // namespace sumpleks
