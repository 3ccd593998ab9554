// How long the button takes in the Windows window (under Wine here): a fresh
// window, Russian text put into the input area, one press, timed from the click
// to the output being set; the best and the median of several windows (one
// for 4 MiB, which takes Wine most of a minute to fill in).
//
//   window_bench_win32.exe            (prints one line per text size)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Unit1.h"
#include "russian_text.h"

namespace {
double pressMilliseconds(const std::wstring& text, int& lines) {
    TForm1 form(nullptr);
    form.show(SW_SHOWNORMAL);
    form.Memo1.setText(text);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    SendMessageW(form.Button1, BM_CLICK, 0, 0);
    QueryPerformanceCounter(&end);
    lines = form.Memo1.lineCount();
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}
}  // namespace

int wmain() {
    struct Case {
        std::size_t size;
        int runs;
    };
    for (const Case c : {Case{64 << 10, 7}, Case{1 << 20, 3}, Case{4 << 20, 1}}) {
        const std::u16string text = russianText(c.size, u"\r\n");
        const std::wstring wide(text.begin(), text.end());
        std::vector<double> times;
        int lines = 0;
        for (int r = 0; r < c.runs; ++r) times.push_back(pressMilliseconds(wide, lines));
        std::sort(times.begin(), times.end());
        std::printf("press on %4zu KiB of Russian text: best %8.1f ms, median %8.1f ms (%d displayed input lines)\n",
                    c.size >> 10, times.front(), times[times.size() / 2], lines);
    }
    return 0;
}
