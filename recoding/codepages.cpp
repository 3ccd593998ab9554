#include "codepages.h"

#include <algorithm>

#include "utf8.h"

namespace sumpleks {

namespace {

// The upper halves, 80h..FFh, as glibc's iconv reads them (recoding_test checks every byte against it).
constexpr char16_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80h
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88h
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90h
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98h
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0h
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0h
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8h
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8h
};
constexpr char16_t kKoi8rHigh[128] = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524,  // 80h
    0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,  // 88h
    0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,  // 90h
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,  // 98h
    0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556,  // A0h
    0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,  // A8h
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565,  // B0h
    0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9,  // B8h
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,  // C0h
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,  // C8h
    0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432,  // D0h
    0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,  // D8h
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,  // E0h
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,  // E8h
    0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,  // F0h
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,  // F8h
};

constexpr std::array<char32_t, 256> makeTable(const char16_t (&high)[128]) {
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(b)] = b < 0x80 ? char32_t(b) : high[b - 0x80];
    return table;
}
constexpr std::array<char32_t, 256> kCp866 = makeTable(kCp866High), kKoi8r = makeTable(kKoi8rHigh);

// Each byte's UTF-8, ready to copy: its length, then up to three bytes.
struct Utf8Of {
    std::uint8_t length, bytes[3];
};
std::array<Utf8Of, 256> makeUtf8(const std::array<char32_t, 256>& table) {
    std::array<Utf8Of, 256> out{};
    for (std::size_t b = 0; b < 256; ++b) {
        std::uint8_t bytes[4];
        out[b].length = static_cast<std::uint8_t>(encodeUtf8(table[b], bytes));
        for (std::size_t i = 0; i < out[b].length; ++i) out[b].bytes[i] = bytes[i];
    }
    return out;
}

}  // namespace

const std::array<char32_t, 256>& codePageTable(CodePage page) { return page == CodePage::Cp866 ? kCp866 : kKoi8r; }

std::size_t codePageToUtf8(CodePage page, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    static const std::array<Utf8Of, 256> cp866 = makeUtf8(kCp866), koi8r = makeUtf8(kKoi8r);
    const std::array<Utf8Of, 256>& utf8 = page == CodePage::Cp866 ? cp866 : koi8r;
    std::uint8_t* const start = out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        if (b < 0x80) {
            *out++ = b;
            continue;
        }
        const Utf8Of& c = utf8[b];
        out[0] = c.bytes[0];
        out[1] = c.bytes[1];
        out[2] = c.bytes[2];
        out += c.length;
    }
    return static_cast<std::size_t>(out - start);
}

namespace {

template <bool bigEndian>
char16_t unitAt(const std::uint8_t* p) noexcept {
    return static_cast<char16_t>(bigEndian ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
}

// Converts the whole units and pairs of [p, end) to out; stops before a unit or
// pair the block cuts off, or at a lone surrogate (*bad set). Returns where it stopped.
template <bool bigEndian>
const std::uint8_t* utf16Run(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t*& out, bool& bad) noexcept {
    std::uint8_t* o = out;
    while (end - p >= 2) {
        const char16_t u = unitAt<bigEndian>(p);
        if (u < 0x80) {
            *o++ = static_cast<std::uint8_t>(u);
            p += 2;
        } else if (u < 0x800) {  // Cyrillic among them
            o[0] = static_cast<std::uint8_t>(0xC0 | (u >> 6));
            o[1] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
            o += 2;
            p += 2;
        } else if (u < 0xD800 || u > 0xDFFF) {
            o += encodeUtf8(u, o);
            p += 2;
        } else if (u >= 0xDC00) {  // a low surrogate with no high one before it
            bad = true;
            break;
        } else {
            if (end - p < 4) break;  // the pair's second half comes with the next block
            const char16_t low = unitAt<bigEndian>(p + 2);
            if (low < 0xDC00 || low > 0xDFFF) {  // a high surrogate without its low one
                bad = true;
                break;
            }
            o += encodeUtf8(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00), o);
            p += 4;
        }
    }
    out = o;
    return p;
}

}  // namespace

std::ptrdiff_t Utf16Decoder::decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::uint8_t* const start = out;
    const std::uint64_t blockStart = offset_;
    offset_ += n;
    const auto run = [&](const std::uint8_t* p, const std::uint8_t* end, bool& bad) {
        return bigEndian_ ? utf16Run<true>(p, end, out, bad) : utf16Run<false>(p, end, out, bad);
    };
    bool bad = false;
    std::size_t i = 0;  // bytes of in used
    if (carried_ > 0) {
        // The unit or pair the last block cut off, completed from this one's first bytes.
        std::uint8_t joined[8];
        const std::size_t take = std::min<std::size_t>(n, 4 - carried_), total = carried_ + take;
        for (std::size_t k = 0; k < carried_; ++k) joined[k] = carry_[k];
        for (std::size_t k = 0; k < take; ++k) joined[carried_ + k] = in[k];
        const std::uint8_t* const stop = run(joined, joined + total, bad);
        const auto used = static_cast<std::size_t>(stop - joined);
        if (bad) {
            errorOffset_ = blockStart - carried_ + used;
            return -1;
        }
        if (used < carried_) {  // still cut off: this block was too short to complete it
            for (std::size_t k = 0; k < total - used; ++k) carry_[k] = joined[used + k];
            carried_ = total - used;
            return out - start;
        }
        i = used - carried_;
        carried_ = 0;
    }
    const std::uint8_t* const stop = run(in + i, in + n, bad);
    if (bad) {
        errorOffset_ = blockStart + static_cast<std::uint64_t>(stop - in);
        return -1;
    }
    // (At most three bytes: a unit cut in two, or a high surrogate and part of its low one.)
    carried_ = std::min(static_cast<std::size_t>(in + n - stop), sizeof carry_);
    for (std::size_t k = 0; k < carried_; ++k) carry_[k] = stop[k];
    return out - start;
}

}  // namespace sumpleks
