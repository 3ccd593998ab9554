/*
 * Answers questions about descriptors and paths with plain POSIX calls, and passes text on through
 * C's stdout and stderr. A failed stat or fstat ends as an unknown identity or as false. writeText
 * and textOutput share C's buffer for stdout, so text sent through both keeps its order.
 */
#include "files/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace sumpleks::sys {

int namedDescriptor(const std::string& path) {
    if (path == "/dev/stdin") return kStdin;
    if (path == "/dev/stdout") return kStdout;
    if (path == "/dev/stderr") return kStderr;
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        // One to nine digits may follow the folder, so fd cannot overflow an int: "/dev/fd/12" is
        // 10 long against a folder of 8, and gives 1, then 1 * 10 + 2 = 12.
        if (path.size() <= folder.size() || path.size() > folder.size() + 9 ||
            path.compare(0, folder.size(), folder) != 0)
            continue;
        int fd = 0;
        for (std::size_t i = folder.size(); i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9') return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

int openRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

void closeFile(int fd) { ::close(fd); }

namespace {
FileIdentity fromStat(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}
}  // namespace

FileIdentity identity(int fd, bool regularOnly) {
    struct stat st {};
    return fstat(fd, &st) == 0 && (!regularOnly || S_ISREG(st.st_mode)) ? fromStat(st) : FileIdentity{};
}

// stat follows symbolic links, so a link and the file it points to have one identity.
FileIdentity identity(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? fromStat(st) : FileIdentity{};
}

bool isDirectory(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isTerminal(int fd) { return isatty(fd) != 0; }

void setUpStandardStreams() {}

void writeText(int fd, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), fd == kStderr ? stderr : stdout);
}

namespace {

// Standard output through C's stdout: the program keeps no iostreams, whose
// setting up at every start would cost more than a short file's whole run.
class StdoutBuffer final : public std::streambuf {
protected:
    // The buffer sets no put area, so single characters arrive here one by one; fputc's EOF tells
    // the stream of a failure.
    int_type overflow(int_type c) override {
        return c == traits_type::eof() ? traits_type::not_eof(c) : std::fputc(c, stdout);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), stdout));
    }
};

}  // namespace

std::ostream& textOutput() {
    // Made before the stream that points to it, and so destroyed after it.
    static StdoutBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

}  // namespace sumpleks::sys
