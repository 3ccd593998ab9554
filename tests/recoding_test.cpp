// The recoding core: every byte against a chart of the machine's character set,
// the documented examples, and the Unicode bridge against glibc's CP1251.
#include <gtest/gtest.h>

#include "reference_convert.h"
#include "reference_scan.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels.h"
#include "bridge.h"
#include "codepages.h"
#include "decodesym.h"
#include "screen/screen.h"
#include "utf8.h"

using sumpleks::Character;

namespace {

// What the machine shows for every Windows-1251 byte, written out from KOI-7 N2:
// Cyrillic "а".."я" (0xC0 and 0xE0 rows) land on
// a b w g d e v z i j k l m n o p r s t u f h c ~ { } x y x | ` q,
// Latin lowercase on Latin capitals, "Ё"/"ё" on "е", everything else stays.
constexpr Character kChart[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,  // 00
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,  // 10
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,  // 20
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,  // 30
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,  // 40
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,  // 50
    0x60, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,  // 60
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,  // 70
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,  // 80
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 90
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0x65, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,  // A0
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0x65, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,  // B0
    0x61, 0x62, 0x77, 0x67, 0x64, 0x65, 0x76, 0x7A, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70,  // C0
    0x72, 0x73, 0x74, 0x75, 0x66, 0x68, 0x63, 0x7E, 0x7B, 0x7D, 0x78, 0x79, 0x78, 0x7C, 0x60, 0x71,  // D0
    0x61, 0x62, 0x77, 0x67, 0x64, 0x65, 0x76, 0x7A, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70,  // E0
    0x72, 0x73, 0x74, 0x75, 0x66, 0x68, 0x63, 0x7E, 0x7B, 0x7D, 0x78, 0x79, 0x78, 0x7C, 0x60, 0x71,  // F0
};

std::u16string utf16(const std::string& utf8) {
    const std::string bytes = convert("UTF-8", "UTF-16LE", utf8);
    std::u16string s(bytes.size() / 2, u'\0');
    std::memcpy(s.data(), bytes.data(), bytes.size());
    return s;
}

}  // namespace

TEST(Decodesym, EveryByteMatchesTheChart) {
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<Character>(b);
        EXPECT_EQ(sumpleks::decodesym(c), kChart[b]) << "byte 0x" << std::hex << b;
        EXPECT_EQ(sumpleks::kRecodeTable[c], kChart[b]) << "table at 0x" << std::hex << b;
    }
}

TEST(Decodesym, BuffersAtAnyLengthAndOffsetGoThroughTheTable) {
    std::vector<Character> all(256 * 3 + 7);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<Character>(i * 7 + 3);
    for (size_t offset = 0; offset < 9; ++offset) {
        const size_t n = all.size() - offset;
        std::vector<Character> out(n + 1, 0xEE);
        sumpleks::recodeBuffer(all.data() + offset, out.data(), n);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], kChart[all[offset + i]]) << offset << ":" << i;
        EXPECT_EQ(out[n], 0xEE) << "wrote past the end";
    }
    // In place.
    std::vector<Character> same = all;
    sumpleks::recodeBuffer(same.data(), same.data(), same.size());
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(same[i], kChart[all[i]]);
}

// Each case is checked on Windows-1251 bytes (through glibc's conversion) and on
// the Unicode text the window holds.
struct Example {
    const char* input;     // UTF-8
    const char* expected;  // UTF-8, as the window shows it
};

class Examples : public testing::TestWithParam<Example> {};

TEST_P(Examples, RecodeAsDocumented) {
    const Example& e = GetParam();
    const std::string bytes = convert("UTF-8", "CP1251", e.input);
    const std::string recoded = sumpleks::recodeLine(bytes);
    EXPECT_EQ(recoded.size(), bytes.size());
    EXPECT_EQ(convert("CP1251", "UTF-8", recoded), e.expected);
    EXPECT_EQ(sumpleks::recodeUtf16(utf16(e.input)), utf16(e.expected));
}

