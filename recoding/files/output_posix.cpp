#include "files/output.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "files/system.h"
#include "messages/messages.h"

namespace sumpleks::files {
namespace {

// The temporary file to remove if a signal stops the program (async-signal-safe access only).
char g_tempPath[4096];
std::atomic<bool> g_tempActive{false};

void onSignal(int sig) {
    if (g_tempActive.load()) unlink(g_tempPath);
    signal(sig, SIG_DFL);
    raise(sig);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string tempFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

int openTempFile(const std::string& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    std::string name = folder + "/sumpleks-cli.XXXXXX";
    const int fd2 = mkostemp(name.data(), O_CLOEXEC);
    if (fd2 >= 0) unlink(name.c_str());
    return fd2;
}

// The reader of a pipe has quit: the run ends as cat's does, by SIGPIPE, with
// nothing said (where SIGPIPE was ignored, the write failed with EPIPE instead).
[[noreturn]] void endByBrokenPipe() {
    if (g_tempActive.load()) unlink(g_tempPath);
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);
}

}  // namespace

void installCleanupOnSignals() {
    // (A signal ignored when the program started stays ignored: nohup's SIGHUP,
    // a caller's SIGPIPE, which then makes a write fail with EPIPE.)
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
        if (signal(sig, onSignal) == SIG_IGN) signal(sig, SIG_IGN);
}

std::unique_ptr<Output> Output::open(const std::string& path, bool whole, Message& error) {
    std::unique_ptr<Output> output(new Output());
    struct stat st {};
    bool opened = false;
    if (path == "-") {
        opened = output->openDescriptor(STDOUT_FILENO, whole, error);
    } else if (const int fd = sys::namedDescriptor(path); fd >= 0) {
        output->name_ = path;
        opened = output->openDescriptor(fd, whole, error);
    } else if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        opened = output->openDevice(path, st.st_mode, whole, error);
    } else {
        opened = output->openFile(path, error);
    }
    if (!opened) return nullptr;
    return output;
}

// Something other than a file, named: a folder is refused, and a device or a
// pipe is written to as it is; there is nothing to replace.
bool Output::openDevice(const std::string& path, unsigned mode, bool whole, Message& error) {
    if (S_ISDIR(mode)) {
        error = systemError(path, EISDIR);
        return false;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = systemError(path, errno);
        return false;
    }
    ownsFd_ = true;
    mode_ = whole ? Mode::Held : Mode::Stream;
    name_ = path;
    return true;
}

// Standard output, or a descriptor the shell opened: written through it, at its
// place, as the shell means (> or >>); a regular file is cut back on failure.
bool Output::openDescriptor(int fd, bool whole, Message& error) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = systemError(name_.empty() ? Arg(standardOutput().nested()) : Arg(name_), errno);
        return false;
    }
    fd_ = fd;
    if (S_ISREG(st.st_mode)) {
        mode_ = Mode::Regular;
        // Appending (>>) writes at the end whatever the offset says.
        const int flags = fcntl(fd, F_GETFL);
        startOffset_ = flags >= 0 && (flags & O_APPEND) ? st.st_size : lseek(fd, 0, SEEK_CUR);
        struct stat errors {};
        sharesErrors_ = fstat(STDERR_FILENO, &errors) == 0 && errors.st_dev == st.st_dev && errors.st_ino == st.st_ino;
        // (--strict into the file its messages go to: held, as what is written there stays)
        if (whole && sharesErrors_) mode_ = Mode::Held;
    } else {
        mode_ = whole ? Mode::Held : Mode::Stream;
    }
    return true;
}

void Output::messageWritten() {
    if (sharesErrors_) keep_ = true;
}

// A file, new or to be replaced: written beside it, and moved over it at the end.
bool Output::openFile(const std::string& path, Message& error) {
    mode_ = Mode::File;
    name_ = path;
    // A symbolic link is written through, as the shell's > writes: the file it points
    // to is replaced, in its own folder, and the link stays a link.
    std::string target = path;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (!resolved) {
            error = errno == ENOENT ? Message("files.dangling-link", {{"file", path}}) : systemError(path, errno);
            return false;
        }
        target = resolved;
        std::free(resolved);
    }
    path_ = target;
    tempPath_ = folderOf(target) + "/." + nameOf(target) + ".sumpleks-XXXXXX";
    if (tempPath_.size() >= sizeof g_tempPath) {
        error = systemError(path, ENAMETOOLONG);
        return false;
    }
#ifdef O_TMPFILE
    // A file without a name until it is complete: whatever stops the program, even
    // SIGKILL, leaves nothing behind.
    fd_ = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        ownsFd_ = true;
        anonymous_ = true;
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        error = systemError(path, errno);
        return false;
    }
