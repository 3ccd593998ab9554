#include "Unit1.h"

#include <algorithm>
#include <string>

#include <commdlg.h>

#include <vector>

#include "Unit1_form.h"
#include "files/output.h"
#include "files/system.h"

namespace {
constexpr wchar_t kClass[] = L"TForm1";
constexpr int kFirstId = 100;  // a component's id: kFirstId + its place in the form

// Positions and sizes are in pixels of a 96 pixels-per-inch screen, on which the
// window's font is 13 pixels high; elsewhere they grow with that height.
int scale(int v, int textHeight, bool scaled) { return scaled ? MulDiv(v, textHeight, 13) : v; }

HFONT makeFont(const form::Font& font, int height) {
    return CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       static_cast<DWORD>(font.russian ? RUSSIAN_CHARSET : DEFAULT_CHARSET), OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.family);
}

// Labels grow to their text, as the classic auto-sized label does, so that a
// font wider than the designed one (on a denser screen, say) never clips them;
// they never shrink below their designed size.
HWND fitToText(HWND label) {
    const int length = GetWindowTextLengthW(label);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(label, text.data(), length + 1);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), length, &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    RECT r{};
    GetClientRect(label, &r);
    if (size.cx > r.right || size.cy > r.bottom)
        SetWindowPos(label, nullptr, 0, 0, std::max<int>(r.right, size.cx), std::max<int>(r.bottom, size.cy),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return label;
}
}  // namespace

TForm1::TForm1(HWND owner) : owner_(owner) {
    static const ATOM registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &windowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClass;
        return RegisterClassExW(&wc);
    }();
    (void)registered;
    // The window's font grows with the screen's density; its height there sets
    // the scale of everything else.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    scaled_ = dpi != 96;
    font_ = makeFont(form::kFont, MulDiv(form::kFont.height, dpi, 96));
    HGDIOBJ old = SelectObject(screen, font_);
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(screen, &metrics) && metrics.tmHeight > 0) textHeight_ = metrics.tmHeight;
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);

    // Title bar with the system menu and the minimise box, no maximise; a sizeable border.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_CLIPCHILDREN;
    const form::Rect& outer = form::kOuter;
    Handle = CreateWindowExW(WS_EX_CONTROLPARENT, kClass, form::kCaption, style, outer.left, outer.top,
                             scale(outer.width, textHeight_, scaled_), scale(outer.height, textHeight_, scaled_), owner,
                             nullptr, GetModuleHandleW(nullptr), this);
    createComponents();
}

TForm1::~TForm1() {
    if (IsWindow(Handle)) DestroyWindow(Handle);
    if (font_) DeleteObject(font_);
    for (HFONT f : ownFonts_) DeleteObject(f);
}

void TForm1::createComponents() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Components are made in tab order, which is the order Tab moves the focus in.
    const form::Item* order[std::size(form::kItems)] = {};
    std::size_t count = 0;
    for (int tab = 0; count < std::size(form::kItems); ++tab) {
        bool found = false;
        for (const form::Item& item : form::kItems)
            if (item.tabOrder == tab) order[count++] = &item, found = true;
        if (!found) break;
    }
    for (const form::Item& item : form::kItems)
        if (item.tabOrder < 0) order[count++] = &item;

    for (std::size_t k = 0; k < count; ++k) {
        const form::Item& item = *order[k];
        const int id = kFirstId + static_cast<int>(&item - form::kItems);
        const RECT r = {scale(item.rect.left, textHeight_, scaled_), scale(item.rect.top, textHeight_, scaled_),
                        scale(item.rect.left + item.rect.width, textHeight_, scaled_),
                        scale(item.rect.top + item.rect.height, textHeight_, scaled_)};
        HFONT font = font_;
        if (item.ownFont) {
            font = makeFont(item.font, scale(item.font.height, textHeight_, scaled_));
            ownFonts_.push_back(font);
        }
        const auto make = [&](const wchar_t* cls, DWORD style) {
            HWND h = CreateWindowExW(0, cls, item.text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                     r.bottom - r.top, Handle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                     instance, nullptr);
            SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            return h;
        };
        const std::wstring name = item.name;
        switch (item.kind) {
            case form::Kind::Memo: (name == L"Memo1" ? Memo1 : Memo2) = TMemo(Handle, id, r, font); break;
            case form::Kind::Label:
                (name == L"Label1"   ? Label1
                 : name == L"Label2" ? Label2
                                     : Label3) = fitToText(make(L"STATIC", SS_LEFT));
                break;
            case form::Kind::Button:
                Button1 = make(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
                buttonOriginal_ = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrW(Button1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&buttonProc)));
                SetWindowLongPtrW(Button1, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
                break;
        }
    }
    focus_ = Memo1.handle();
    Memo2.addExtraMenuItem(wide(sumpleks::preview::kTitle) + L"\tF2", kScreenCommand);
    Memo2.addExtraMenuItem(wide(sumpleks::window::kSaveForMachine).c_str(), kSaveCommand);
}

void TForm1::show(int how) {
    ShowWindow(Handle, how);
    UpdateWindow(Handle);
    SetFocus(focus_);
}

LRESULT CALLBACK TForm1::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->Handle = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form) return DefWindowProcW(hwnd, message, wParam, lParam);
    return form->handle(message, wParam, lParam);
}

