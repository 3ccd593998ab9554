// Text converted by glibc's iconv: the independent reference the tests compare with.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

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
