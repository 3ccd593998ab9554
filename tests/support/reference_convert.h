// Text converted by the system's own converter, the independent reference the
// tests compare with: glibc's iconv, or on Windows the system's code pages.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <string_view>

namespace reference_detail {
// The encodings the tests use, by their iconv names.
inline bool toUtf16(const char* from, const std::string& in, std::wstring& out) {
    const std::string_view name = from;
    if (name == "UTF-16LE") {
        out.assign(in.size() / 2, L'\0');
        std::memcpy(out.data(), in.data(), out.size() * 2);
        return in.size() % 2 == 0;
    }
    const UINT page = name == "UTF-8" ? CP_UTF8 : name == "CP1251" ? 1251 : 0;
    if (page == 0) return false;
    if (in.empty()) return out.clear(), true;
    const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return false;
    out.assign(static_cast<std::size_t>(n), L'\0');
    return MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), out.data(), n) == n;
}

inline bool fromUtf16(const char* to, const std::wstring& in, std::string& out) {
    const std::string_view name = to;
    if (name == "UTF-16LE") {
        out.assign(reinterpret_cast<const char*>(in.data()), in.size() * 2);
        return true;
    }
    if (name == "UTF-16BE") {
        out.clear();
        for (const wchar_t u : in) {
            out += static_cast<char>(u >> 8);
            out += static_cast<char>(u & 0xFF);
        }
        return true;
    }
    if (name == "UTF-32LE") {
        out.clear();
        for (std::size_t i = 0; i < in.size(); ++i) {
            char32_t u = in[i];
            if (u >= 0xD800 && u < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000)
                u = 0x10000 + ((u - 0xD800) << 10) + (in[++i] - 0xDC00);
            out.append(reinterpret_cast<const char*>(&u), 4);
        }
        return true;
    }
    const UINT page = name == "UTF-8" ? CP_UTF8 : name == "CP1251" ? 1251 : 0;
    if (page == 0) return false;
    if (in.empty()) return out.clear(), true;
    BOOL lossy = FALSE;
    BOOL* check = page == CP_UTF8 ? nullptr : &lossy;  // UTF-8 takes no default character
    const DWORD flags = page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const int n = WideCharToMultiByte(page, flags, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr, check);
    if (n <= 0 || lossy) return false;
    out.assign(static_cast<std::size_t>(n), '\0');
    return WideCharToMultiByte(page, flags, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr, nullptr) ==
           n;
}
}  // namespace reference_detail

// Converts in from one encoding to another into out; false where the system cannot.
inline bool tryConvert(const char* from, const char* to, const std::string& in, std::string& out) {
    std::wstring wide;
    return reference_detail::toUtf16(from, in, wide) && reference_detail::fromUtf16(to, wide, out);
}

// Converts in from one encoding to another; an error comes back as "<convert: ...>" and fails the test.
inline std::string convert(const char* from, const char* to, const std::string& in) {
    std::wstring wide;
    std::string out;
    if (!reference_detail::toUtf16(from, in, wide) || !reference_detail::fromUtf16(to, wide, out)) {
        ADD_FAILURE() << "cannot convert from " << from << " to " << to;
        return "<convert: failed>";
    }
    return out;
}

#else
#include <iconv.h>

#include <cerrno>

// Converts in from one encoding to another; an error comes back as "<iconv: ...>" and fails the test.
inline std::string convert(const char* from, const char* to, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<iconv: cannot open>";
    std::string out(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    char* dst = out.data();
    size_t left = in.size(), room = out.size();
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) {
        ADD_FAILURE() << "iconv " << from << " to " << to << ": " << std::strerror(errno);
        return "<iconv: " + std::string(std::strerror(errno)) + ">";
    }
    out.resize(out.size() - room);
    return out;
}

// Converts in from one encoding to another into out; false where the system cannot.
inline bool tryConvert(const char* from, const char* to, const std::string& in, std::string& out) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    char* dst = out.data();
    size_t left = in.size(), room = out.size();
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    out.resize(out.size() - room);
    return rc != static_cast<size_t>(-1);
}
#endif