// The focused button is the default one, drawn with the heavier frame and
// pressed by Enter, as in a dialog.
LRESULT CALLBACK TForm1::buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_SETFOCUS) SendMessageW(hwnd, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    if (message == WM_KILLFOCUS) SendMessageW(hwnd, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    return CallWindowProcW(form->buttonOriginal_, hwnd, message, wParam, lParam);
}

LRESULT TForm1::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lParam) == Button1 && HIWORD(wParam) == BN_CLICKED) {
                Button1Click();
                return 0;
            }
            if (LOWORD(wParam) == kScreenCommand && lParam == 0) {
                showScreen();
                return 0;
            }
            if (LOWORD(wParam) == kSaveCommand && lParam == 0) {
                saveForMachine();
                return 0;
            }
            // While the preview is open it follows Memo2: after every press and every edit.
            if (reinterpret_cast<HWND>(lParam) == Memo2.handle() && HIWORD(wParam) == EN_CHANGE && preview_ &&
                preview_->visible()) {
                preview_->showText(Memo2.text());
                return 0;
            }
            break;
        case DM_GETDEFID:
            // The button is the window's default one: the dialog manager draws it
            // so while it has the focus, and Enter there presses it.
            return MAKELRESULT(GetDlgCtrlID(Button1), DC_HASDEFID);
        case WM_CTLCOLORSTATIC: {
            // Labels on the window's face colour; the heading in black.
            auto dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, reinterpret_cast<HWND>(lParam) == Label3 ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_ACTIVATE:
            // Back to the component that had the focus when the window was left.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND f = GetFocus();
                if (f && IsChild(Handle, f)) focus_ = f;
            } else if (!HIWORD(wParam)) {
                SetFocus(focus_);
            }
            return 0;
        case WM_SYSCOMMAND:
            // Minimising goes through the application's window, which carries the
            // taskbar button and takes its own windows with it.
            if ((wParam & 0xFFF0) == SC_MINIMIZE && owner_) {
                ShowWindow(owner_, SW_MINIMIZE);
                return 0;
            }
            break;
        case WM_CLOSE: DestroyWindow(Handle); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

void TForm1::Button1Click() {
    // The whole output is built first and set once: adding it line by line to
    // the area is orders of magnitude slower on long texts.
    std::wstring out;
    Memo1.forEachLine([&out](std::wstring_view line) { sumpleks::window::appendRecodedLine(out, line, L"\r\n"); });
    // Replaces whatever Memo2 held, so an empty input leaves it empty.
    Memo2.setText(out);
}

void TForm1::showScreen() {
    if (!preview_ || !preview_->open()) {
        // A new window once the last was closed, on the machine it showed.
        const sumpleks::Machine machine = preview_ ? preview_->machine() : sumpleks::Machine::Rk86;
        preview_ = std::make_unique<ScreenPreview>(Handle);
        if (machine != sumpleks::Machine::Rk86) preview_->setMachine(machine);
    }
    preview_->showText(Memo2.text());
    preview_->show();
}

void TForm1::saveForMachine() {
    // Two file types per machine, its tape file and its recording; the machine the preview shows first.
    const std::vector<sumpleks::window::SaveType> types =
        sumpleks::window::saveTypes(preview_ ? preview_->machine() : sumpleks::Machine::Rk86);
    std::wstring filter;  // "Name (*.ext)\0*.ext\0" for each, and a final \0
    for (const auto& type : types) filter += wide(type.label) + L'\0' + wide(type.pattern) + L'\0';
    filter += L'\0';
    const std::wstring title = wide(sumpleks::window::kSaveTitle);
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Handle;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetSaveFileNameW(&ofn)) return;
    const sumpleks::window::SaveType& type =
        types.at(ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= types.size() ? ofn.nFilterIndex - 1 : 0);
    std::wstring path = file.data();
    // A name typed without an extension gets the type's.
    const std::size_t slash = path.find_last_of(L"\\/"), dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) path += wide(type.extension);
    // A name ending in .wav is a recording whatever the type chosen.
    const bool recording =
        type.recording || (path.size() >= 4 && _wcsicmp(path.c_str() + path.size() - 4, L".wav") == 0);
    const std::wstring error = writeProgramTape(path, type.machine, recording);
    if (!error.empty()) MessageBoxW(Handle, error.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

std::wstring TForm1::writeProgramTape(const std::wstring& path, sumpleks::Machine machine, bool recording) {
    const sumpleks::window::ProgramTape program =
        sumpleks::window::programTape(utf16(Memo2.text()), machine, recording);
    if (program.file.empty()) return wide(sumpleks::window::russian(program.problem));
    // Written as sumpleks-cli writes its files: beside the file, and put in its
    // place at the end, so nothing half-written is ever left.
    sumpleks::Message problem;
    const auto out = sumpleks::files::Output::open(sumpleks::sys::fromWide(path), true, problem);
    if (out) {
        const sumpleks::Sink::Piece piece{reinterpret_cast<const char*>(program.file.data()), program.file.size()};
        try {
            out->write({&piece, 1});
        } catch (const sumpleks::files::Output::WriteFailed&) {  // (commit() says why)
        }
        if (out->commit(problem)) return {};
    }
    return wide(sumpleks::window::russian(sumpleks::Message("window.cannot-write", {{"what", problem.nested()}})));
}