INSTANTIATE_TEST_SUITE_P(Letters, Examples,
                         testing::Values(Example{"Привет, Hello!", "priwet, HELLO!"}, Example{"объём", "obxem"},
                                         Example{"ЪъЬь Ёё", "xxxx ee"}, Example{"Яя Юю Чч", "qq `` ~~"},
                                         Example{"ЭХО 123", "|ho 123"}, Example{"{|}~`", "{|}~`"},
                                         Example{"№«»—…€", "№«»—…€"}, Example{"ІЇЄЎ іїєў Ґґ", "ІЇЄЎ іїєў Ґґ"},
                                         Example{"\t\x01 ", "\t\x01 "}, Example{"", ""},
                                         Example{"съешь же ещё этих мягких французских булок, да выпей чаю",
                                                 "sxe{x ve e}e |tih mqgkih francuzskih bulok, da wypej ~a`"}));

TEST(Bridge, Cp1251TableMatchesGlibc) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) continue;  // unassigned in the code page; checked below
        const std::string wide = convert("CP1251", "UTF-32LE", std::string(1, static_cast<char>(b)));
        ASSERT_EQ(wide.size(), 4u) << "byte 0x" << std::hex << b;
        char32_t u = 0;
        std::memcpy(&u, wide.data(), 4);
        EXPECT_EQ(static_cast<char32_t>(sumpleks::kCp1251ToUnicode[static_cast<size_t>(b)]), u)
            << "byte 0x" << std::hex << b;
        EXPECT_EQ(sumpleks::toCp1251(u), b);
    }
    // We carry the unassigned byte as U+0098, as Windows does.
    EXPECT_EQ(sumpleks::kCp1251ToUnicode[0x98], u'\u0098');
    EXPECT_EQ(sumpleks::toCp1251(U'\u0098'), 0x98);
}

TEST(Bridge, EveryCharacterWithAWindows1251FormGoesThroughDecodesym) {
    for (int b = 0; b < 256; ++b) {
        const char16_t u = sumpleks::kCp1251ToUnicode[static_cast<size_t>(b)];
        EXPECT_EQ(sumpleks::recodeUnit(u), sumpleks::kCp1251ToUnicode[kChart[b]]) << "byte 0x" << std::hex << b;
    }
}

TEST(Bridge, CharactersWithoutAWindows1251FormAreKept) {
    // CJK, Latin with diacritics, an emoji (surrogate pair), lone surrogates, BOM, noncharacter.
    const std::u16string kept = u"日ä\U0001F600\xD800x\xDFFF\xFEFF\xFFFF\u2028";
    EXPECT_EQ(sumpleks::toCp1251(U'日'), -1);
    std::u16string mixed = u"Щи" + kept + u"!";
    EXPECT_EQ(sumpleks::recodeUtf16(mixed),
              u"}i" + std::u16string(u"日ä\U0001F600\xD800X\xDFFF\xFEFF\xFFFF\u2028") + u"!");
    // Every UTF-16 unit without a form maps to itself.
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (sumpleks::toCp1251(u) < 0) {
            ASSERT_EQ(sumpleks::recodeUnit(static_cast<char16_t>(u)), u);
        }
    }
}

// Every kernel this processor runs, against decodesym() byte by byte: all 256
// values at every alignment and at every length around the vector widths.
class Kernels : public testing::TestWithParam<sumpleks::Kernel> {};

