// The output of sumpleks-cli, written whole or not at all.
//
// A named file is written to a temporary file beside it and renamed over it only
// when everything succeeded. Standard output that is a regular file is cut back
// to where it started on failure. Standard output that is a pipe or a terminal is
// held back (in memory, then in a temporary file) and passed on only at the end,
// so a reader never sees half an output followed by an error; or where what
// was written so far is final (a block decoded from a recording as it plays).
#pragma once

#include <string>

#include "formats/formats.h"
#include "messages/messages.h"

namespace sumpleks::files {

using sumpleks::Message;

class Output final : public Sink {
public:
    // path "-" is standard output; an existing device or pipe is written to as it is. On failure returns nullptr and
    // sets error.
    static std::unique_ptr<Output> open(const std::string& path, Message& error);
    ~Output() override;

    void write(std::span<const Piece> pieces) override;
    // Passes on held-back output now: what was written so far stands whatever comes after.
    void release() override;
    // Makes the output final. False (with error set) when any write failed.
    bool commit(Message& error);
    // Leaves no trace of this run's output.
    void discard();

private:
    enum class Mode {
        File,     // a named file: a temporary file renamed over it at the end
        Regular,  // standard output into a regular file: cut back on failure
        Held,     // a pipe or a terminal: passed on at the end
        Direct,   // a device: written as it comes
    };
    Output() = default;
    // The three kinds of output, set up; false with error set (the POSIX half).
    bool openDevice(const std::string& path, unsigned mode, Message& error);
    bool openStandardOutput(Message& error);
    bool openFile(const std::string& path, Message& error);
    void writeFd(int fd, const char* data, std::size_t n);
    void writeFd(int fd, std::span<const Piece> pieces);
    void hold(const char* data, std::size_t n);
    void passHeld();
    bool spill();
    // A temporary file that goes when it is closed, for spill(); -1 with errno_ set.
    int openSpillFile();
    void closeFiles();
    // The first failed write, as the message about this output says it.
    Message writeError() const;
    void nameTemp();

    Mode mode_ = Mode::Direct;
    int fd_ = -1;  // where bytes go now
    bool ownsFd_ = false;
    std::string name_;        // for messages; empty for standard output
    std::string path_;        // the named output file
    std::string tempPath_;    // its temporary twin
    bool anonymous_ = false;  // the temporary file has no name yet (O_TMPFILE)
    bool tempNamed_ = false;  // the temporary file exists under tempPath_
    long long startOffset_ = 0;
    std::string held_;  // held-back output not yet spilled
    int spillFd_ = -1;  // held-back output past the memory limit
    int errno_ = 0;     // first write error
    bool done_ = false;
    bool console_ = false;  // Windows: standard output is a console, written as wide characters
    std::string pendingConsole_;  // Windows: the end of a character cut between two passes to the console
};

// Removes a temporary output file if the program is stopped by a signal (or,
// on Windows, by Ctrl+C or the console closing).
void installCleanupOnSignals();

}  // namespace sumpleks::files
