// An input of sumpleks-cli read from an open file descriptor: a file, standard
// input or a pipe.
#pragma once

#include <cstdint>
#include <memory>

#include "run/input.h"

namespace sumpleks::files {

// An open file descriptor (a file, standard input, a pipe). A regular file
// longer than a block has its steps run on two threads in turn (inTurns): each
// reads its next block while the other recodes its own. Blocks taken outside
// such a run are read ahead on a thread of its own, several blocks a read: the
// system copies the next ones while the caller recodes the last, on another core.
class FdInput final : public InputStream {
public:
    explicit FdInput(int fd);
    ~FdInput() override;
    FdInput(FdInput&&) noexcept;
    FdInput(const FdInput&) = delete;
    FdInput& operator=(const FdInput&) = delete;
    FdInput& operator=(FdInput&&) = delete;

    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) override;
    std::ptrdiff_t take(std::uint8_t*& data, std::size_t n) override;
    void inTurns(std::size_t block, const std::function<bool()>& step, const Prepare& prepare) override;
    int takenLane() const override;
    std::int64_t expectedSize() const override;
    std::int64_t currentSize() const override;

private:
    struct Ahead;
    struct Relay;
    static constexpr std::size_t kBlocksARead = 4;
    int fd_;
    std::int64_t size_ = -1;  // a regular file's size when opened
    std::int64_t start_ = 0;  // where reading it started
    std::unique_ptr<Ahead> ahead_;
    Relay* relay_ = nullptr;  // while inTurns runs its steps on two threads
};

}  // namespace sumpleks::files
