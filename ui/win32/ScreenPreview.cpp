/*
 * Prints a text into an emulated machine screen and shows the resulting picture in a scrollable
 * native window. The text goes into a fresh Monitor, and layout, scrolling and painting each build
 * a Picture from that Monitor at the current scale. A new text, a new machine or a resize runs the
 * layout first, since it sets the scale that the scroll limits and the painting depend on. The
 * scroll offset is kept in picture pixels and changes only in scrollTo, which clamps it. The
 * window handle doubles as the open flag: it is set while the window is being created and cleared
 * by its last message.
 */
#include "ScreenPreview.h"

#include <algorithm>
#include <vector>

namespace {
constexpr wchar_t kClass[] = L"TScreenPreview";

// An 8-bit picture in the core's palette, for SetDIBitsToDevice.
struct PaletteBitmap {
    // The colour table must follow the header directly, because the struct is passed to GDI as a
    // BITMAPINFO.
    BITMAPINFOHEADER header;
    RGBQUAD colours[sumpleks::kPicturePalette.size()];
};
}  // namespace

ScreenPreview::ScreenPreview(HWND owner) : owner_(owner), monitor_(std::make_unique<sumpleks::Monitor>()) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The class is registered once per process; a later preview finds it and skips this. The
    // lookup writes into wc, so the size is set again before registering.
    if (!GetClassInfoExW(instance, kClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &windowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kClass;
        RegisterClassExW(&wc);
    }
    // Sized for the 25 rows at two pixels a dot.
    const sumpleks::Picture picture(*monitor_, 2);
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_VSCROLL;
    // The scroll bar's width is added by hand because AdjustWindowRectEx does not account for
    // WS_VSCROLL.
    RECT r{0, 0, picture.width() + GetSystemMetrics(SM_CXVSCROLL), picture.height()};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    // The last argument hands this object to windowProc, which needs it before the call returns.
    handle_ = CreateWindowExW(0, kClass, wide(sumpleks::preview::kTitle).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              r.right - r.left, r.bottom - r.top, owner, nullptr, instance, this);
}

ScreenPreview::~ScreenPreview() {
    // A window already closed, by the user or along with its owner, has cleared handle_, so it is
    // not destroyed twice.
    if (handle_) DestroyWindow(handle_);
}

void ScreenPreview::showText(const std::wstring& text) {
    // setMachine passes text_ itself here; assigning a string to itself leaves it unchanged.
    text_ = text;
    monitor_ = std::make_unique<sumpleks::Monitor>(machine_);
    // wchar_t is 16 bits wide on Windows, so the same UTF-16 units can be viewed as char16_t
    // without a copy.
    sumpleks::preview::printText(
        *monitor_, std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()), machine_);
    layOut();
    // The huge value is clamped by scrollTo to the lowest position.
    scrollTo(1 << 30);  // the screen itself, at the bottom, is what the machine shows now
    InvalidateRect(handle_, nullptr, FALSE);
}

