// An input of sumpleks-cli read from an open file descriptor: a file, standard
// input or a pipe.
#pragma once

#include <cstdint>

#include "run/input.h"

namespace sumpleks::files {

// An open file descriptor (a file, standard input, a pipe).
class FdInput final : public InputStream {
public:
    explicit FdInput(int fd);
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) override;
    std::int64_t expectedSize() const override { return size_; }
    std::int64_t currentSize() const override;

private:
    int fd_;
    std::int64_t size_ = -1;
};

}  // namespace sumpleks::files
