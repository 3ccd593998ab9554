#include "files/file_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "block_memory.h"

namespace sumpleks::files {
namespace {

std::ptrdiff_t readFd(int fd, std::uint8_t* buffer, std::size_t n) {
    for (;;) {
        const auto got = ::read(fd, buffer, static_cast<unsigned>(n));
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace

// The reading thread and its buffers (each several blocks long): it fills free
// ones in turn, the caller takes filled ones in the same order and gives each
// back with its next take.
struct FdInput::Ahead {
    struct Filled {
        std::size_t buffer;
        std::ptrdiff_t got;
        int error;
    };
    static constexpr std::size_t kBuffers = 3;

    Ahead(int fd, std::size_t size) : size(size), memory(allocateBlockMemory(kBuffers * size)) {
        for (std::size_t b = 0; b < kBuffers; ++b) free.push_back(b);
        thread = std::thread([this, fd] { run(fd); });
    }
    ~Ahead() {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }

    void run(int fd) {
        for (;;) {
            std::size_t b;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || !free.empty(); });
                if (stop) return;
                b = free.front();
                free.pop_front();
            }
            const std::ptrdiff_t got = readFd(fd, buffer(b), size);
            const int error = got < 0 ? errno : 0;
            {
                const std::lock_guard lock(mutex);
                filled.push_back({b, got, error});
            }
            changed.notify_all();
            if (got <= 0) return;  // (the end, or an error: said to every take from now on)
        }
    }

    // The next filled block, the one held before given back; its bytes from at on.
    std::ptrdiff_t take(std::uint8_t*& data) {
        std::unique_lock lock(mutex);
        if (held && held->got > 0) {
            free.push_back(held->buffer);
            changed.notify_all();
        }
        if (held && held->got <= 0) {  // the end stays the end
            errno = held->error;
            return held->got;
        }
        changed.wait(lock, [&] { return !filled.empty(); });
        held = filled.front();
        filled.pop_front();
        at = 0;
        data = buffer(held->buffer);
        errno = held->error;
        return held->got;
    }

    const std::size_t size;
    BlockMemory memory;  // the buffers, one after another
    std::uint8_t* buffer(std::size_t b) const { return memory.get() + b * size; }
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::size_t> free;
    std::deque<Filled> filled;
    bool stop = false;
    std::optional<Filled> held;  // the block the caller has
    std::size_t at = 0;          // bytes of it already read by read()
    std::thread thread;
};

FdInput::FdInput(int fd) : fd_(fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size_ = st.st_size;
}

FdInput::~FdInput() = default;
FdInput::FdInput(FdInput&&) noexcept = default;

std::ptrdiff_t FdInput::read(std::uint8_t* buffer, std::size_t n) {
    if (!ahead_) return readFd(fd_, buffer, n);
    // Once read ahead, what was read ahead comes first.
    if (!ahead_->held || ahead_->held->got <= 0 || ahead_->at >= static_cast<std::size_t>(ahead_->held->got)) {
        std::uint8_t* data = nullptr;
        const std::ptrdiff_t got = ahead_->take(data);
        if (got <= 0) return got;
    }
    const std::size_t left = static_cast<std::size_t>(ahead_->held->got) - ahead_->at;
    n = std::min(n, left);
    std::memcpy(buffer, ahead_->buffer(ahead_->held->buffer) + ahead_->at, n);
    ahead_->at += n;
    return static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t FdInput::take(std::uint8_t*& data, std::size_t n) {
    // Only a regular file, which a read never leaves waiting: a pipe or a
    // terminal could hold the thread at the end, with no way to stop it.
    if (size_ < 0) return kNotTaken;
    // The thread reads four blocks at a time, handed out one by one: each hand-over
    // between the threads may wake one of them, which costs tens of microseconds
    // on a virtual machine (four blocks a read took 0.88-0.90 of the time of one).
    if (!ahead_) ahead_ = std::make_unique<Ahead>(fd_, kBlocksARead * n);
    if (ahead_->held && ahead_->held->got > 0 && ahead_->at < static_cast<std::size_t>(ahead_->held->got)) {
        data = ahead_->buffer(ahead_->held->buffer) + ahead_->at;
        const std::size_t rest = std::min(n, static_cast<std::size_t>(ahead_->held->got) - ahead_->at);
        ahead_->at += rest;
        return static_cast<std::ptrdiff_t>(rest);
    }
    const std::ptrdiff_t got = ahead_->take(data);
    if (got > 0) {  // its first block
        ahead_->at = std::min(n, static_cast<std::size_t>(got));
        return static_cast<std::ptrdiff_t>(ahead_->at);
    }
    // The end: the thread has stopped, and its buffers go (later reads are the file's own).
    const int error = errno;
    ahead_.reset();
    errno = error;
    return got;
}

std::int64_t FdInput::currentSize() const {
    struct stat st {};
    return fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

}  // namespace sumpleks::files
