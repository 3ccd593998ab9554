#include "files/file_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "block_memory.h"

#ifndef _WIN32
#include <sched.h>
#endif

namespace sumpleks::files {
namespace {

std::ptrdiff_t readFd(int fd, std::uint8_t* buffer, std::size_t n) {
    for (;;) {
        const auto got = ::read(fd, buffer, static_cast<unsigned>(n));
        if (got >= 0 || errno != EINTR) return got;
    }
}

#ifndef _WIN32
// Up to n bytes at offset, fewer only at the end of the file; -1 on an error (errno set).
std::ptrdiff_t readFdAt(int fd, std::uint8_t* buffer, std::size_t n, std::int64_t offset) {
    std::size_t have = 0;
    while (have < n) {
        const auto got = ::pread(fd, buffer + have, n - have, static_cast<off_t>(offset) + static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return have > 0 ? static_cast<std::ptrdiff_t>(have) : -1;
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(have);
}

// A hint to the processor that this thread is waiting in a loop.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
#endif

}  // namespace

#ifndef _WIN32
// The two threads of inTurns(). Each claims the next step not yet claimed,
// reads its block (the one at the start plus a block for each step before,
// as each step takes one) into a buffer of its own, prepares it, and runs the
// step when its turn comes. A thread holds up to two claimed steps, so that
// the faster of two unequal cores does more of them rather than wait.
struct FdInput::Relay {
    struct Worker {
        std::uint8_t* buffer = nullptr;
        std::uint64_t step = 0;    // the step it read for
        std::int64_t offset = -1;  // where its block starts in the file (-1 once taken)
        std::ptrdiff_t got = 0;
        int error = 0;
        bool prepared = false;  // its buffer holds its block as prepare() left it
    };
    static constexpr int kHeld = 2;  // steps a thread holds at most
    static constexpr int kLanes = 2 * kHeld;
    static_assert(kLanes <= kPrepareLanes);

    Relay(int fd, std::size_t block, std::int64_t start, const Prepare& prepare)
        : fd(fd),
          block(block),
          memory(allocateBlockMemory((kLanes + 1) * block)),
          start(start),
          next(start),
          prepare(prepare) {
        for (int w = 0; w < kLanes; ++w) workers[w].buffer = memory.get() + static_cast<std::size_t>(w) * block;
    }

    // One thread's part (thread 0 or 1): its workers are lanes 2 * thread and the next.
    void run(int thread, const std::function<bool()>& step) {
        Worker* held[kHeld];  // in the order of their steps
        int count = 0;
        for (;;) {
            if (count > 0 && turn.load(std::memory_order_acquire) == static_cast<std::uint32_t>(held[0]->step)) {
                if (over.load(std::memory_order_relaxed)) return pass(held[0]->step + 1);
                current = held[0];
                bool more = false;
                try {
                    more = step();
                } catch (...) {
                    failure = std::current_exception();
                }
                current = nullptr;
                if (!more) over.store(true, std::memory_order_relaxed);
                pass(held[0]->step + 1);
                if (!more) return;
                held[0] = held[1];
                --count;
                continue;
            }
            if (over.load(std::memory_order_acquire)) return;
            const bool bowOut = thread == 1 && alone.load(std::memory_order_relaxed);
            if (bowOut && count == 0) return;
            if (count < kHeld && !bowOut) {  // the next step's block, read and prepared while it waits
                Worker* const w = &workers[2 * thread + (count > 0 && held[0] == &workers[2 * thread] ? 1 : 0)];
                w->step = claimed.fetch_add(1);
                w->offset = start + static_cast<std::int64_t>(w->step) * static_cast<std::int64_t>(block);
                w->prepared = false;
                w->got = readFdAt(fd, w->buffer, block, w->offset);
                w->error = w->got < 0 ? errno : 0;
                if (prepare && w->got > 0) {
                    try {
                        prepare(static_cast<int>(w - workers), w->buffer, static_cast<std::size_t>(w->got));
                        w->prepared = true;
                    } catch (...) {  // (left as it was read: its step does the work)
                    }
                }
                held[count++] = w;
                continue;
            }
            waitFor(static_cast<std::uint32_t>(held[0]->step));
        }
    }

    // A turn comes within tens of microseconds while both threads run: a thread
    // waits for its own awake for a while, then lets others have the core (the
    // other thread may be waiting for it on the same one), then sleeps. A wait
    // that outlasts the first while means the other thread has no core to
    // itself (another program has one, or the system put both threads on one,
    // as it may for a few milliseconds after the second starts); after
    // kLongWaits of them in a row the second thread bows out, and the caller's
    // runs the rest alone, reading and recoding one block at a time. (32 in a
    // row also ended runs on an idle machine, in 5 of 8; 128, in 1 of 10.)
    void waitFor(std::uint32_t i) {
        using Clock = std::chrono::steady_clock;
        Clock::time_point started{};
        bool counted = false;
        for (unsigned spins = 1;; ++spins) {
            const std::uint32_t now = turn.load(std::memory_order_acquire);
            if (now == i || over.load(std::memory_order_acquire)) {
                if (!counted) longWaits.store(0, std::memory_order_relaxed);  // (a short one ends a row)
                return;
            }
            if (spins % 64 != 0) {
                relax();
                continue;
            }
            const Clock::time_point t = Clock::now();
            if (started == Clock::time_point{}) started = t;
            if (t - started < kAwake) continue;
            if (!counted) {
                counted = true;
                if (longWaits.fetch_add(1, std::memory_order_relaxed) + 1 >= kLongWaits)
                    alone.store(true, std::memory_order_relaxed);
            }
            if (t - started < kYielding) {
                sched_yield();
                continue;
            }
            sleepers.fetch_add(1);
            if (turn.load() == now) turn.wait(now);
            sleepers.fetch_sub(1);
        }
    }
    void pass(std::uint64_t i) {
        turn.store(static_cast<std::uint32_t>(i));
        if (sleepers.load() > 0) turn.notify_all();
    }

    // The block of the step running, where the text goes on; a step that took
    // none, or more than one, has the file read where it is instead (into the
    // last buffer: a worker's buffer holds only what its block was prepared as).
    std::ptrdiff_t take(std::uint8_t*& data, std::size_t n) {
        Worker& me = *current;
        std::ptrdiff_t got = 0;
        lane = -1;
        if (me.offset == next && n >= block) {
            me.offset = -1;  // (taken)
            data = me.buffer;
            got = me.got;
            errno = me.error;
            if (me.prepared) lane = static_cast<int>(&me - workers);
            me.prepared = false;
        } else {
            data = memory.get() + kLanes * block;
            got = readFdAt(fd, data, std::min(n, block), next);
        }
        if (got > 0) next += got;
        return got;
    }
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) {
        const std::ptrdiff_t got = readFdAt(fd, buffer, n, next);
        if (got > 0) next += got;
        return got;
    }

    static constexpr std::chrono::microseconds kAwake{20}, kYielding{1000};
    static constexpr int kLongWaits = 128;
    const int fd;
    const std::size_t block;
    BlockMemory memory;  // the workers' buffers, and one for a block read out of step
    Worker workers[kLanes];
    const std::int64_t start;   // where the block of step 0 starts
    std::int64_t next;          // where the text goes on: all before it was taken or read
    Worker* current = nullptr;  // the worker whose step runs
    int lane = -1;              // the lane that prepared the block take() handed over last, or -1
    const Prepare& prepare;
    std::atomic<std::uint64_t> claimed{0};  // the first step no thread holds yet
    // The step whose turn it is (its low 32 bits); threads asleep waiting for it to change.
    std::atomic<std::uint32_t> turn{0};
    std::atomic<int> sleepers{0};
    std::atomic<bool> over{false};   // a step returned false: no more are run
    std::atomic<int> longWaits{0};   // in a row, by either thread
    std::atomic<bool> alone{false};  // the second thread takes no more steps
    std::exception_ptr failure;
};
#endif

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
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = st.st_size;
        // (standard input may be a file already read in part: { read line; sumpleks-cli -; } < file)
        start_ = std::max<std::int64_t>(::lseek(fd, 0, SEEK_CUR), 0);
    }
}

