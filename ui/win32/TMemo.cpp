#include "TMemo.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {
// The edit control's own window procedure, the same for every edit control.
// (Kept here rather than in a window property: Wine asks its server for those,
// once for every message.)
WNDPROC editProc = nullptr;

struct MenuItem {
    std::wstring text;
    UINT command;
};
// The extra context-menu items of each area that has them.
std::map<HWND, std::vector<MenuItem>>& extraItems() {
    static std::map<HWND, std::vector<MenuItem>> items;
    return items;
}

// The area's context menu: the edit commands, then its extra items.
void contextMenu(HWND hwnd, LPARAM at, const std::vector<MenuItem>& extra) {
    enum : UINT { Undo = 1, Cut, Copy, Paste, Delete, SelectAll };
    DWORD from = 0, to = 0;
    SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    const bool selected = from != to;
    const UINT length = static_cast<UINT>(GetWindowTextLengthW(hwnd));
    HMENU menu = CreatePopupMenu();
    const auto add = [menu](UINT id, const wchar_t* text, bool enabled) {
        AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, text);
    };
    add(Undo, L"Отменить", SendMessageW(hwnd, EM_CANUNDO, 0, 0) != 0);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(Cut, L"Вырезать", selected);
    add(Copy, L"Копировать", selected);
    add(Paste, L"Вставить", IsClipboardFormatAvailable(CF_UNICODETEXT) != 0);
    add(Delete, L"Удалить", selected);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(SelectAll, L"Выделить всё", length > 0 && !(from == 0 && to == length));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (const MenuItem& item : extra) add(item.command, item.text.c_str(), true);
    POINT p{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (at == -1) {  // from the keyboard: at the area's top left
        p = {4, 4};
        ClientToScreen(hwnd, &p);
    }
    // A popup menu closes at once unless its window is the foreground one.
    SetForegroundWindow(GetAncestor(hwnd, GA_ROOT));
    SetFocus(hwnd);
    const UINT chosen =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd, nullptr));
    DestroyMenu(menu);
    switch (chosen) {
        case Undo: SendMessageW(hwnd, WM_UNDO, 0, 0); break;
        case Cut: SendMessageW(hwnd, WM_CUT, 0, 0); break;
        case Copy: SendMessageW(hwnd, WM_COPY, 0, 0); break;
        case Paste: SendMessageW(hwnd, WM_PASTE, 0, 0); break;
        case Delete: SendMessageW(hwnd, WM_CLEAR, 0, 0); break;
        case SelectAll: SendMessageW(hwnd, EM_SETSEL, 0, -1); break;
        case 0: break;
        default: PostMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(chosen, 0), 0); break;
    }
}
}  // namespace

void TMemo::addExtraMenuItem(const std::wstring& text, UINT command) {
    extraItems()[handle_].push_back({text, command});
}

TMemo::TMemo(HWND parent, int id, const RECT& rect, HFONT font) {
    // Word wrap (no ES_AUTOHSCROLL), Enter for a new line, no scroll bars; the
    // view follows the caret down, or typing stops at the bottom edge.
    const DWORD style = WS_CHILD | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_LEFT;
    const auto make = [&](DWORD more, int childId) {
        HWND h =
            CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style | more, rect.left, rect.top, rect.right - rect.left,
                            rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(childId)),
                            GetModuleHandleW(nullptr), nullptr);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Without this the control silently cuts text at 30,000 characters.
        SendMessageW(h, EM_LIMITTEXT, 0, 0);
        return h;
    };
    handle_ = make(WS_VISIBLE | WS_TABSTOP, id);
    // Never shown and without an id: its notifications mean nothing to the parent.
    layout_ = make(0, 0);
    const auto original =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&keys)));
    if (!editProc) editProc = original;
}

LRESULT CALLBACK TMemo::keys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC original = editProc;
    switch (message) {
        case WM_GETDLGCODE: {
            // A multi-line edit control wants every key; Tab is left to the window
            // to move the focus with.
            LRESULT code = CallWindowProcW(original, hwnd, message, wParam, lParam);
            const auto* msg = reinterpret_cast<const MSG*>(lParam);
            if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) code &= ~(DLGC_WANTTAB | DLGC_WANTMESSAGE);
            return code;
        }
        case WM_KEYDOWN:
            // Esc does nothing. A multi-line edit control in a window that takes
            // dialog keys would close that window on it, and lose the text.
            if (wParam == VK_ESCAPE) return 0;
            if (wParam == 'A' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
                SendMessageW(hwnd, EM_SETSEL, 0, -1);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == 0x01 || wParam == VK_ESCAPE) return 0;  // Ctrl+A, Esc: nothing to type
            break;
        case WM_CONTEXTMENU: {
            const auto found = extraItems().find(hwnd);
            if (found == extraItems().end()) break;
            contextMenu(hwnd, lParam, found->second);
            return 0;
        }
        case WM_NCDESTROY: extraItems().erase(hwnd); break;
        default: break;
    }
    return CallWindowProcW(original, hwnd, message, wParam, lParam);
}

