// The input area's lines, read in pieces through a hidden control, are exactly
// the lines the area itself displays: those EM_LINEINDEX gives one by one, on
// texts that wrap in every way a text can, most of them longer than a piece.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Unit1.h"
#include "russian_text.h"

namespace {
// The displayed lines as the area reports them itself, each less its CR LF;
// the empty line after a final line break is not one.
std::vector<std::wstring> displayedLines(HWND edit, const std::wstring& all) {
    const int n = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    std::vector<std::size_t> starts;
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<std::size_t>(SendMessageW(edit, EM_LINEINDEX, i, 0));
        if (s >= all.size()) break;
        starts.push_back(s);
    }
    std::vector<std::wstring> lines;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::wstring line = all.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : all.size()) - starts[i]);
        if (line.size() >= 2 && line.ends_with(L"\r\n")) line.resize(line.size() - 2);
        lines.push_back(line);
    }
    return lines;
}

std::wstring repeated(const std::wstring& s, std::size_t times) {
    std::wstring out;
    for (std::size_t i = 0; i < times; ++i) out += s;
    return out;
}

std::wstring prose(std::size_t size, std::u16string_view newline) {
    const std::u16string text = russianText(size, newline);
    return {text.begin(), text.end()};
}
}  // namespace

TEST(MemoLines, PiecesGiveTheLinesTheAreaDisplays) {
    TForm1 form(nullptr);
    form.show(SW_SHOWNORMAL);
    const std::wstring word = L"перекодировать ";
    const struct {
        const char* what;
        std::wstring text;
    } cases[] = {
        {"empty", L""},
        {"one line break", L"\r\n"},
        {"prose in paragraphs", prose(40000, u"\r\n")},
        {"prose in one paragraph", prose(6000, u" ")},
        {"words longer than the width", repeated(L"слово " + std::wstring(300, L'Щ') + L" и " + std::wstring(45, L'ю') +
                                                     L"\r\n" + std::wstring(200, L'ж') + L" в " + word + L"\r\n",
                                                 60)},
        {"runs of spaces longer than the width", repeated(L"текст" + std::wstring(400, L' ') + L"буква\r\n", 60)},
        {"tabs", repeated(L"метка:\tMVI\tA,\t\t\t20h\t; " + word + L"\t\t\t\t\t\t\t\t\t\t\t\t\r\n", 500)},
        {"mixed line ends",
         repeated(word + L"\r\n" + word + L"\n" + word + L"\r" + word + L"\r\r\n\r\n\r\n" + repeated(word, 9) + L"\n\n",
                  500)},
        {"ends without a line break", prose(20000, u"\r\n") + repeated(word, 40)},
        {"a paragraph longer than a piece", prose(3000, u"\r\n") + prose(20000, u" ") + L"\r\n" + prose(3000, u"\r\n")},
        {"zero-width characters", repeated(word + std::wstring(300, L'\u200B') + L"\r\n", 100)},
    };
    for (const auto& c : cases) {
        form.Memo1.setText(c.text);
        const std::vector<std::wstring> shown = displayedLines(form.Memo1.handle(), c.text);
        EXPECT_EQ(static_cast<int>(shown.size()), form.Memo1.lineCount()) << c.what;
        for (const auto source : {TMemo::LineSource::Area, TMemo::LineSource::Layout}) {
            std::vector<std::wstring> read;
            form.Memo1.forEachLine([&read](std::wstring_view line) { read.emplace_back(line); }, source);
            EXPECT_EQ(read.size(), shown.size()) << c.what;
            EXPECT_TRUE(read == shown) << c.what;
        }
    }
}