TEST_P(Kernels, MatchDecodesymAtEveryAlignmentAndLength) {
    const sumpleks::Kernel kernel = GetParam();
    if (!sumpleks::kernelSupported(kernel)) GTEST_SKIP() << sumpleks::kernelName(kernel) << " not on this processor";
    // Every byte; then text's own bytes (ASCII, the letters, Ё and ё), which a
    // kernel may recode by a shorter way than the whole table, with one other now and then.
    std::vector<Character> every(256 * 4 + 200), text(every.size());
    for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<Character>((i * 167 + i / 256) & 0xFF);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<Character>((i * 167 + i / 256) & 0xFF);
        text[i] =
            (c < 0x80 || c >= 0xC0 || c == 0xA8 || c == 0xB8 || i % 97 == 0) ? c : static_cast<Character>(c | 0x40);
    }
    for (const auto* source : {&every, &text}) {
        const std::vector<Character>& input = *source;
        std::vector<Character> out(input.size() + 64);
        std::vector<std::uint32_t> marks(input.size());
        for (size_t offset = 0; offset < 64; ++offset) {
            for (size_t n : {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{63}, size_t{64},
                             size_t{65}, size_t{127}, size_t{255}, size_t{256}, input.size() - offset}) {
                if (offset + n > input.size()) continue;
                const Character* in = input.data() + offset;
                std::fill(out.begin(), out.end(), 0xEE);
                sumpleks::recodeBufferWith(kernel, in, out.data() + 3, n);
                for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i + 3], sumpleks::decodesym(in[i])) << offset << "+" << i;
                ASSERT_EQ(out[n + 3], 0xEE) << "wrote past the end";
                ASSERT_EQ(out[2], 0xEE) << "wrote before the start";

                for (const bool afterCr : {false, true}) {
                    std::fill(out.begin(), out.end(), 0xEE);
                    const sumpleks::BlockScan scan =
                        sumpleks::recodeAndMarkWith(kernel, in, out.data(), n, marks.data(), afterCr);
                    for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], sumpleks::decodesym(in[i]));
                    ASSERT_EQ(out[n], 0xEE);
                    std::vector<std::uint32_t> expected;
                    ASSERT_TRUE(scan == referenceScan(in, n, afterCr, expected)) << offset << "+" << n;
                    ASSERT_EQ(std::vector<std::uint32_t>(marks.begin(), marks.begin() + static_cast<long>(scan.marks)),
                              expected);
                }
            }
        }
        // In place.
        std::vector<Character> same = input;
        sumpleks::recodeBufferWith(kernel, same.data(), same.data(), same.size());
        for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(same[i], sumpleks::decodesym(input[i]));
        same = input;
        const sumpleks::BlockScan scan =
            sumpleks::recodeAndMarkWith(kernel, same.data(), same.data(), same.size(), marks.data());
        std::vector<std::uint32_t> expected;
        EXPECT_TRUE(scan == referenceScan(input.data(), input.size(), false, expected));
        for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(same[i], sumpleks::decodesym(input[i]));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), marks.begin()));
    }
}

