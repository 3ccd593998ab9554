// What sumpleks-cli asks of the operating system beyond standard C++, with one
// implementation for POSIX systems (system_posix.cpp) and one for Windows
// (system_win32.cpp). File names are UTF-8 strings on both.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace sumpleks::sys {

inline constexpr int kStdin = 0, kStdout = 1, kStderr = 2;

// The open descriptor a name stands for: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N and /proc/self/fd/N give N; -1 for any other name. (Opened by its
// name, such a file would be a file of its own, at offset 0 and not appending:
// the descriptor is the one the shell opened, at its place.)
int namedDescriptor(const std::string& path);
// Opens a file to read; -1 with errno set.
int openRead(const std::string& path);
// Closes a file opened here.
void closeFile(int fd);

// What tells one file from another, to refuse an output that is also an input.
struct FileIdentity {
    std::uint64_t device = 0, file = 0;
    bool known = false;
    bool operator==(const FileIdentity& other) const {
        return known && other.known && device == other.device && file == other.file;
    }
};
// The identity of an open file; with regularOnly, unknown unless it is a regular file.
FileIdentity identity(int fd, bool regularOnly = false);
// The identity of the file at path, unknown when there is none.
FileIdentity identity(const std::string& path);
bool isDirectory(int fd);
// Standard output (or error) is a terminal or console, where a person reads.
bool isTerminal(int fd);

// Sets up the standard streams: binary input and output (Windows), and text on
// a console written as readable characters.
void setUpStandardStreams();
// Writes text on standard output or standard error (kStdout, kStderr), on a
// console as readable characters; standard error a line at a time, as given.
void writeText(int fd, std::string_view text);
// Standard output as a stream of text, written as writeText writes it.
std::ostream& textOutput();

#ifdef _WIN32
std::wstring toWide(const std::string& text);
std::string fromWide(const std::wstring& wide);
// Writes the whole UTF-8 characters of text to a console as wide characters and
// removes them from text (a character cut off at its end stays for the next call).
void writeConsoleText(void* console, std::string& text);
#endif

}  // namespace sumpleks::sys
