// The main window on Windows: the text to recode on the left, the machine's
// text on the right, and the button between them. Its components, places,
// sizes, texts and fonts come from the form file the Qt window loads too
// (Unit1.ui, turned into a table at build time).
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "ScreenPreview.h"
#include "TMemo.h"
#include "decodesym.h"

class TForm1 {
public:
    // Creates the window and its components, owned by the application's window.
    explicit TForm1(HWND owner);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    void show(int how);

    // Recodes one Windows-1251 character; the window keeps no state for it.
    static sumpleks::Character decodesym(sumpleks::Character c) { return sumpleks::decodesym(c); }
    // Recodes every line of Memo1 into Memo2, one output line per displayed input line.
    void Button1Click();
    // "Экран РК" (F2 in either area, or Memo2's context menu): Memo2's text on the machine's screen.
    void showScreen();
    ScreenPreview* screenPreview() const { return preview_.get(); }
    // The command of the "Экран РК" menu item.
    static constexpr UINT kScreenCommand = 0x5E01;
    // "Сохранить для РК…" (Memo2's context menu): Memo2's text as a program tape,
    // for the machine chosen in the preview or another, named in the system's save dialog.
    void saveForMachine();
    static constexpr UINT kSaveCommand = 0x5E02;
    // Writes the program tape of Memo2's text to path, whole or not at all; the
    // message to show when it cannot (empty when written).
    std::wstring writeProgramTape(const std::wstring& path, sumpleks::Machine machine, bool recording = false);

    HWND Handle = nullptr;
    TMemo Memo1;
    TMemo Memo2;
    HWND Label1 = nullptr;
    HWND Label2 = nullptr;
    HWND Label3 = nullptr;
    HWND Button1 = nullptr;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createComponents();

    HWND owner_;
    HFONT font_ = nullptr;         // the window's font, for every component without its own
    std::vector<HFONT> ownFonts_;  // the fonts of those with their own (the heading)
    int textHeight_ = 13;          // of the window's font on this screen: the scale is textHeight_ / 13
    bool scaled_ = false;          // false on a screen of 96 pixels per inch
    HWND focus_ = nullptr;         // the component to give the focus back to
    WNDPROC buttonOriginal_ = nullptr;
    std::unique_ptr<ScreenPreview> preview_;  // a window of its own, made when first asked for
};