#endif
    // A file system without unnamed files: a hidden temporary file beside the target.
    fd_ = mkostemp(tempPath_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error = systemError(path, errno);
        return false;
    }
    ownsFd_ = true;
    nameTemp();
    return true;
}

void Output::nameTemp() {
    std::memcpy(g_tempPath, tempPath_.c_str(), tempPath_.size() + 1);
    g_tempActive = true;
    tempNamed_ = true;
}

void Output::writeFd(int fd, const char* data, std::size_t n) {
    while (n > 0 && errno_ == 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE && fd == fd_) endByBrokenPipe();
            errno_ = errno;
            return;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

int Output::openSpillFile() {
    spillFolder_ = tempFolder();
    const int fd = openTempFile(spillFolder_);
    if (fd < 0) errno_ = errno;
    return fd;
}

void Output::writeFd(int fd, std::span<const Piece> pieces) {
    iovec vec[IOV_MAX];
    while (!pieces.empty() && errno_ == 0) {
        int count = 0;
        for (; count < IOV_MAX && static_cast<std::size_t>(count) < pieces.size(); ++count)
            vec[count] = {const_cast<char*>(pieces[static_cast<std::size_t>(count)].data),
                          pieces[static_cast<std::size_t>(count)].size};
        ssize_t w = writev(fd, vec, count);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE && fd == fd_) endByBrokenPipe();
            errno_ = errno;
            return;
        }
        // Skip what was written; a piece written in part is finished with plain writes.
        std::size_t k = 0;
        for (; k < static_cast<std::size_t>(count) && static_cast<std::size_t>(w) >= vec[k].iov_len; ++k)
            w -= static_cast<ssize_t>(vec[k].iov_len);
        if (k < static_cast<std::size_t>(count) && w > 0) {
            writeFd(fd, pieces[k].data + w, pieces[k].size - static_cast<std::size_t>(w));
            ++k;
        }
        pieces = pieces.subspan(k);
    }
}

void Output::passHeld() {
    writeFd(fd_, held_.data(), held_.size());
    held_.clear();
    if (spillFd_ >= 0 && errno_ == 0) {
        off_t size = lseek(spillFd_, 0, SEEK_END);
        off_t at = 0;
        while (errno_ == 0 && at < size) {
            const ssize_t sent = sendfile(fd_, spillFd_, &at, static_cast<std::size_t>(size - at));
            if (sent < 0 && errno == EPIPE) endByBrokenPipe();
            if (sent < 0 && errno != EINTR) errno_ = errno;
            if (sent == 0) break;
        }
        close(spillFd_);
        spillFd_ = -1;
    }
}

bool Output::commit(Message& error) {
    done_ = true;
    if (errno_ == 0 && mode_ == Mode::Held) passHeld();
    if (errno_ == 0 && mode_ == Mode::File) {
        // Keep the owner, group and mode of the file being replaced (the owner
        // and group where the system lets this user give them: root, or a group
        // of one's own); a new file gets the usual ones.
        struct stat st {};
        mode_t mode = 0666;
        if (stat(path_.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
            if (fchown(fd_, st.st_uid, st.st_gid) != 0 && fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
                // (neither may be given: the file becomes this user's, as a new one would)
            }
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode &= ~mask;
        }
        if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) errno_ = errno;
        if (errno_ == 0 && anonymous_) {
            // Give the finished file a temporary name, then put it in place in one step.
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            const int reserved = mkostemp(tempPath_.data(), O_CLOEXEC);  // a free name, given up at once
            if (reserved < 0 || close(reserved) != 0 || unlink(tempPath_.c_str()) != 0) errno_ = errno;
            if (errno_ == 0) {
                nameTemp();
                if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempPath_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                    errno_ = errno;
                    tempNamed_ = false;
                }
            }
        }
        if (errno_ == 0 && rename(tempPath_.c_str(), path_.c_str()) != 0) errno_ = errno;
    }
    if (errno_ != 0) {
        error = writeError();
        discard();
        return false;
    }
    closeFiles();
    g_tempActive = false;
    return true;
}

void Output::discard() {
    done_ = true;
    switch (mode_) {
        case Mode::File:
            if (tempNamed_) unlink(tempPath_.c_str());
            break;
        case Mode::Regular:
            if (!keep_ && ftruncate(fd_, startOffset_) == 0) lseek(fd_, startOffset_, SEEK_SET);
            break;
        case Mode::Held:
        case Mode::Stream: break;
    }
    held_.clear();
    closeFiles();
    g_tempActive = false;
}

}  // namespace sumpleks::files
