// What both windows (Qt's on Linux, Win32's on Windows) do the same way: the
// recoding of their lines, the screen preview's title, scale and placement, and
// the save dialog that writes the output as a program tape. Each window keeps
// only its toolkit's side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge.h"
#include "machines.h"
#include "messages/messages.h"
#include "screen/screen.h"

namespace sumpleks {

namespace window {

// Appends one of Memo1's lines to out recoded, then the window's line end. Text
// is a UTF-16 string of the toolkit's (QString, std::wstring); the line is
// recoded in place, where it was appended.
template <class Text, class Line, class End>
void appendRecodedLine(Text& out, const Line& line, const End& lineEnd) {
    static_assert(sizeof(*out.data()) == sizeof(char16_t), "the window's text is UTF-16");
    const auto at = static_cast<std::size_t>(out.size());
    out.append(line);
    auto* text = reinterpret_cast<char16_t*>(out.data()) + at;
    recodeUtf16(text, text, static_cast<std::size_t>(line.size()));
    out.append(lineEnd);
}

// Memo2's context menu item that saves its text as a program tape, and (without
// the ellipsis) its dialog's title.
inline constexpr std::u16string_view kSaveForMachine = u"Сохранить для РК…";
inline constexpr std::u16string_view kSaveTitle = kSaveForMachine.substr(0, kSaveForMachine.size() - 1);

// One file type of the save dialog: a machine's tape file, or its recording.
struct SaveType {
    Machine machine;
    bool recording;            // a WAV recording, as the machine's save command plays the block
    std::u16string label;      // "Радио-86РК (*.rk)", "Радио-86РК, запись (*.wav)"
    std::u16string pattern;    // "*.rk"
    std::u16string extension;  // ".rk"
};
// The save dialog's types: the machine the preview shows first, then the
// others in order, each machine's tape file followed by its recording.
std::vector<SaveType> saveTypes(Machine first);

// The program tape the windows save: a window's text as the machine prints it
// (screenBytes: its lines with the machine's line ends) in a program at the
// machine's usual start address, as a tape file or a recording, made by the
// library's one run. Empty when it cannot be made: problem then says why.
struct ProgramTape {
    std::vector<std::uint8_t> file;
    Message problem;
};
ProgramTape programTape(std::u16string_view text, Machine machine, bool recording = false);

// What the window says when the file cannot be written: path and the system's reason.
Message writeFailed(std::u16string_view path, std::u16string_view reason);

// A message as the windows show it: in Russian, as a sentence.
std::u16string russian(const Message& m);

}  // namespace window

// The screen preview ("Экран РК"), the same in both windows.
namespace preview {

inline constexpr std::u16string_view kTitle = u"Экран РК";

// A window's text as the machine shows it once its monitor has printed it.
void printText(Monitor& monitor, std::u16string_view text, Machine machine = Machine::Rk86);

// Pixels a dot: three when the picture's whole width fits in width, two otherwise.
int scale(const Monitor& monitor, int width) noexcept;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
// Where the preview of size (width, height) goes beside the form: to its right
// where the free area of the screen has room, else below it; false when
// neither fits (the window manager then places it).
bool place(const Rect& form, int width, int height, const Rect& free, int& x, int& y) noexcept;

}  // namespace preview

}  // namespace sumpleks
