// What the machine shows: its glyphs, the monitor's printing, and the picture
// drawn from them.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "screen/glyph_art.h"
#include "screen/screen.h"
#include "window/window.h"

using namespace sumpleks;

namespace {

// A character generator as the notes transcribe it from the machine's ROM,
// read here on its own: blocks of eight codes under their hex codes, '#' lit.
std::map<int, Glyph> readCharacterGenerator(const std::string& file) {
    // SUMPLEKS_GLYPH_DIR has to be a string literal supplied by the build. A file that does not
    // open is reported here without stopping, so the map comes back empty and the caller's count
    // of glyphs fails next.
    std::ifstream in(std::string(SUMPLEKS_GLYPH_DIR) + "/" + file);
    EXPECT_TRUE(in) << file;
    std::map<int, Glyph> glyphs;
    std::vector<int> codes;
    int y = 0;
    for (std::string line; std::getline(in, line);) {
        // A row of dots may itself begin with '#', so a comment is recognised by the space after
        // it. Glyphs are six dots wide, so the second character of a row is always '.' or '#'.
        if (line.empty() || (line[0] == '#' && line.size() > 1 && line[1] == ' ')) continue;
        // Anything not starting with a dot character is a heading: it names the codes of the rows
        // that follow and restarts the row count. std::stoi reads base 16 up to the first
        // character that is not a hex digit, so a code written "78h" gives 120.
        if (line[0] != '.' && line[0] != '#') {
            std::istringstream names(line);
            codes.clear();
            for (std::string name; names >> name;) codes.push_back(std::stoi(name, nullptr, 16));
            y = 0;
            continue;
        }
        // Each glyph takes six dots and one separating space, hence the step of 7: dot 3 of the
        // third glyph is at column 2 * 7 + 3 = 17. The leftmost dot is bit 5 and the rightmost bit
        // 0. A row that is too short makes at() throw, which fails the test instead of reading
        // past the line.
        for (std::size_t j = 0; j < codes.size(); ++j)
            for (int x = 0; x < kGlyphWidth; ++x)
                if (line.at(j * 7 + static_cast<std::size_t>(x)) == '#')
                    glyphs[codes[j]].rows[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(1 << (5 - x));
        // A glyph with no lit dot, such as the space, never gets an entry from the loop above.
        // Adding it here lets the caller count the codes in the file, not just the glyphs that
        // have dots.
        for (const int code : codes) glyphs.try_emplace(code);
        ++y;
    }
    return glyphs;
}

TEST(Glyphs, EveryMachineDrawsItsCharacterGeneratorDotForDot) {
    // Machines that share a character generator name the same file, so each is still checked
    // through its own glyph lookup.
    const std::pair<Machine, const char*> sets[] = {
        {Machine::Rk86, "rk86.txt"},
        {Machine::Partner, "rk86.txt"},
        {Machine::Mikrosha, "mikrosha.txt"},
        {Machine::Micro80, "micro80-ut88.txt"},
        {Machine::Ut88, "micro80-ut88.txt"},
        {Machine::Apogee, "apogee.txt"},
        {Machine::Specialist, "specialist.txt"},
    };
    for (const auto& [machine, file] : sets) {
        const std::map<int, Glyph> rom = readCharacterGenerator(file);
        // The count guards the loop below, where a missing code is taken to be blank: without it,
        // a file cut short could be mistaken for blank glyphs. 96 is 80h - 20h, the codes from the
        // space up.
        ASSERT_EQ(rom.size(), machine == Machine::Specialist ? 96u : 128u) << file;
        for (int code = 0; code < 0x80; ++code) {
            const auto it = rom.find(code);
            const Glyph expected = it == rom.end() ? Glyph{} : it->second;  // the Специалист draws nothing below 20h
            EXPECT_EQ(glyph(static_cast<std::uint8_t>(code), machine), expected)
                << machineInfo(machine).name << " " << std::hex << code;
            // Bit 7 picks the same glyph.
            EXPECT_EQ(glyph(static_cast<std::uint8_t>(code | 0x80), machine), expected);
        }
    }
    // The machines draw look-alikes alike: Latin A and Cyrillic А, Latin B and Cyrillic В.
    EXPECT_EQ(glyph('A'), glyph(0x61));
    // Here the pair is 42h and 77h. With no machine given, glyph() uses its default one, which is
    // also what the comparisons below measure the others against.
    EXPECT_EQ(glyph('B'), glyph(0x77));
    // The differences the family is known for.
    EXPECT_NE(glyph(0x7F, Machine::Mikrosha), glyph(0x7F));    // Ъ
    EXPECT_NE(glyph(0x24, Machine::Ut88), glyph(0x24));        // $
    EXPECT_NE(glyph(0x7F, Machine::Apogee), glyph(0x7F));      // a checkered block
    EXPECT_NE(glyph(0x24, Machine::Specialist), glyph(0x24));  // $
}

// A glyph drawn here, row by row, '#' lit.
Glyph drawn(std::initializer_list<const char*> rows) {
    // The rows are built up with |=, so this relies on a new Glyph being blank. Each string must
    // have at least six characters, and there may be no more strings than the glyph has rows.
    Glyph g;
    std::size_t y = 0;
    for (const char* row : rows) {
        for (int x = 0; x < kGlyphWidth; ++x)
            if (row[x] == '#') g.rows[y] |= static_cast<std::uint8_t>(1 << (5 - x));
        ++y;
    }
    return g;
}

TEST(Glyphs, SomeLettersAsTheMachinesDrawThem) {
    // The top row "...#.." has its dot at x = 3, so it becomes 1 << (5 - 3) = 4.
    const Glyph a = drawn({"...#..", "..#.#.", ".#...#", ".#...#", ".#####", ".#...#", ".#...#", "......"});
    EXPECT_EQ(glyph('A'), a);
    EXPECT_EQ(glyph(0x61), a);  // А
    EXPECT_EQ(glyph(0x76),
              drawn({".#...#", ".#.#.#", ".#.#.#", "..###.", ".#.#.#", ".#.#.#", ".#...#", "......"}));  // Ж
    EXPECT_EQ(glyph(0x7F, Machine::Mikrosha),
              drawn({"###...", "..#...", "..#...", "..###.", "..#..#", "..#..#", "..###.", "......"}));  // Ъ
    EXPECT_EQ(glyph(0x24, Machine::Specialist),
              drawn({"...#..", "..####", ".#.#..", "..###.", "...#.#", ".####.", "...#..", "......"}));  // $
    EXPECT_EQ(glyph(0x01, Machine::Specialist), Glyph{});  // nothing below 20h
}

// The reader of the glyph pictures (the build's, here at run time) on a block of its own.
TEST(Glyphs, ThePictureReaderTakesBlocksAndRefusesMistakes) {
    // One heading and eight rows make a block. This is the last block of the table, so a picture
    // holding it alone can still run to 7Fh.
    const std::string head = "78h    79h    7Ah    7Bh    7Ch    7Dh    7Eh    7Fh\n";
    // Only the outer glyphs have dots: 78h two in its top row, 7Fh the rightmost in every row.
    // That shows up a slip in either direction, across the glyphs or down the rows.
    std::string rows;
    for (int y = 0; y < kGlyphHeight; ++y)
        rows += std::string(y == 0 ? "#....# " : "...... ") + "...... ...... ...... ...... ...... ...... .....#\n";
    const std::array<Glyph, 128> glyphs = parseGlyphs((head + rows).c_str());
    EXPECT_EQ(glyphs[0x78], drawn({"#....#", "......", "......", "......", "......", "......", "......", "......"}));
    // The rightmost dot is bit 0, so each of the eight rows is 1.
    EXPECT_EQ(glyphs[0x7F].rows, (std::array<std::uint8_t, kGlyphHeight>{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(glyphs[0x20], Glyph{});  // before the first block: blank
    // parseGlyphs reports a mistake by throwing a string literal, caught as const char*. The text
    // returned for accepted input matches none of the messages, so a mistake that goes unnoticed
    // fails the comparison.
    const auto refused = [](const std::string& art) -> std::string {
        try {
            parseGlyphs(art.c_str());
        } catch (const char* what) {
            return what;
        }
        return "(taken)";
    };
    // The last character of rows is a newline, so the search starts one before it and finds the
    // end of the seventh row. What is left is a block one row short.
    EXPECT_EQ(refused(head + rows.substr(0, rows.rfind('\n', rows.size() - 2) + 1)), "the glyphs do not run to 7Fh");
    // This row has two glyphs where a block needs eight.
    EXPECT_EQ(refused(head + "#....# ......\n"), "a row of glyphs is not 8 x 6 dots");
    std::string stray = head + rows;
    // Offset 3 from the end of the heading falls inside the first glyph's top row, on a dot and
    // not on a separating space.
    stray[head.size() + 3] = 'x';
    EXPECT_EQ(refused(stray), "a glyph's dot is neither '#' nor '.'");
    // Both blocks have their full eight rows, so the row checks pass and what is refused is the
    // second heading, which goes back to 70h after 7Fh.
    EXPECT_EQ(refused(head + rows + "70h" + head.substr(3) + rows), "blocks out of order");
}

TEST(Glyphs, TheQuarterBlocksAreTheirQuarters) {
    // Each quarter is 3 dots by 4 rows; 01h top left, 02h top right, 04h bottom right, 10h bottom left.
    for (const int code : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}) {
        const Glyph& g = glyph(static_cast<std::uint8_t>(code));
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x) {
                // The codes are sums of quarter bits, so the one bit covering this dot decides
                // whether it is lit. Code 05h is 01h + 04h: the top left and bottom right
                // quarters, the character ▚ expected of screenCharacter below.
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
    // rowAt counts from the oldest row kept, history first, so the visible screen begins at index
    // historyRows().
    for (std::size_t r = withHistory ? 0 : m.historyRows(); r < m.rows(); ++r) {
        std::string row(m.rowAt(r).begin(), m.rowAt(r).end());
        // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row
        // is erased. Rows left empty at the bottom are then trimmed below: "AB|C||||" becomes
        // "AB|C|".
        row.erase(row.find_last_not_of(' ') + 1);
        text += row + "|";
    }
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "||") == 0) text.pop_back();
    return text;
}

Monitor printed(const std::string& bytes, Machine machine = Machine::Rk86) {
    Monitor m(machine);
    // The length is passed explicitly, so a 00h inside the bytes reaches the monitor and its
    // handling can be tested.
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
    // Literals are split after an escape such as "\x1F" because a following hex digit, here 'D',
    // would be read as part of it. ESC Y takes row and column each plus 20h: 22h 25h is row 2,
    // column 5, and printing Q moves on to column 6. In the cursor key case, left from home goes
    // to the bottom right cell, up to row 23, where A is printed; the cursor passes to row 24, and
    // down wraps to row 0 for B.
    const Case cases[] = {
        {"CR LF", "AB\r\nC", "AB|C|", 1, 1},
        {"LF keeps the column", "AB\nC", "AB|  C|", 1, 3},
        {"CR alone", "AB\rC", "CB|", 0, 1},
        {"wrap after column 63", line64 + "y", line64 + "|y|", 1, 1},
        {"bit 7 cleared", "\xC1\xE1", "Aa|", 0, 2},
        {"00h ends the text", std::string("A\0B", 3), "A|", 0, 1},
        {"1Fh clears, cursor home",
         "AB\r\nC\x1F"
         "D",
         "D|", 0, 1},
        {"0Ch home, nothing cleared",
         "AB\r\nC\x0C"
         "D",
         "DB|C|", 0, 1},
        {"cursor keys wrap and never scroll",
         "\x08\x19"
         "A\x1A"
         "B",
         "B|" + std::string(22, '|') + std::string(63, ' ') + "A|", 0, 1},
        {"right from the last column to the next row",
         std::string(63, 'x') + "\x18"
                                "B",
         std::string(63, 'x') + "|B|", 1, 1},
        {"ESC Y row column", "\x1BY\x22\x25Q", "||     Q|", 2, 6},
        {"ESC and another byte are swallowed",
         "\x1B"
         "AB",
         "B|", 0, 1},
        {"a beep moves nothing",
         "A\x07"
         "B",
         "AB|", 0, 2},
    };
    for (const Case& c : cases) {
        const Monitor m = printed(c.bytes);
        EXPECT_EQ(shown(m), c.screen) << c.what;
        EXPECT_EQ(m.row(), c.row) << c.what;
        EXPECT_EQ(m.column(), c.column) << c.what;
    }
    EXPECT_EQ(printed("A\x07\x07").beeps(), 2u);
}

TEST(Monitor, EachMachinePrintsAsItsMonitorDoes) {
    struct Case {
        Machine machine;
        const char* what;
        std::string bytes;
        std::string screen;  // as above
        int row, column;
    };
    // ESC Y with 60h asks for row 64. The Partner stops at its last row, 24; the РК-86 wraps round
    // its 25 rows, 64 - 2 * 25 = 14. In the Специалист's first case 1Fh, 07h and 1Bh vanish, AYB
    // is printed, and after CR the C replaces the A.
    const Case cases[] = {
        {Machine::Ut88, "LF starts a new line at column 0", "AB\nC", "AB|C|", 1, 1},
        {Machine::Ut88, "CR prints a blank cell", "A\rB", "A B|", 0, 3},
        {Machine::Ut88, "ESC Y", "\x1BY\x21\x22Q", "|  Q|", 1, 3},
        {Machine::Micro80, "no ESC Y and no beep: their glyphs", "\x1BY\x07", "\x1BY\x07|", 0, 3},
        {Machine::Micro80, "LF to column 0", "AB\nC", "AB|C|", 1, 1},
        {Machine::Partner, "ESC Y clamped to the screen", "\x1BY\x60\x21Q", std::string(24, '|') + " Q|", 24, 2},
        {Machine::Rk86, "(ESC Y past the screen wraps)", "\x1BY\x60\x21Q", std::string(14, '|') + " Q|", 14, 2},
        {Machine::Specialist, "controls below 20h ignored, CR and LF to column 0", "A\x1F\x07\x1BYB\rC\nD", "CYB|D|", 1,
         1},
        {Machine::Specialist, "bit 7 kept", "\xC1", "\xC1|", 0, 1},
        {Machine::Apogee, "bit 7 kept: an attribute's cell",
         "\xC1"
         "B",
         "\xC1"
         "B|",
         0, 2},
        {Machine::Ut88, "bit 7 kept: an inverted cell", "\xC1", "\xC1|", 0, 1},
        {Machine::Mikrosha, "bit 7 cleared", "\xC1", "A|", 0, 1},
    };
    for (const Case& c : cases) {
        const Monitor m = printed(c.bytes, c.machine);
        const std::string what = std::string(machineInfo(c.machine).name) + ": " + c.what;
        EXPECT_EQ(shown(m), c.screen) << what;
        EXPECT_EQ(m.row(), c.row) << what;
        EXPECT_EQ(m.column(), c.column) << what;
        // This holds for the cases with 07h too: the Микро-80 prints it as a glyph and the
        // Специалист ignores it.
        EXPECT_EQ(m.beeps(), 0u) << what;
    }
    // Each screen's height, and what happens at its bottom: scrolling, or the Микро-80's clearing.
    for (const MachineInfo& info : machines()) {
        // From row 0, rows - 1 line feeds reach the bottom and the last one goes past it. That
        // gives exactly one scroll, or one clearing.
        const Monitor m = printed(std::string(static_cast<std::size_t>(info.rows), '\n') + "Y", info.id);
        EXPECT_EQ(m.screenRows(), info.rows) << info.name;
        if (info.clearsAtBottom) {
            EXPECT_EQ(shown(m), "Y|") << info.name;
            // Clearing moves the entire screen into the history, blank rows included, and output
            // starts again at the top.
            EXPECT_EQ(m.historyRows(), static_cast<std::size_t>(info.rows)) << info.name;
        } else {
            EXPECT_EQ(m.historyRows(), 1u) << info.name;
            EXPECT_EQ(m.row(), info.rows - 1) << info.name;
        }
    }
    EXPECT_EQ(machineInfo(Machine::Micro80).rows, 32);
    EXPECT_EQ(machineInfo(Machine::Ut88).rows, 28);
    // What the screen shows as text, where the machines differ.
    EXPECT_EQ(screenCharacter(0x7F, Machine::Mikrosha), U'Ъ');
    EXPECT_EQ(screenCharacter('$', Machine::Ut88), U'$');
    EXPECT_EQ(screenCharacter('$', Machine::Specialist), U'$');
    // With bit 7 kept, the text follows what the cell shows: blank for the Апогей, a shaded block
    // for the Специалист. The default machine simply ignores the bit.
    EXPECT_EQ(screenCharacter(0xC1, Machine::Apogee), U' ');
    EXPECT_EQ(screenCharacter(0xC1, Machine::Specialist), U'░');
    EXPECT_EQ(screenCharacter(0x05, Machine::Specialist), U' ');
}

TEST(Monitor, ScrollsAtTheBottomAndKeepsWhatScrolledOff) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r\n";
    const Monitor m = printed(text);
    // 30 lines and the empty one after the last break: 31 rows, the first 6 scrolled off.
    EXPECT_EQ(m.historyRows(), 6u);
    EXPECT_EQ(std::string(m.rowAt(0).begin(), m.rowAt(0).begin() + 6), "line 0");
    EXPECT_EQ(std::string(m.rowAt(6).begin(), m.rowAt(6).begin() + 6), "line 6");
    EXPECT_EQ(m.row(), machineInfo(Machine::Rk86).rows - 1);
    // Writing the bottom-right cell scrolls too, and output goes on at the bottom row.
    const Monitor full = printed(std::string(24, '\n') + std::string(64, 'x') + "y");
    // 24 line feeds reach the bottom row without scrolling; the 64th x fills it and causes the
    // single scroll.
    EXPECT_EQ(full.historyRows(), 1u);
    EXPECT_EQ(full.rowAt(full.rows() - 1)[0], 'y');
    // The history is bounded; what went past it is counted.
    const Monitor many = printed(std::string(Monitor::kHistoryRows + 100, '\n'));
    EXPECT_EQ(many.historyRows(), Monitor::kHistoryRows);
    // The first rows - 1 line feeds only move the cursor down and scroll nothing. With 25 rows, 24
    // of the extra 100 are spent that way and 76 rows are dropped.
    EXPECT_EQ(many.dropped(), 100u - machineInfo(Machine::Rk86).rows + 1);
}

TEST(Picture, ACellIsItsGlyphDotForDot) {
    for (const int scale : {1, 2, 3}) {
        const Monitor m = printed("\x1BY\x21\x22v");  // Ж at row 1, column 2
        const std::uint8_t code = m.rowAt(1)[2];
        ASSERT_EQ(code, 'v');
        const Picture picture(m, scale);
        // 384 is 64 columns of 6 dots and 250 is 25 rows of 10. The margin is scaled along with
        // the screen.
        EXPECT_EQ(picture.width(), (2 * Picture::kMargin + 384) * scale);
        EXPECT_EQ(picture.height(), (2 * Picture::kMargin + 250) * scale);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(picture.width()));
        // Pixel position of the cell at row 1, column 2, inside the margin.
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
        // Pixel values are palette numbers: 0 background, 1 lit dot, 2 frame. Outside the frame
        // there is only background.
        EXPECT_EQ(pixels[static_cast<std::size_t>(Picture::kMargin / 2 * scale)], 2);
        EXPECT_EQ(pixels[0], 0);
    }
}

// Every machine's picture draws its own glyphs, its screen's height, and what it
// does with bit 7 (a cell drawn blank, inverted or checkered, or the glyph).
TEST(Picture, EachMachineDrawsItsOwnGlyphsAndBit7) {
    // Starting at 20h keeps control codes out, so each byte fills one cell and its index gives its
    // place. The last byte, index 96, lands at row 1, column 32.
    std::string codes;
    for (int c = 0x20; c < 0x80; ++c) codes += static_cast<char>(c);
    codes += "\xC1";  // bit 7 and "A"
    for (const MachineInfo& info : machines()) {
        const Monitor m = printed(codes, info.id);
        const Picture picture(m, 1);
        EXPECT_EQ(picture.height(), 2 * Picture::kMargin + info.rows * kCellHeight) << info.name;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(picture.width()));
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const int row = static_cast<int>(i) / kScreenColumns, column = static_cast<int>(i) % kScreenColumns;
            const auto code = static_cast<std::uint8_t>(codes[i]);
            for (int y = 0; y < kGlyphHeight; ++y) {
                // The extra 1 skips the blank line at the top of the cell.
                picture.row(Picture::kMargin + row * kCellHeight + 1 + y, 0, picture.width(), pixels.data());
                for (int x = 0; x < kGlyphWidth; ++x) {
                    // This starts from the plain glyph, which remains the expectation for a
                    // machine whose highBit is none of the three kinds below. The checkered cell
                    // has its dots where x + y is even: 0, 2 and 4 in the top row.
                    bool dot = glyph(code, info.id).dot(x, y);
                    if (code >= 0x80 && info.highBit == HighBit::Attribute) dot = false;
                    if (code >= 0x80 && info.highBit == HighBit::Inverted) dot = !dot;
                    if (code >= 0x80 && info.highBit == HighBit::Garbage) dot = (x + y) % 2 == 0;
                    // ASSERT ends the test at the first wrong dot, where EXPECT could print
                    // thousands of messages for one shifted glyph.
                    ASSERT_EQ(pixels[static_cast<std::size_t>(Picture::kMargin + column * kCellWidth + x)], dot ? 1 : 0)
                        << info.name << " " << std::hex << int{code} << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(ScreenBytes, EachLineOfTheWindowsTextFollowedByCrLf) {
    // A final line break ends its line without starting another, and a last line lacking one, as
    // in the next case, still gets its break.
    EXPECT_EQ(screenBytes(u"priwet\nmir\n"), "priwet\r\nmir\r\n");
    EXPECT_EQ(screenBytes(u"priwet\r\nmir", Machine::Ut88), "priwet\nmir\n");  // LF alone where CR is no line break
    // CR LF counts as one break, while a lone CR and the paragraph separator U+2029 each count as
    // one of their own.
    EXPECT_EQ(screenBytes(u"a\r\nb\rc\u2029d"), "a\r\nb\r\nc\r\nd\r\n");
    // One empty line still yields its break; empty text has no lines and yields nothing.
    EXPECT_EQ(screenBytes(u"\n"), "\r\n");
    EXPECT_EQ(screenBytes(u""), "");
    // Windows-1251 characters are their bytes; others, a surrogate pair included, one '?' each.
    EXPECT_EQ(screenBytes(u"\u2116\U0001F600\u65E5"), "\xB9??\r\n");
}

}  // namespace

// Where both windows put their preview, and at what scale they draw it.
TEST(Preview, BesideTheFormAtTheScaleThatFits) {
    using sumpleks::preview::Rect;
    // The fields are left, top, width and height.
    const Rect form{100, 50, 354, 286}, screen{0, 0, 1920, 1080};
    int x = 0, y = 0;
    ASSERT_TRUE(sumpleks::preview::place(form, 800, 600, screen, x, y));
    EXPECT_EQ(x, 100 + 354 + 8);  // to its right
    EXPECT_EQ(y, 50);
    // To the right it would need 1200 + 354 + 8 + 600 = 2162 of the screen's 1920. Below, 344 +
    // 400 = 744 fits in 1080.
    ASSERT_TRUE(sumpleks::preview::place({1200, 50, 354, 286}, 600, 400, screen, x, y));
    EXPECT_EQ(x, 1200);  // no room on the right: below
    EXPECT_EQ(y, 50 + 286 + 8);
    // Below would now end at 994 + 400 = 1394. There is room to the left and above, but neither
    // place is used.
    EXPECT_FALSE(sumpleks::preview::place({1200, 700, 354, 286}, 600, 400, screen, x, y));  // nowhere

    sumpleks::Monitor monitor;
    sumpleks::preview::printText(monitor, u"Привет\n");
    const int wide = sumpleks::Picture(monitor, 3).width();
    // The second argument is the width available. A picture that fits it exactly is accepted, and
    // one pixel less drops to the next smaller scale.
    EXPECT_EQ(sumpleks::preview::scale(monitor, wide), 3);
    EXPECT_EQ(sumpleks::preview::scale(monitor, wide - 1), 2);
}