void ScreenPreview::setMachine(sumpleks::Machine machine) {
    machine_ = machine;
    showText(text_);
    // A taller screen (ЮТ-88, Микро-80) gets the room to be seen whole.
    const sumpleks::Monitor blank(machine);
    const int needed = sumpleks::Picture(blank, 2).height();
    RECT client{}, outer{};
    GetClientRect(handle_, &client);
    GetWindowRect(handle_, &outer);
    // The window only grows, and by the missing client height alone: with 500 needed and 400
    // there, the outer height gains 100 and the frame stays as it was.
    if (client.bottom < needed)
        SetWindowPos(handle_, nullptr, 0, 0, outer.right - outer.left,
                     outer.bottom - outer.top + needed - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The machines by their Russian names, the one shown checked.
void ScreenPreview::machineMenu(LPARAM at) {
    HMENU menu = CreatePopupMenu();
    for (const sumpleks::MachineInfo& m : sumpleks::machines()) {
        const std::wstring name = widen(m.russian);
        // Command ids are the machine's value plus one, because TrackPopupMenu returns 0 when
        // nothing is chosen.
        AppendMenuW(menu, MF_STRING | MFT_RADIOCHECK | (m.id == machine_ ? MF_CHECKED : MF_UNCHECKED),
                    1 + static_cast<UINT>(m.id), name.c_str());
    }
    // The halves are read as signed: on a monitor left of or above the primary one, screen
    // coordinates are negative.
    POINT p{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (at == -1) {  // from the keyboard: at the window's top left
        p = {4, 4};
        ClientToScreen(handle_, &p);
    }
    // Without this the menu may stay open when the user clicks outside it.
    SetForegroundWindow(handle_);
    const UINT chosen =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y, 0, handle_, nullptr));
    DestroyMenu(menu);
    if (chosen > 0) setMachine(static_cast<sumpleks::Machine>(chosen - 1));
}

void ScreenPreview::show() {
    if (!placed_) {
        // Beside the main window: to its right where the screen has room, else below it.
        placed_ = true;
        // Done on the first show only, so a window the user has moved stays where it was put.
        RECT form{}, own{};
        GetWindowRect(owner_, &form);
        GetWindowRect(handle_, &own);
        const int w = own.right - own.left, h = own.bottom - own.top;
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(owner_, MONITOR_DEFAULTTONEAREST), &info);
        const RECT free = info.rcWork;
        int x = 0, y = 0;
        // When place returns false, the window keeps the position the system gave it.
        if (sumpleks::preview::place({form.left, form.top, form.right - form.left, form.bottom - form.top}, w, h,
                                     {free.left, free.top, free.right - free.left, free.bottom - free.top}, x, y))
            SetWindowPos(handle_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(handle_, SW_SHOWNORMAL);
    SetForegroundWindow(handle_);
}

LRESULT CALLBACK ScreenPreview::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<ScreenPreview*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set here, not only after CreateWindowExW returns, because the messages sent during
        // creation already use handle_.
        created->handle_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* preview = reinterpret_cast<ScreenPreview*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when no object is attached
    // yet.
    if (!preview) return DefWindowProcW(hwnd, message, wParam, lParam);
    return preview->handle(message, wParam, lParam);
}

LRESULT ScreenPreview::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: paint(); return 0;
        case WM_ERASEBKGND: return 1;  // the picture covers it, the rest is painted black with it
        case WM_SIZE:
            layOut();
            InvalidateRect(handle_, nullptr, FALSE);
            return 0;
        case WM_VSCROLL: {
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_ALL;
            GetScrollInfo(handle_, SB_VERT, &si);
            // One line is one row of characters at the current scale.
            const int line = sumpleks::kCellHeight * scale_;
            int y = top_;
            switch (LOWORD(wParam)) {
                case SB_LINEUP: y -= line; break;
                case SB_LINEDOWN: y += line; break;
                case SB_PAGEUP: y -= static_cast<int>(si.nPage); break;
                case SB_PAGEDOWN: y += static_cast<int>(si.nPage); break;
                case SB_THUMBTRACK:
                // nTrackPos holds the full 32-bit position; the one packed into wParam has only 16
                // bits.
                case SB_THUMBPOSITION: y = si.nTrackPos; break;
                case SB_TOP: y = 0; break;
                case SB_BOTTOM: y = 1 << 30; break;
                default: break;
            }
            scrollTo(y);
            return 0;
        }
        case WM_CONTEXTMENU: machineMenu(lParam); return 0;
        case WM_MOUSEWHEEL:
            // Turning the wheel away from the user gives a positive delta and moves up: one notch
            // of 120 is three character rows.
            scrollTo(top_ - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3 * sumpleks::kCellHeight * scale_);
            return 0;
        case WM_KEYDOWN:
        case WM_CHAR:
            if (wParam == VK_ESCAPE) return 0;
            break;
        case WM_KEYUP:
            // Esc closes, once the key is up: none of its messages is left to reach
            // the main window (whose menus and edit controls would take it).
            if (wParam == VK_ESCAPE) {
                DestroyWindow(handle_);
                return 0;
            }
            break;
        case WM_DESTROY:  // the main window takes the focus back
            if (GetForegroundWindow() == handle_ && owner_) SetForegroundWindow(owner_);
            break;
        case WM_NCDESTROY: {  // closed: the main window makes a new one when asked again
            // The handle is copied first, since the default procedure still needs it after the
            // member is cleared.
            const HWND h = handle_;
            handle_ = nullptr;
            return DefWindowProcW(h, message, wParam, lParam);
        }
        default: break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

bool ScreenPreview::visible() const { return handle_ && IsWindowVisible(handle_); }

void ScreenPreview::layOut() {
    RECT client{};
    GetClientRect(handle_, &client);
    // Three pixels a dot when the whole width fits so, two otherwise.
    scale_ = sumpleks::preview::scale(*monitor_, client.right);
    const sumpleks::Picture picture(*monitor_, scale_);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    // SIF_DISABLENOSCROLL greys the bar instead of hiding it, so the client width, and the scale
    // chosen from it, do not change with the picture's height.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // The range is inclusive, so the last pixel row is the height less one.
    si.nMax = picture.height() - 1;
    si.nPage = static_cast<UINT>(std::max<LONG>(client.bottom, 1));
    SetScrollInfo(handle_, SB_VERT, &si, TRUE);
    // The old offset may lie past the end at the new size or scale; this clamps it again.
    scrollTo(top_);
}

void ScreenPreview::scrollTo(int y) {
    RECT client{};
    GetClientRect(handle_, &client);
    const sumpleks::Picture picture(*monitor_, scale_);
    // A picture shorter than the window gives an upper limit of 0: 500 rows in a client height of
    // 600 stay at the top.
    top_ = std::clamp(y, 0, std::max(0, picture.height() - static_cast<int>(client.bottom)));
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS;
    si.nPos = top_;
    SetScrollInfo(handle_, SB_VERT, &si, TRUE);
    InvalidateRect(handle_, nullptr, FALSE);
}

void ScreenPreview::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle_, &ps);
    RECT client{};
    GetClientRect(handle_, &client);
    const sumpleks::Picture picture(*monitor_, scale_);
    // The picture at the top left; black where it does not reach.
    const int width = std::min<int>(picture.width(), client.right);
    // Only the rows from top_ down that fit in the window are drawn.
    const int height = std::max(0, std::min<int>(picture.height() - top_, client.bottom));
    if (width > 0 && height > 0) {
        // Rows of a DIB start on four-byte boundaries, so the width is rounded up: 385 becomes
        // 388.
        const int stride = (picture.width() + 3) & ~3;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            picture.row(top_ + y, 0, picture.width(), pixels.data() + static_cast<std::size_t>(y) * stride);
        PaletteBitmap bitmap{};
        bitmap.header.biSize = sizeof bitmap.header;
        // The padding counts as part of the bitmap's width; only the visible columns are copied to
        // the screen.
        bitmap.header.biWidth = stride;
        // A negative height makes the first row in memory the top one, the order in which the loop
        // fills them.
        bitmap.header.biHeight = -height;  // top-down
        bitmap.header.biPlanes = 1;
        bitmap.header.biBitCount = 8;
        bitmap.header.biCompression = BI_RGB;
        bitmap.header.biClrUsed = static_cast<DWORD>(sumpleks::kPicturePalette.size());
        for (std::size_t i = 0; i < sumpleks::kPicturePalette.size(); ++i) {
            const std::uint32_t c = sumpleks::kPicturePalette[i];
            // RGBQUAD stores blue first, which is the low byte of the palette value: 0x112233
            // gives blue 0x33, green 0x22, red 0x11.
            bitmap.colours[i] = {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>(c >> 8 & 0xFF),
                                 static_cast<BYTE>(c >> 16 & 0xFF), 0};
        }
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                          static_cast<UINT>(height), pixels.data(), reinterpret_cast<const BITMAPINFO*>(&bitmap),
                          DIB_RGB_COLORS);
    }
    // Black beyond the picture.
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // WM_ERASEBKGND erases nothing, so what the picture leaves bare must be filled here or old
    // pixels would remain.
    if (client.right > width) {
        const RECT right{width, 0, client.right, client.bottom};
        FillRect(dc, &right, black);
    }
    if (client.bottom > height) {
        // This strip stops at the picture's width; the right one already covers the corner.
        const RECT below{0, height, width, client.bottom};
        FillRect(dc, &below, black);
    }
    EndPaint(handle_, &ps);
}
