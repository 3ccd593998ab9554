// A multi-line edit control of Windows with the line behaviour the window
// relies on.
//
// Its lines are the lines it displays: a paragraph that word wrap breaks counts
// as several lines, each keeping the space it was broken at, so joining them
// gives the paragraph back. lineCount() is the number of displayed lines, less
// one when the last of them is empty: an empty area has no lines, and text
// that ends with a line break does not count the empty line after it.
//
// The control is made with word wrap and no scroll bars, takes Enter as a line
// break, leaves Tab to move the focus, has no length limit, and selects
// everything on Ctrl+A.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

class TMemo {
public:
    TMemo() = default;
    // Makes the edit control at rect (client pixels of parent).
    TMemo(HWND parent, int id, const RECT& rect, HFONT font);

    HWND handle() const { return handle_; }

    int lineCount() const;
    // Replaces the whole text: the way to fill the area with a long text.
    void setText(const std::wstring& text);
    std::wstring text() const;

    // An item at the end of the area's context menu (after the standard ones,
    // which the area then draws itself, in Russian like the rest of the
    // window, and after the items added before): choosing it sends command to
    // the area's parent as WM_COMMAND.
    void addExtraMenuItem(const std::wstring& text, UINT command);

    // Where the lines are read from: the area itself, or the text laid out
    // again in pieces (see lineStarts); both give the same lines.
    enum class LineSource { Cheapest, Area, Layout };
    // Calls f(std::wstring_view) for every line in order.
    template <typename F>
    void forEachLine(F&& f, LineSource source = LineSource::Cheapest) const;

private:
    // Where each displayed line starts in all, the area's text.
    std::vector<std::size_t> lineStarts(std::wstring_view all, LineSource source) const;
    // Lays out the piece of all that starts at p in the hidden control, adds
    // where its lines start, and returns where the next piece starts.
    std::size_t layOut(std::wstring_view all, std::size_t p, std::vector<std::size_t>& starts) const;
    // The text of the line from start to next (the next line's start).
    static std::wstring_view lineText(std::wstring_view all, std::size_t start, std::size_t next);
    static LRESULT CALLBACK keys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND handle_ = nullptr;
    // A hidden edit control like this one, where the text is laid out piece by piece.
    HWND layout_ = nullptr;
};

// Line i is the text from its start to the next line's start, less the line
// break if it ends in one (a line that word wrap ends keeps all its text).
// That is what EM_GETLINE gives, without its limit of 65,535 characters.
template <typename F>
void TMemo::forEachLine(F&& f, LineSource source) const {
    const std::wstring all = text();
    const std::vector<std::size_t> starts = lineStarts(all, source);
    for (std::size_t i = 0; i < starts.size(); ++i)
        f(lineText(all, starts[i], i + 1 < starts.size() ? starts[i + 1] : all.size()));
}
