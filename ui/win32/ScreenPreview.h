// "Экран РК" on Windows: a window of its own (owned by the main one, beside
// it) that shows a text as the Радио-86РК will put it on its screen, in the
// machine's own dots, drawn from the core's picture: the 25 rows of the screen
// framed, the rows that scrolled off above them, 2 x 2 pixels a dot or 3 x 3
// when the window is wide enough. Esc closes it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "screen.h"

class ScreenPreview {
public:
    explicit ScreenPreview(HWND owner);
    ~ScreenPreview();
    ScreenPreview(const ScreenPreview&) = delete;
    ScreenPreview& operator=(const ScreenPreview&) = delete;

    // Shows the window's recoded text (lines separated by CR LF) on the screen.
    void showText(const std::wstring& text);
    void show();
    bool visible() const;
    // False once the window has been closed.
    bool open() const { return handle_ != nullptr; }
    HWND handle() const { return handle_; }
    int scale() const { return scale_; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layOut();
    void scrollTo(int y);
    void paint();

    HWND handle_ = nullptr;
    HWND owner_;
    std::unique_ptr<sumpleks::Monitor> monitor_;
    int scale_ = 2;
    int top_ = 0;  // the picture's pixel row at the window's top
    bool placed_ = false;
};
