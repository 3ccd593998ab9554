// A character generator read from its dot picture (glyphs/*.txt, which the
// build turns into glyphs.h): blocks of eight codes under a line of their hex
// codes ("20h    21h ..."), each glyph 6 dots wide and 8 rows high, '#' lit and
// '.' dark, one space between glyphs. Read at compile time, so that a line of
// dots that is not eight glyphs wide, a block short of rows or out of order,
// fails the build; at run time (the tests) the same mistakes throw their
// message. Codes before the first block (the Специалист's 00h..1Fh) stay blank.
#pragma once

#include <array>

#include "screen/screen.h"

namespace sumpleks {

constexpr std::array<Glyph, 128> parseGlyphs(const char* art) {
    std::array<Glyph, 128> glyphs{};
    int first = -1, next = 0, y = kGlyphHeight;
    const auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw "a block's code is not hex";
    };
    const char* p = art;
    while (*p) {
        const char* start = p;
        while (*p && *p != '\n') ++p;
        const auto length = p - start;
        if (*p) ++p;
        if (length == 0) continue;
        if (*start != '.' && *start != '#') {  // a block's codes: "20h    21h ..."
            if (y != kGlyphHeight) throw "a block is short of rows";
            const int code = hexDigit(start[0]) * 16 + hexDigit(start[1]);
            if (first < 0) first = next = code;
            if (code != next || code % 8 != 0) throw "blocks out of order";
            y = 0;
            next += 8;
            continue;
        }
        if (length != 8 * 7 - 1) throw "a row of glyphs is not 8 x 6 dots";
        if (y >= kGlyphHeight) throw "a block has too many rows";
        for (int j = 0; j < 8; ++j) {
            for (int x = 0; x < kGlyphWidth; ++x) {
                const char c = start[j * 7 + x];
                if (c == '#')
                    glyphs[static_cast<std::size_t>(next - 8 + j)].rows[static_cast<std::size_t>(y)] |=
                        static_cast<std::uint8_t>(1 << (5 - x));
                else if (c != '.') throw "a glyph's dot is neither '#' nor '.'";
            }
            if (j < 7 && start[j * 7 + 6] != ' ') throw "glyphs are not one space apart";
        }
        ++y;
    }
    if (next != 128 || y != kGlyphHeight) throw "the glyphs do not run to 7Fh";
    return glyphs;
}

}  // namespace sumpleks
