// The output of sumpleks-cli.
//
// A named file is written to a temporary file beside it and renamed over it only
// when everything succeeded: whole or not at all. Standard output (or a
// descriptor named as /dev/stdout, /dev/fd/N) into a regular file is written in
// place and cut back to where it started on failure, unless a message has gone
// into that same file (2>&1): a message is never erased. A pipe, a terminal or
// a device is written as the output is made, as cat writes: what a reader has
// taken cannot be taken back, so a failure there leaves it a part, and the exit
// status and the message say so. Only --strict, which promises that nothing is
// written when it fails, holds a stream's output back (in memory, then in a
// temporary file) until the end.
//
// A write that fails ends the run at once (write() throws WriteFailed); a
// reader that quits (a broken pipe) ends the process quietly, by SIGPIPE, as it
// ends cat.
#pragma once

#include <string>

#include "formats/formats.h"
#include "messages/messages.h"

namespace sumpleks::files {

using sumpleks::Message;

class Output final : public Sink {
public:
    // What write() throws when the output cannot be written: commit() then says why.
    struct WriteFailed {};

    // path "-" is standard output; /dev/stdout, /dev/fd/N and the like are the
    // descriptors they name; a pipe or a device is written to as it is. whole:
    // hold a stream's output back until commit() (--strict). On failure returns
    // nullptr and sets error.
    static std::unique_ptr<Output> open(const std::string& path, bool whole, Message& error);
    ~Output() override;

    void write(std::span<const Piece> pieces) override;
    // Passes on held-back output now: what was written so far stands whatever comes after.
    void release() override;
    // A message went to standard error: where that is this output's file, what
    // is in it now stays there, cut back or not.
    void messageWritten();
    // Makes the output final. False (with error set) when any write failed.
    bool commit(Message& error);
    // Leaves no trace of this run's output, where that can be done: a stream
    // keeps what its reader has.
    void discard();

private:
    enum class Mode {
        File,     // a named file: a temporary file renamed over it at the end
        Regular,  // a descriptor into a regular file: cut back on failure
        Held,     // a stream held back (--strict; on Windows, a redirection into a file): passed on at the end
        Stream,   // a pipe, a terminal, a device: written as it comes
    };
    Output() = default;
    // The kinds of output, set up; false with error set (the POSIX half).
    bool openDevice(const std::string& path, unsigned mode, bool whole, Message& error);
    bool openDescriptor(int fd, bool whole, Message& error);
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

    Mode mode_ = Mode::Stream;
    int fd_ = -1;  // where bytes go now
    bool ownsFd_ = false;
    std::string name_;        // for messages; empty for standard output
    std::string path_;        // the named output file
    std::string tempPath_;    // its temporary twin
    bool anonymous_ = false;  // the temporary file has no name yet (O_TMPFILE)
    bool tempNamed_ = false;  // the temporary file exists under tempPath_
    long long startOffset_ = 0;
    bool sharesErrors_ = false;  // a regular file that standard error writes to as well
    bool keep_ = false;          // a message went into it: never cut back
    std::string held_;           // held-back output not yet spilled
    int spillFd_ = -1;           // held-back output past the memory limit
    std::string spillFolder_;    // where that goes, for the message when it cannot
    bool spillFailed_ = false;
    int errno_ = 0;  // first write error
    bool done_ = false;
    bool console_ = false;        // Windows: standard output is a console, written as wide characters
    std::string pendingConsole_;  // Windows: the end of a character cut between two passes to the console
};

// Removes a temporary output file if the program is stopped by a signal (or,
// on Windows, by Ctrl+C or the console closing).
void installCleanupOnSignals();

}  // namespace sumpleks::files