std::int64_t FdInput::expectedSize() const { return size_ < 0 ? -1 : std::max<std::int64_t>(size_ - start_, 0); }

FdInput::~FdInput() = default;
FdInput::FdInput(FdInput&&) noexcept = default;

std::ptrdiff_t FdInput::read(std::uint8_t* buffer, std::size_t n) {
#ifndef _WIN32
    if (relay_) return relay_->read(buffer, n);
#endif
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
#ifndef _WIN32
    if (relay_) return relay_->take(data, n);
#endif
    // Only a regular file, which a read never leaves waiting: a pipe or a
    // terminal could hold the thread at the end, with no way to stop it.
    if (size_ < 0) return kNotTaken;
    // Nor for what one read takes: no thread, no buffers.
    if (!ahead_ && size_ - ::lseek(fd_, 0, SEEK_CUR) <= static_cast<std::int64_t>(n)) return kNotTaken;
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

void FdInput::inTurns(std::size_t block, const std::function<bool()>& step, const Prepare& prepare) {
#ifndef _WIN32
    // Two threads for a regular file with more than a block left, and nothing read ahead.
    const std::int64_t at = size_ >= 0 && !ahead_ ? ::lseek(fd_, 0, SEEK_CUR) : -1;
    if (at >= 0 && size_ - at > static_cast<std::int64_t>(block)) {
        Relay relay(fd_, block, at, prepare);
        relay_ = &relay;
        std::thread other;
        try {
            other = std::thread([&] { relay.run(1, step); });
        } catch (const std::system_error&) {  // no thread to be had: every step here
            relay_ = nullptr;
            return InputStream::inTurns(block, step, prepare);
        }
        relay.run(0, step);
        other.join();
        relay_ = nullptr;
        ::lseek(fd_, relay.next, SEEK_SET);  // (where a later read goes on)
        if (relay.failure) std::rethrow_exception(relay.failure);
        return;
    }
#endif
    InputStream::inTurns(block, step, prepare);
}

int FdInput::takenLane() const {
#ifndef _WIN32
    if (relay_) return relay_->lane;
#endif
    return -1;
}

std::int64_t FdInput::currentSize() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return std::max<std::int64_t>(st.st_size - start_, 0);
}

}  // namespace sumpleks::files
