#include "TMemo.h"

namespace {
// The edit control's own window procedure, the same for every edit control.
// (Kept here rather than in a window property: Wine asks its server for those,
// once for every message.)
WNDPROC editProc = nullptr;
}  // namespace

TMemo::TMemo(HWND parent, int id, const RECT& rect, HFONT font) {
    // Word wrap (no ES_AUTOHSCROLL), Enter for a new line, no scroll bars; the
    // view follows the caret down, or typing stops at the bottom edge.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_LEFT;
    handle_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), nullptr);
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Without this the control silently cuts text at 30,000 characters.
    SendMessageW(handle_, EM_LIMITTEXT, 0, 0);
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
        if (wParam == 'A' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
            SendMessageW(hwnd, EM_SETSEL, 0, -1);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == 0x01) return 0;  // Ctrl+A: nothing to type
        break;
    default:
        break;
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

std::size_t TMemo::lineStart(int i, std::size_t end) const {
    const LRESULT start = SendMessageW(handle_, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
    return start < 0 ? end : std::min(static_cast<std::size_t>(start), end);
}

std::wstring_view TMemo::lineText(std::wstring_view all, std::size_t start, std::size_t next) {
    std::wstring_view line = all.substr(start, next - start);
    if (line.size() >= 2 && line.substr(line.size() - 2) == L"\r\n") line.remove_suffix(2);
    return line;
}

std::wstring TMemo::line(int i) const {
    if (i < 0 || i >= lineCount()) return {};
    const std::wstring all = text();
    const std::size_t start = lineStart(i, all.size());
    return std::wstring(lineText(all, start, std::max(start, lineStart(i + 1, all.size()))));
}

void TMemo::clear() { SetWindowTextW(handle_, L""); }

void TMemo::setText(const std::wstring& text) { SetWindowTextW(handle_, text.c_str()); }

void TMemo::appendLine(std::wstring_view text) {
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(handle_));
    SendMessageW(handle_, EM_SETSEL, end, static_cast<LPARAM>(end));
    std::wstring line(text);
    line += L"\r\n";
    SendMessageW(handle_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
}

std::wstring TMemo::text() const {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
    return text;
}
