// The program on Windows: the application's window, which carries the title
// "Сумплекс" on the taskbar, the main window it owns, and the message loop.
#include <windows.h>

#include "Unit1.h"

namespace {
constexpr wchar_t kApplicationClass[] = L"TApplication";

HWND mainWindow = nullptr;

// The application's window is never seen itself: it has no size, and stands
// for the program on the taskbar while the main window shows the caption.
LRESULT CALLBACK applicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:  // closing from the taskbar closes the main window
            if (mainWindow) PostMessageW(mainWindow, WM_CLOSE, 0, 0);
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && mainWindow && IsWindowVisible(mainWindow)) SetActiveWindow(mainWindow);
            return 0;
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

HWND createApplicationWindow(HINSTANCE instance, const wchar_t* title) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &applicationProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kApplicationClass;
    RegisterClassExW(&wc);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
    return CreateWindowExW(0, kApplicationClass, title, style, x, y, 0, 0, nullptr, nullptr, instance, nullptr);
}
}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    HWND application = createApplicationWindow(instance, L"Сумплекс");

    TForm1 Form1(application);
    mainWindow = Form1.Handle;
    ShowWindow(application, SW_SHOWNORMAL);
    Form1.show(SW_SHOWNORMAL);
    // Started minimised (a shortcut can ask for it): the application goes to the taskbar.
    if (show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE)
        ShowWindow(application, SW_MINIMIZE);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // F2 anywhere in the main window: the screen preview.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_F2 &&
            (msg.hwnd == Form1.Handle || IsChild(Form1.Handle, msg.hwnd))) {
            Form1.showScreen();
            continue;
        }
        // Tab, Shift+Tab and Enter on the button, as in a dialog.
        if (IsDialogMessageW(Form1.Handle, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DestroyWindow(application);
    return static_cast<int>(msg.wParam);
}
