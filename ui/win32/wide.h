// The window's texts between the program's own strings and Win32's: UTF-16 in
// both, as wchar_t on one side and char16_t on the other.
#pragma once

#include <string>
#include <string_view>

#include "utf8.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide text is UTF-16");

inline std::wstring wide(std::u16string_view text) {
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}
inline std::u16string_view utf16(std::wstring_view text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}
// The program's own UTF-8 texts (the machines' names) as the window's UTF-16.
inline std::wstring widen(std::string_view utf8) { return wide(sumpleks::utf16FromUtf8(utf8)); }
