#include "run/encoding_guess.h"

#include <algorithm>
#include <array>

#include "run/option_tables.h"
#include "run/russian_bigrams.h"

namespace sumpleks {
namespace {

// Weights in quarter bits, as the bigram table's.
constexpr int kStraySign = -24;        // a character no Russian text has (Ђ, Ћ, ¤ ...)
constexpr int kCapitalInside = -16;    // a capital right after a small letter
constexpr int kTripled = -24;          // the same letter a third time in a row
constexpr int kBoxBesideLetter = -16;  // a box-drawing sign touching a letter: part of a word
constexpr int kNoBreakSpace = -8;  // rare in these texts, and where it is a letter in another reading (я, п), telling
// How far the best reading must beat the others: 12 bits, odds of 4096 to 1.
constexpr long kMargin = 48;

// Signs Russian text uses besides its letters: they stand between words.
bool usualSign(char32_t c) {
    if (c >= 0x2500 && c <= 0x25A0) return true;  // box drawing, blocks, ■
    switch (c) {
        case 0xA0:
        case 0xA7:
        case 0xA9:
        case 0xAB:
        case 0xB0:
        case 0xB1:
        case 0xB7:
        case 0xBB:
        case 0x2013:
        case 0x2014:
        case 0x2018:
        case 0x2019:
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x2022:
        case 0x2026:
        case 0x2116:
        case 0x2219:
        case 0x221A: return true;
        default: return false;
    }
}

// The text's score read in one encoding, in quarter bits.
long score(const std::uint8_t* p, std::size_t n, const std::array<char32_t, 256>& table) {
    long total = 0;
    int previous = 0, beforeThat = 0;  // the last two symbols: 0 between words, 1..32 a letter
    bool previousSmall = false, previousBox = false;
    for (std::size_t i = 0; i < n; ++i) {
        int symbol = 0;
        bool small = false, box = false;
        if (p[i] >= 0x80) {
            char32_t c = table[p[i]];
            if (c == 0x401 || c == 0x451) c = c == 0x401 ? 0x415 : 0x435;  // Ё, ё as Е, е
            if (c >= 0x410 && c <= 0x44F) {
                small = c >= 0x430;
                symbol = static_cast<int>(c - (small ? 0x430 : 0x410)) + 1;
            } else if (!usualSign(c)) {
                total += kStraySign;
            } else if (c == 0xA0) {
                total += kNoBreakSpace;
            } else {
                box = c >= 0x2500 && c <= 0x259F;
            }
        }
        if ((box && previous != 0) || (symbol != 0 && previousBox)) total += kBoxBesideLetter;
        previousBox = box;
        if (symbol == 0 && previous == 0) continue;
        if (symbol != 0 && symbol == previous && previous == beforeThat) total += kTripled;
        else total += kRussianBigrams[previous][symbol];
        if (symbol != 0 && previous != 0 && previousSmall && !small) total += kCapitalInside;
        beforeThat = previous;
        previous = symbol;
        previousSmall = small;
    }
    return total;
}

}  // namespace

EncodingGuess guessEightBit(const std::uint8_t* p, std::size_t n) {
    std::size_t high = 0, inUtf8 = 0;  // bytes from 80h up; those that form UTF-8 characters
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < 0x80) continue;
        ++high;
        if (p[i] >= 0xC2 && p[i] <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            inUtf8 += 2;
            ++high;
            ++i;
        }
    }
    if (high < 4 || inUtf8 * 2 >= high) return {};  // a stray byte or two, or mostly UTF-8
    struct Reading {
        Encoding encoding;
        long score;
    };
    std::array<Reading, 3> readings{{{Encoding::Windows1251, 0}, {Encoding::Koi8r, 0}, {Encoding::Cp866, 0}}};
    for (Reading& r : readings) r.score = score(p, n, characterTable(r.encoding));
    std::sort(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) { return a.score > b.score; });
    if (readings[0].score > 0 && readings[0].score - readings[1].score >= kMargin)
        return {Guess::Named, readings[0].encoding};
    return {Guess::Unsure, Encoding::Utf8};
}

Message encodingHint(const std::uint8_t* p, std::size_t n) {
    const EncodingGuess guess = guessEightBit(p, n);
    switch (guess.kind) {
        case Guess::NotEightBit: return {};
        case Guess::Named:
            return Message("input.hint.looks-like", {{"encoding", std::string(encodingEntry(guess.encoding).display)},
                                                     {"try", OptionArg{"from", encodingName(guess.encoding)}}});
        case Guess::Unsure: break;
    }
    return Message("input.hint.unsure",
                   {{"from", OptionArg{"from", {}}}, {"encodings", ListArg{{"windows-1251", "koi8-r", "cp866"}}}});
}

}  // namespace sumpleks
