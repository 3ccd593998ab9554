#include "files/file_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sumpleks::files {

FdInput::FdInput(int fd) : fd_(fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size_ = st.st_size;
}

std::ptrdiff_t FdInput::read(std::uint8_t* buffer, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::int64_t FdInput::currentSize() const {
    struct stat st {};
    return fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

}  // namespace sumpleks::files
