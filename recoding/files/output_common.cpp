// What the output does the same way on every system: held-back output kept in
// memory up to a limit, then spilled to a temporary file (output_posix.cpp and
// output_win32.cpp make that file and pass the output on), and a failed write
// ending the run.
#include "files/output.h"

#include "files/system.h"

namespace sumpleks::files {
namespace {
// (Any text for the machine fits: its memory is 64 KiB at most.)
constexpr std::size_t kHoldInMemory = 1 << 20;
}  // namespace

Output::~Output() {
    if (!done_) discard();
}

void Output::hold(const char* data, std::size_t n) {
    if (spillFd_ < 0) {
        if (held_.size() + n <= kHoldInMemory) {
            held_.append(data, n);
            return;
        }
        if (!spill()) return;
    }
    writeFd(spillFd_, data, n);
}

bool Output::spill() {
    spillFd_ = openSpillFile();
    spillFailed_ = true;  // (until the held output is in it)
    if (spillFd_ < 0) return false;
    writeFd(spillFd_, held_.data(), held_.size());
    held_.clear();
    held_.shrink_to_fit();
    spillFailed_ = errno_ != 0;
    return errno_ == 0;
}

void Output::closeFiles() {
    if (ownsFd_ && fd_ >= 0) sys::closeFile(fd_);
    fd_ = -1;
    if (spillFd_ >= 0) sys::closeFile(spillFd_);
    spillFd_ = -1;
}

void Output::write(std::span<const Piece> pieces) {
    if (errno_ == 0) {
        if (mode_ != Mode::Held) {
            writeFd(fd_, pieces);
        } else {
            for (const Piece& piece : pieces) {
                hold(piece.data, piece.size);
                if (spillFd_ >= 0 && errno_ != 0) spillFailed_ = true;
            }
        }
    }
    if (errno_ != 0) throw WriteFailed{};
}

void Output::release() {
    if (errno_ == 0 && mode_ == Mode::Held) passHeld();
    if (errno_ != 0) throw WriteFailed{};
}

Message Output::writeError() const {
    // (held back for --strict: the folder of temporary files is what failed, not the output)
    if (spillFailed_) return systemError(Message("files.temp-in", {{"folder", spillFolder_}}).nested(), errno_);
    return systemError(name_.empty() ? Arg(standardOutput().nested()) : Arg(name_), errno_);
}

}  // namespace sumpleks::files
