// What the machine shows: its glyphs, the monitor's printing, and the picture
// drawn from them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "screen.h"

using namespace sumpleks;

namespace {

TEST(Glyphs, EveryPrintableCodeHasAPictureOfItsOwnWithinItsCell) {
    std::set<std::uint64_t> seen;
    for (int code = 0x20; code <= 0x7F; ++code) {
        const Glyph& g = glyph(static_cast<std::uint8_t>(code));
        int dots = 0;
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x) dots += g.dot(x, y);
        EXPECT_EQ(dots == 0, code == 0x20) << std::hex << code;
        if (code == 0x7F) continue;  // the solid block fills its cell's width
        // Letters, digits and signs keep to the 5 x 7 dots of columns 1..5, rows 0..6.
        for (int y = 0; y < kGlyphHeight; ++y) EXPECT_FALSE(g.dot(0, y)) << std::hex << code << " row " << y;
        for (int x = 0; x < kGlyphWidth; ++x) EXPECT_FALSE(g.dot(x, 7)) << std::hex << code << " column " << x;
        std::uint64_t picture = 0;
        for (const std::uint8_t row : g.rows) picture = picture << 8 | row;
        EXPECT_TRUE(seen.insert(picture).second) << std::hex << code << " looks like another code";
    }
    // Bit 7 is ignored, as the machine ignores it.
    EXPECT_EQ(glyph(0xC1), glyph(0x41));
}

TEST(Glyphs, TheQuarterBlocksAreTheirQuarters) {
    // Each quarter is 3 dots by 4 rows; 01h top left, 02h top right, 04h bottom right, 10h bottom left.
    for (const int code : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}) {
        const Glyph& g = glyph(static_cast<std::uint8_t>(code));
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x) {
                const int quarter = y < 4 ? (x < 3 ? 0x01 : 0x02) : (x < 3 ? 0x10 : 0x04);
                EXPECT_EQ(g.dot(x, y), (code & quarter) != 0) << std::hex << code << " " << x << "," << y;
            }
    }
}

TEST(Glyphs, StandInsSayWhatTheMachineShows) {
    EXPECT_EQ(screenCharacter('$'), U'¤');
    EXPECT_EQ(screenCharacter('A'), U'A');
    EXPECT_EQ(screenCharacter(0x60), U'Ю');
    EXPECT_EQ(screenCharacter(0x7E), U'Ч');
    EXPECT_EQ(screenCharacter(0x05), U'▚');
    EXPECT_EQ(screenCharacter(0x17), U'█');
    EXPECT_EQ(screenCharacter(0x0D), U' ');
    EXPECT_EQ(screenCharacter(0xE1), U'А');  // bit 7 ignored
}

// The screen as text: each row's codes, trailing blanks dropped, rows joined by '|'.
std::string shown(const Monitor& m, bool withHistory = false) {
    std::string text;
    for (std::size_t r = withHistory ? 0 : m.historyRows(); r < m.rows(); ++r) {
        std::string row(m.rowAt(r).begin(), m.rowAt(r).end());
        row.erase(row.find_last_not_of(' ') + 1);
        text += row + "|";
    }
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "||") == 0) text.pop_back();
    return text;
}

Monitor printed(const std::string& bytes) {
    Monitor m;
    m.print(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return m;
}

TEST(Monitor, PrintsAsTheMachinesMonitorDoes) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string screen;  // rows up to the last one written, '|' after each
        int row, column;
    };
    const std::string line64(64, 'x');
    const Case cases[] = {
        {"CR LF", "AB\r\nC", "AB|C|", 1, 1},
        {"LF keeps the column", "AB\nC", "AB|  C|", 1, 3},
        {"CR alone", "AB\rC", "CB|", 0, 1},
        {"wrap after column 63", line64 + "y", line64 + "|y|", 1, 1},
        {"bit 7 cleared", "\xC1\xE1", "Aa|", 0, 2},
        {"00h ends the text", std::string("A\0B", 3), "A|", 0, 1},
        {"1Fh clears, cursor home", "AB\r\nC\x1F" "D", "D|", 0, 1},
        {"0Ch home, nothing cleared", "AB\r\nC\x0C" "D", "DB|C|", 0, 1},
        {"cursor keys wrap and never scroll", "\x08\x19" "A\x1A" "B", "B|" + std::string(22, '|') + std::string(63, ' ') + "A|", 0, 1},
        {"right from the last column to the next row", std::string(63, 'x') + "\x18" "B", std::string(63, 'x') + "|B|", 1, 1},
        {"ESC Y row column", "\x1BY\x22\x25Q", "||     Q|", 2, 6},
        {"ESC and another byte are swallowed", "\x1B" "AB", "B|", 0, 1},
        {"a beep moves nothing", "A\x07" "B", "AB|", 0, 2},
    };
    for (const Case& c : cases) {
        const Monitor m = printed(c.bytes);
        EXPECT_EQ(shown(m), c.screen) << c.what;
        EXPECT_EQ(m.row(), c.row) << c.what;
        EXPECT_EQ(m.column(), c.column) << c.what;
    }
    EXPECT_EQ(printed("A\x07\x07").beeps(), 2u);
}

