#include "files/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sumpleks::sys {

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

}  // namespace sumpleks::sys
