/*
 * Does the same work through the Windows API and the C runtime's descriptors, turning UTF-8 names
 * and text into wide characters where Windows takes them. Text for a console goes through a
 * ConsoleBuffer, which collects bytes and hands them to writeConsoleText; text for a file or pipe
 * stays as bytes. setUpStandardStreams has to run before the first text is written, as it sets
 * binary mode and puts the console buffers in place.
 */
#include "files/system.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <iostream>
#include <streambuf>

namespace sumpleks::sys {

std::wstring toWide(const std::string& text) {
    if (text.empty()) return {};
    // The first call only measures and the second fills. The length is passed, so no terminator is
    // counted; a length of 0 would be an error, hence the early return.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string fromWide(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

// (Windows has no such names: a path there is a file's.)
int namedDescriptor(const std::string&) { return -1; }

int openRead(const std::string& path) {
    const std::wstring wide = toWide(path);
    const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0 && errno == EACCES) {  // (what opening a folder gives here)
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) errno = EISDIR;
    }
    return fd;
}

namespace {
FileIdentity fromHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return {};
    // The index comes in two 32-bit halves; the high one is widened before the shift, or its bits
    // would be lost: high 1 and low 2 give 4294967298.
    return {info.dwVolumeSerialNumber, static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow,
            true};
}
}  // namespace

FileIdentity identity(int fd, bool regularOnly) {
    // The handle still belongs to the descriptor, so it is not closed here.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (regularOnly && GetFileType(handle) != FILE_TYPE_DISK) return {};
    return fromHandle(handle);
}

FileIdentity identity(const std::string& path) {
    // Access 0 asks for the file's attributes only, and sharing everything keeps out of the way of
    // others who have it open; without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
    const HANDLE handle = CreateFileW(toWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    const FileIdentity id = fromHandle(handle);
    CloseHandle(handle);
    return id;
}

void closeFile(int fd) { _close(fd); }

bool isDirectory(int fd) {
    struct _stati64 st {};
    return _fstati64(fd, &st) == 0 && (st.st_mode & _S_IFDIR) != 0;
}

bool isTerminal(int fd) {
    DWORD mode = 0;
    // GetConsoleMode succeeds for console handles only, so NUL, though a character device, does
    // not count as a terminal.
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

namespace {

// A console's stream: the program's UTF-8 text written as wide characters, so
// that Russian reads as Russian whatever the console's code page; a character
// cut between two writes is put together.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) pending_ += static_cast<char>(c);
        // Single characters are gathered up to 4096 bytes, or until a longer write or a flush, to
        // spare a console call for each.
        if (pending_.size() >= 4096) flush();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        flush();
        return n;
    }
    int sync() override {
        flush();
        return 0;
    }

private:
    void flush() { writeConsoleText(console_, pending_); }
    HANDLE console_;
    std::string pending_;
};

}  // namespace

void writeConsoleText(void* console, std::string& text) {
    // Up to the last whole character; the rest waits for the bytes that complete it.
    std::size_t end = text.size();
    // Looks back for the last lead byte, at most 3 bytes, as a cut-off character lacks at least
    // one of its 4. After E2 82, back is 2 and the length 3, so both bytes wait; after D0 9F, back
    // and length are both 2, and all is written.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto b = static_cast<unsigned char>(text[text.size() - back]);
        if ((b & 0xC0) == 0x80) continue;
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (length > back) end = text.size() - back;
        break;
    }
    const std::wstring wide = toWide(text.substr(0, end));
    DWORD written = 0;
    // The console may take less than it is given, so at moves on by what was written; a count of 0
    // has to end the loop, which would otherwise stay in place.
    for (std::size_t at = 0; at < wide.size(); at += written) {
        if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192)),
                           &written, nullptr) ||
            written == 0)
            break;
    }
    text.erase(0, end);
}

void setUpStandardStreams() {
    // In text mode the runtime would write each \n as \r\n and take Ctrl+Z in the input for its
    // end.
    _setmode(kStdin, _O_BINARY);
    _setmode(kStdout, _O_BINARY);
    _setmode(kStderr, _O_BINARY);
    // (Buffers that live as long as the program: the streams may be used until its very end.)
    if (isTerminal(kStderr)) std::cerr.rdbuf(new ConsoleBuffer(GetStdHandle(STD_ERROR_HANDLE)));
    if (isTerminal(kStdout)) std::cout.rdbuf(new ConsoleBuffer(GetStdHandle(STD_OUTPUT_HANDLE)));
}

void writeText(int fd, std::string_view text) {
    std::ostream& stream = fd == kStderr ? std::cerr : std::cout;
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    // On a console this reaches ConsoleBuffer's sync; elsewhere it empties the stream's own
    // buffer, so that the text is out on return.
    stream.flush();
}

std::ostream& textOutput() { return std::cout; }

}  // namespace sumpleks::sys