// Line breaks at every place a vector can split them: CR, LF and CR LF in every
// mix, at every offset and length, after a block that ended with a CR or not;
// and dropBreaks() removing them.
TEST_P(Kernels, ScanLineBreaksAtEveryAlignment) {
    const sumpleks::Kernel kernel = GetParam();
    if (!sumpleks::kernelSupported(kernel)) GTEST_SKIP() << sumpleks::kernelName(kernel) << " not on this processor";
    std::vector<Character> input(300);
    std::mt19937 rng(86);
    for (Character& c : input) {
        const unsigned pick = rng() % 8;
        c = pick < 2 ? '\r' : pick < 4 ? '\n' : pick == 4 ? '`' : 0xE0;
    }
    // Mostly proper CR LF pairs, as in ordinary text.
    std::vector<Character> pairs;
    for (int i = 0; pairs.size() < 300; ++i) {
        for (int k = 0; k < 1 + i % 7; ++k) pairs.push_back(0xF0);
        pairs.push_back('\r');
        pairs.push_back('\n');
    }
    // And lines longer than a vector, so that one holds a single break, at every place.
    std::vector<Character> longLines;
    for (int i = 0; longLines.size() < 300; ++i) {
        for (int k = 0; k < 25 + i * 7 % 40; ++k) longLines.push_back(k % 5 ? 0xF0 : '`');
        longLines.push_back('\r');
        longLines.push_back('\n');
    }
    std::vector<Character> out(input.size() + 8), work;
    std::vector<std::uint32_t> marks(input.size()), expected;
    for (const auto* text : {&input, &pairs, &longLines}) {
        for (size_t offset = 0; offset < 70; ++offset) {
            for (size_t n = 0; offset + n <= 300; n += (n < 140 ? 1 : 37)) {
                const Character* in = text->data() + offset;
                for (const bool afterCr : {false, true}) {
                    const auto scan = sumpleks::recodeAndMarkWith(kernel, in, out.data(), n, marks.data(), afterCr);
                    ASSERT_TRUE(scan == referenceScan(in, n, afterCr, expected)) << offset << "+" << n;
                    // With room for them, where every break is.
                    std::vector<std::uint32_t> at(n + 1), expectedAt;
                    const auto withAt =
                        sumpleks::recodeAndMarkWith(kernel, in, out.data(), n, marks.data(), afterCr, at.data());
                    ASSERT_TRUE(withAt == referenceScan(in, n, afterCr, expected, &expectedAt)) << offset << "+" << n;
                    ASSERT_EQ(withAt.breakAt, at.data());
                    at.resize(withAt.breakCount);
                    ASSERT_EQ(at, expectedAt) << offset << "+" << n;
                }
                for (const auto& [cr, lf] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
                    work.assign(in, in + n);
                    std::vector<Character> kept;
                    for (Character c : work)
                        if (!((cr && c == '\r') || (lf && c == '\n'))) kept.push_back(c);
                    work.resize(sumpleks::dropBreaksWith(kernel, work.data(), n, cr, lf));
                    ASSERT_EQ(work, kept) << offset << "+" << n;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, Kernels,
                         testing::Values(sumpleks::Kernel::Scalar, sumpleks::Kernel::Avx2,
                                         sumpleks::Kernel::Avx512Vbmi),
                         [](const auto& info) { return std::string(sumpleks::kernelName(info.param)); });

TEST(Doubtful, TheCharactersTheMachineShowsDifferently) {
    // "`{|}~" show as Cyrillic letters and "$" as "¤"; control characters other
    // than the line breaks (tab included) and every result from 0x7F up have no
    // 7-bit printable code there.
    for (int c = 0; c < 256; ++c) {
        const bool oddInput = c == '`' || c == '{' || c == '|' || c == '}' || c == '~' || c == '$';
        const bool notShown = (kChart[c] < 0x20 && c != '\n' && c != '\r') || kChart[c] >= 0x7F;
        EXPECT_EQ(sumpleks::doubtful(static_cast<Character>(c)), oddInput || notShown) << "byte 0x" << std::hex << c;
    }
}

namespace {
// Decodes text fed in pieces of the given sizes (cycled); returns the Windows-1251
// bytes with each exception written as <U+XXXX>, or "error@offset".
std::string decodeInPieces(const std::string& text, std::vector<size_t> sizes) {
    sumpleks::Utf8Decoder decoder;
    std::string result;
    size_t at = 0, k = 0;
    while (at < text.size()) {
        const size_t n = std::min(sizes[k++ % sizes.size()], text.size() - at);
        std::vector<std::uint8_t> out(n + 3);
        std::vector<sumpleks::Utf8Exception> ex;
        const auto w = decoder.decode(reinterpret_cast<const std::uint8_t*>(text.data() + at), n, out.data(), ex);
        if (w < 0) return "error@" + std::to_string(decoder.errorOffset());
        size_t next = 0;
        for (size_t i = 0; i < static_cast<size_t>(w); ++i) {
            if (next < ex.size() && ex[next].index == i) {
                char code[16];
                std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(ex[next++].code));
                result += code;
            } else {
                result += static_cast<char>(out[i]);
            }
        }
        at += n;
    }
    if (!decoder.finish()) return "error@" + std::to_string(decoder.errorOffset());
    return result;
}
}  // namespace

TEST(Utf8, ValidAndInvalidSequences) {
    struct Case {
        std::string input, expected;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "Ая",
         convert("UTF-8", "CP1251", "Ая")},  // byte-order mark skipped at the start
        {"a\xEF\xBB\xBF", "a<U+FEFF>"},      // but kept anywhere else
        {"№ё€", convert("UTF-8", "CP1251", "№ё€")},
        {"\xC2\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "<U+0080><U+1F600><U+10FFFF>"},
        {"ab\xC0\xAF", "error@2"},          // overlong
        {"ab\xE0\x80\x80", "error@2"},      // overlong
        {"ab\xED\xA0\x80", "error@2"},      // surrogate
        {"ab\xF4\x90\x80\x80", "error@2"},  // past U+10FFFF
        {"ab\xF8\x88\x80\x80\x80", "error@2"},
        {"ab\x80", "error@2"},  // stray continuation byte
        {"ab\xD0"
         "x",
         "error@2"},                // lead byte without continuation
        {"ab\xE2\x82", "error@2"},  // ends inside a character
    };
    for (const Case& c : cases) EXPECT_EQ(decodeInPieces(c.input, {c.input.size()}), c.expected) << c.input;
}

// Long Russian text goes through the vector path in 64-byte chunks: every
// alignment of it, with a letter Windows-1251 lacks, a character of another
// script or a broken sequence after it, whole and in pieces.
TEST(Utf8, LongRussianTextAtEveryAlignment) {
    const std::string letters = "Съешь же ещё этих мягких французских булок, да выпей чаю. ЁЪ ";
    const std::string before = letters + letters + letters, after = letters + letters;
    struct Special {
        std::string utf8, expected;  // expected: "error" for an error at the special's offset
    };
    const Special specials[] = {{"", ""}, {"ѐ", "<U+0450>"}, {"日", "<U+65E5>"}, {"\xD0", "error"}};
    for (size_t k = 0; k < 70; ++k) {
        for (const Special& special : specials) {
            const std::string head = std::string(k, 'a') + before;
            const std::string text = head + special.utf8 + after;
            const std::string expected = special.expected == "error"
                                             ? "error@" + std::to_string(head.size())
                                             : std::string(k, 'a') + convert("UTF-8", "CP1251", before) +
                                                   special.expected + convert("UTF-8", "CP1251", after);
            ASSERT_EQ(decodeInPieces(text, {text.size()}), expected) << k << " " << special.utf8;
            ASSERT_EQ(decodeInPieces(text, {150, 70}), expected) << k << " " << special.utf8;
        }
    }
}

// Every letter of the Cyrillic block inside Russian text, at every place in a
// vector's chunk: the vector paths take only the Russian alphabet themselves,
// and each gives what iconv gives (or the letter listed, where Windows-1251 has none).
TEST(Utf8, EveryCyrillicLetterAmongRussianTextAsIconvHasIt) {
    const std::string text = "Съешь же ещё этих мягких французских булок, да выпей чаю. ЁЪ ";
    const std::string before = text + text;
    for (char32_t c = 0x400; c < 0x480; ++c) {
        std::string letter;
        sumpleks::appendUtf8(letter, c);
        std::string cp1251;
        if (!tryConvert("UTF-8", "CP1251", letter, cp1251)) {
            char code[16];
            std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
            cp1251 = code;
        }
        for (size_t k = 0; k < 64; ++k) {
            const std::string in = std::string(k, 'a') + before + letter + before;
            const std::string expected =
                std::string(k, 'a') + convert("UTF-8", "CP1251", before) + cp1251 + convert("UTF-8", "CP1251", before);
            ASSERT_EQ(decodeInPieces(in, {in.size()}), expected)
                << "U+" << std::hex << static_cast<unsigned>(c) << " " << k;
        }
    }
}

TEST(Utf8, TheEncoderAgreesWithTheSystem) {
    for (char32_t c : {U'\0', U'A', U'\x7F', U'\x80', U'Ж', U'\x7FF', U'\x800', U'€', U'\xFFFF', U'😀', U'\x10FFFF'}) {
        std::string ours;
        sumpleks::appendUtf8(ours, c);
        std::u16string utf16;
        if (c < 0x10000) {
            utf16 = std::u16string(1, static_cast<char16_t>(c));
        } else {
            utf16 = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                     static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        }
        const std::string bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
        EXPECT_EQ(ours, convert("UTF-16LE", "UTF-8", bytes)) << static_cast<unsigned>(c);
    }
}

TEST(Utf8, TheProgramsOwnTextsAsUtf16AsTheSystemConvertsThem) {
    for (const char* text : {"", "rk86", "Радио-86РК", "Партнёр 01.01", "Апогей БК-01", "€ 😀 \xF4\x8F\xBF\xBF"})
        EXPECT_EQ(sumpleks::utf16FromUtf8(text), utf16(text)) << text;
    EXPECT_EQ(sumpleks::utf16FromUtf8("a\xD0"), u"a\uFFFD");  // cut short
}

// What --decode shows for the machine's codes: its Cyrillic capitals at
// 0x60..0x7E, ASCII below, Windows-1251 from 0x80 up; and every Russian letter
// recoded and read back is its capital (Ё as Е, Ъ as Ь).
TEST(Bridge, MachineCharacters) {
    EXPECT_EQ(sumpleks::machineCharacter(0x60), U'Ю');
    EXPECT_EQ(sumpleks::machineCharacter(0x71), U'Я');
    EXPECT_EQ(sumpleks::machineCharacter(0x7E), U'Ч');
    EXPECT_EQ(sumpleks::machineCharacter('A'), U'A');
    EXPECT_EQ(sumpleks::machineCharacter(0x7A), U'З');
    EXPECT_EQ(sumpleks::machineCharacter(0xB9), U'№');
    const std::u32string letters = U"абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    const std::u32string capitals = U"АБВГДЕЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЫЬЭЮЯАБВГДЕЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЫЬЭЮЯ";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const auto b = static_cast<sumpleks::Character>(sumpleks::toCp1251(letters[i]));
        EXPECT_EQ(sumpleks::machineCharacter(sumpleks::decodesym(b)), capitals[i]) << i;
    }
}

TEST(Utf8, PiecesOfAnySizeGiveTheSameResult) {
    const std::string text = "Съешь ещё 日本 😀 ä № \xEF\xBB\xBF end Ж";
    const std::string whole = decodeInPieces(text, {text.size()});
    for (size_t a = 1; a <= 5; ++a)
        for (size_t b = 1; b <= 5; ++b) EXPECT_EQ(decodeInPieces(text, {a, b}), whole) << a << "," << b;
    const std::string bad = "Съешь ещё \xE6\x97 x";
    for (size_t a = 1; a <= 5; ++a) EXPECT_EQ(decodeInPieces(bad, {a}), "error@18") << a;
}

// The other input encodings, read by our own tables and decoder on every system:
// on Linux they must read every byte as glibc's iconv does.
#ifndef _WIN32
TEST(CodePages, EveryByteAsGlibcReadsIt) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (const auto& [page, name] :
         {std::pair{sumpleks::CodePage::Cp866, "CP866"}, {sumpleks::CodePage::Koi8r, "KOI8-R"}}) {
        for (int b = 0; b < 256; ++b) {
            const std::string wide = convert(name, "UTF-32LE", std::string(1, static_cast<char>(b)));
            char32_t u = 0;
            std::memcpy(&u, wide.data(), 4);
            EXPECT_EQ(sumpleks::codePageTable(page)[static_cast<std::size_t>(b)], u) << name << " byte " << b;
        }
        std::string utf8(3 * all.size(), '\0');
        utf8.resize(sumpleks::codePageToUtf8(page, reinterpret_cast<const std::uint8_t*>(all.data()), all.size(),
                                             reinterpret_cast<std::uint8_t*>(utf8.data())));
        EXPECT_EQ(utf8, convert(name, "UTF-8", all)) << name;
    }
}
#endif

namespace {
// UTF-16 through the decoder in pieces of the given sizes, in turn; "error@N" or "cut off" where it fails.
std::string utf16InPieces(const std::string& bytes, bool bigEndian, std::size_t a, std::size_t b) {
    sumpleks::Utf16Decoder decoder(bigEndian);
    std::string out;
    for (std::size_t at = 0, k = 0; at < bytes.size(); ++k) {
        const std::size_t n = std::min(k % 2 ? b : a, bytes.size() - at);
        std::string piece(3 * n / 2 + 8, '\0');
        const std::ptrdiff_t w = decoder.decode(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n,
                                                reinterpret_cast<std::uint8_t*>(piece.data()));
        if (w < 0) return "error@" + std::to_string(decoder.errorOffset());
        out.append(piece, 0, static_cast<std::size_t>(w));
        at += n;
    }
    return decoder.finish() ? out : out + "<cut off>";
}
}  // namespace

TEST(CodePages, Utf16InPiecesOfAnySize) {
    const std::string text = "Съешь ещё 日本 😀 ä № end Ж";
    for (const bool bigEndian : {false, true}) {
        const std::string bytes = convert("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE", text);
        for (std::size_t a = 1; a <= 5; ++a)
            for (std::size_t b = 1; b <= 5; ++b)
                EXPECT_EQ(utf16InPieces(bytes, bigEndian, a, b), text) << a << "," << b;
    }
    // A low surrogate alone, a high one followed by something else, a text ending after a high one.
    for (std::size_t a = 1; a <= 4; ++a) {
        EXPECT_EQ(utf16InPieces(std::string("A\0\x00\xDC", 4), false, a, a), "error@2") << a;
        EXPECT_EQ(utf16InPieces(std::string("A\0\x00\xD8"
                                            "B\0",
                                            6),
                                false, a, a),
                  "error@2")
            << a;
        EXPECT_EQ(utf16InPieces(std::string("A\0\x00\xD8", 4), false, a, a), "A<cut off>") << a;
        EXPECT_EQ(utf16InPieces(std::string("\0A\0", 3), true, a, a), "A<cut off>") << a;
    }
}
