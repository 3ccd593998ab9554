// What the output does the same way on every system: held-back output kept in
// memory up to a limit, then spilled to a temporary file (output.cpp and
// output_win32.cpp make that file and pass the output on).
#include "files/output.h"

#include "files/system.h"

namespace sumpleks::files {
namespace {
constexpr std::size_t kHoldInMemory = 8 << 20;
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
    if (spillFd_ < 0) return false;
    writeFd(spillFd_, held_.data(), held_.size());
    held_.clear();
    held_.shrink_to_fit();
    return errno_ == 0;
}

void Output::closeFiles() {
    if (ownsFd_ && fd_ >= 0) sys::closeFile(fd_);
    fd_ = -1;
    if (spillFd_ >= 0) sys::closeFile(spillFd_);
    spillFd_ = -1;
}

void Output::write(std::span<const Piece> pieces) {
    if (errno_ != 0) return;
    if (mode_ != Mode::Held) return writeFd(fd_, pieces);
    for (const Piece& piece : pieces) hold(piece.data, piece.size);
}

void Output::release() {
    if (errno_ == 0 && mode_ == Mode::Held) passHeld();
}

Message Output::writeError() const {
    return systemError(name_.empty() ? Arg(standardOutput().nested()) : Arg(name_), errno_);
}

}  // namespace sumpleks::files