int TMemo::lineCount() const {
    const int n = static_cast<int>(SendMessageW(handle_, EM_GETLINECOUNT, 0, 0));
    if (n <= 0) return 0;
    // The line after a final line break (or of an empty area) is empty and not counted.
    const LRESULT lastStart = SendMessageW(handle_, EM_LINEINDEX, static_cast<WPARAM>(n - 1), 0);
    if (lastStart >= 0 && SendMessageW(handle_, EM_LINELENGTH, static_cast<WPARAM>(lastStart), 0) == 0) return n - 1;
    return n;
}

namespace {
// Whether a hard line break, CR LF but not the CR CR LF of a soft one, ends just before i.
bool paragraphEndsAt(std::wstring_view all, std::size_t i) {
    return i >= 2 && all[i - 1] == L'\n' && all[i - 2] == L'\r' && (i < 3 || all[i - 3] != L'\r');
}

// Where the piece of text that starts at p ends: after the last hard line
// break before p + kPiece, or after the paragraph at p where that is longer.
std::size_t pieceEnd(std::wstring_view all, std::size_t p) {
    constexpr std::size_t kPiece = 16 * 1024;
    std::size_t end = std::min(all.size(), p + kPiece);
    if (end == all.size()) return end;
    for (std::size_t cut = end; cut > p; --cut)
        if (paragraphEndsAt(all, cut)) return cut;
    while (end < all.size() && !paragraphEndsAt(all, end)) ++end;
    return end;
}

// Adds where the edit control's lines start, from line `from` on, each plus
// `at`; the empty line after a final line break, at the end of the control's
// `size` characters, is not one.
void addLineStarts(HWND edit, int from, std::size_t at, std::size_t size, std::vector<std::size_t>& starts) {
    const int n = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    for (int i = from; i < n; ++i) {
        const LRESULT s = SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
        if (s < 0 || static_cast<std::size_t>(s) >= size) break;
        starts.push_back(at + static_cast<std::size_t>(s));
    }
}

double seconds() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}
}  // namespace

// Wine's edit control walks its list of lines from the first to find each:
// reading them all from the area is quadratic there, minutes on a few
// megabytes (Windows' own control is meant to find a line at once; the timing
// below decides either way). The other way is to lay the text out
// again, in pieces, in a hidden control of the same width, font, margins and
// style, which costs about the same for each line however long the text.
// Word wrap never crosses a hard line break, and where a paragraph's lines
// break may depend on all of it (Wine's control guesses each break from the
// width of the rest of the paragraph) but on nothing outside it, so a piece is
// whole paragraphs. Both ways give the same lines; the cheaper is taken: the
// area's own, unless reading them would take long and the first piece, laid
// out and timed, shows that laying out the rest costs less.
std::vector<std::size_t> TMemo::lineStarts(std::wstring_view all, LineSource source) const {
    std::vector<std::size_t> starts;
    std::size_t p = 0;
    if (source == LineSource::Cheapest) {
        const int n = static_cast<int>(SendMessageW(handle_, EM_GETLINECOUNT, 0, 0));
        SendMessageW(handle_, EM_LINEINDEX, static_cast<WPARAM>(n - 1), 0);  // (the list into the cache)
        const double start = seconds();
        SendMessageW(handle_, EM_LINEINDEX, static_cast<WPARAM>(n - 1), 0);
        const double readOne = (seconds() - start) / 2;  // on average half of finding the last line
        source = LineSource::Area;
        if (readOne * n > 0.05) {
            const double layoutStart = seconds();
            p = layOut(all, 0, starts);
            const double layOutOne =
                (seconds() - layoutStart) / static_cast<double>(std::max<std::size_t>(1, starts.size()));
            if (layOutOne < readOne) source = LineSource::Layout;
        }
    }
    if (source == LineSource::Area) {
        addLineStarts(handle_, static_cast<int>(starts.size()), 0, all.size(), starts);
    } else {
        while (p < all.size()) p = layOut(all, p, starts);
    }
    if (p > 0) SetWindowTextW(layout_, L"");  // (the hidden control's copy let go)
    return starts;
}

std::size_t TMemo::layOut(std::wstring_view all, std::size_t p, std::vector<std::size_t>& starts) const {
    if (p == 0) {
        RECT r;
        GetWindowRect(handle_, &r);
        SetWindowPos(layout_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        SendMessageW(layout_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                     SendMessageW(handle_, EM_GETMARGINS, 0, 0));
    }
    const std::size_t end = pieceEnd(all, p);
    const std::wstring piece(all.substr(p, end - p));
    SetWindowTextW(layout_, piece.c_str());
    addLineStarts(layout_, 0, p, piece.size(), starts);
    return end;
}

std::wstring_view TMemo::lineText(std::wstring_view all, std::size_t start, std::size_t next) {
    std::wstring_view line = all.substr(start, next - start);
    if (line.size() >= 2 && line.substr(line.size() - 2) == L"\r\n") line.remove_suffix(2);
    return line;
}

void TMemo::setText(const std::wstring& text) { SetWindowTextW(handle_, text.c_str()); }

std::wstring TMemo::text() const {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
    return text;
}