TEST(Monitor, ScrollsAtTheBottomAndKeepsWhatScrolledOff) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r\n";
    const Monitor m = printed(text);
    // 30 lines and the empty one after the last break: 31 rows, the first 6 scrolled off.
    EXPECT_EQ(m.historyRows(), 6u);
    EXPECT_EQ(std::string(m.rowAt(0).begin(), m.rowAt(0).begin() + 6), "line 0");
    EXPECT_EQ(std::string(m.rowAt(6).begin(), m.rowAt(6).begin() + 6), "line 6");
    EXPECT_EQ(m.row(), kScreenRows - 1);
    // Writing the bottom-right cell scrolls too, and output goes on at the bottom row.
    const Monitor full = printed(std::string(24, '\n') + std::string(64, 'x') + "y");
    EXPECT_EQ(full.historyRows(), 1u);
    EXPECT_EQ(full.rowAt(full.rows() - 1)[0], 'y');
    // The history is bounded; what went past it is counted.
    const Monitor many = printed(std::string(Monitor::kHistoryRows + 100, '\n'));
    EXPECT_EQ(many.historyRows(), Monitor::kHistoryRows);
    EXPECT_EQ(many.dropped(), 100u - kScreenRows + 1);
}

TEST(Picture, ACellIsItsGlyphDotForDot) {
    for (const int scale : {1, 2, 3}) {
        const Monitor m = printed("\x1BY\x21\x22v");  // Ж at row 1, column 2
        const std::uint8_t code = m.rowAt(1)[2];
        ASSERT_EQ(code, 'v');
        const Picture picture(m, scale);
        EXPECT_EQ(picture.width(), (2 * Picture::kMargin + 384) * scale);
        EXPECT_EQ(picture.height(), (2 * Picture::kMargin + 250) * scale);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(picture.width()));
        const int left = (Picture::kMargin + 2 * kCellWidth) * scale, top = (Picture::kMargin + kCellHeight) * scale;
        for (int y = 0; y < kCellHeight * scale; ++y) {
            picture.row(top + y, 0, picture.width(), pixels.data());
            for (int x = 0; x < kCellWidth * scale; ++x) {
                const int line = y / scale;
                const bool dot = line >= 1 && line <= kGlyphHeight && glyph(code).dot(x / scale, line - 1);
                EXPECT_EQ(pixels[static_cast<std::size_t>(left + x)], dot ? 1 : 0) << scale << ": " << x << "," << y;
            }
        }
        // The frame runs round the screen, half-way into the margin.
        picture.row(Picture::kMargin / 2 * scale, 0, picture.width(), pixels.data());
        EXPECT_EQ(pixels[static_cast<std::size_t>(Picture::kMargin / 2 * scale)], 2);
        EXPECT_EQ(pixels[0], 0);
    }
}

TEST(ScreenBytes, EachLineOfTheWindowsTextFollowedByCrLf) {
    EXPECT_EQ(screenBytes(u"priwet\nmir\n"), "priwet\r\nmir\r\n");
    EXPECT_EQ(screenBytes(u"a\r\nb\rc\u2029d"), "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(screenBytes(u"\n"), "\r\n");
    EXPECT_EQ(screenBytes(u""), "");
    // Windows-1251 characters are their bytes; others, a surrogate pair included, one '?' each.
    EXPECT_EQ(screenBytes(u"\u2116\U0001F600\u65E5"), "\xB9??\r\n");
}

}  // namespace

// Where both windows put their preview, and at what scale they draw it.
TEST(Preview, BesideTheFormAtTheScaleThatFits) {
    using sumpleks::preview::Rect;
    const Rect form{100, 50, 354, 286}, screen{0, 0, 1920, 1080};
    int x = 0, y = 0;
    ASSERT_TRUE(sumpleks::preview::place(form, 800, 600, screen, x, y));
    EXPECT_EQ(x, 100 + 354 + 8);  // to its right
    EXPECT_EQ(y, 50);
    ASSERT_TRUE(sumpleks::preview::place({1200, 50, 354, 286}, 600, 400, screen, x, y));
    EXPECT_EQ(x, 1200);  // no room on the right: below
    EXPECT_EQ(y, 50 + 286 + 8);
    EXPECT_FALSE(sumpleks::preview::place({1200, 700, 354, 286}, 600, 400, screen, x, y));  // nowhere

    sumpleks::Monitor monitor;
    sumpleks::preview::printText(monitor, u"Привет\n");
    const int wide = sumpleks::Picture(monitor, 3).width();
    EXPECT_EQ(sumpleks::preview::scale(monitor, wide), 3);
    EXPECT_EQ(sumpleks::preview::scale(monitor, wide - 1), 2);
}
