// The output written whole or not at all, on Windows: a named file is written
// to a temporary file in its folder and moved over it in one step at the end;
// Ctrl+C or a closed console leaves nothing behind.
#include "files/output.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "messages/messages.h"
#include "files/system.h"

namespace sumpleks::files {
namespace {

// The temporary file to remove if the program is stopped.
wchar_t g_tempPath[32768];
std::atomic<bool> g_tempActive{false};

BOOL WINAPI onConsoleEvent(DWORD) {
    // (Opened with FILE_SHARE_DELETE: deleting it while it is open removes it when the process ends.)
    if (g_tempActive.load()) DeleteFileW(g_tempPath);
    return FALSE;  // and then the usual end
}

std::string lastError() {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : L"unknown error";
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return sys::fromWide(message);
}

std::wstring folderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::wstring nameOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A new file at path, open for writing as a file descriptor, that may be deleted while open; -1 on failure.
int createFile(const std::wstring& path, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd;
}

}  // namespace

void installCleanupOnSignals() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

std::unique_ptr<Output> Output::open(const std::string& path, bool whole, Message& error) {
    std::unique_ptr<Output> output(new Output());
    if (path == "-") {
        output->fd_ = sys::kStdout;
        // A console or a pipe is written as the output is made (as wide
        // characters to a console); a file (> or >>) is held back, and written
        // only at the end: a redirected standard output cannot always be cut
        // back (Wine's cannot).
        const DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(sys::kStdout)));
        output->console_ = sys::isTerminal(sys::kStdout);
        if (type == FILE_TYPE_DISK && !output->console_) output->mode_ = Mode::Held;
        else output->mode_ = whole ? Mode::Held : Mode::Stream;
        return output;
    }
    const std::wstring wide = sys::toWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = systemError(path, EISDIR);
        return nullptr;
    }
    output->name_ = output->path_ = path;
    // A device (NUL, a serial port) is written to as it is; there is nothing to replace.
    const HANDLE existing = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        if (GetFileType(existing) != FILE_TYPE_DISK) {
            output->fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(existing), _O_BINARY);
            output->ownsFd_ = true;
            output->mode_ = whole ? Mode::Held : Mode::Stream;
            return output;
        }
        CloseHandle(existing);
    }
    output->mode_ = Mode::File;
    const std::wstring folder = folderOf(wide), name = nameOf(wide);
    for (unsigned attempt = 0; attempt < 100 && output->fd_ < 0; ++attempt) {
        const std::wstring temp = folder + L"\\." + name + L".sumpleks-" + std::to_wstring(GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(attempt);
        output->fd_ = createFile(temp);
        if (output->fd_ >= 0) {
            output->tempPath_ = sys::fromWide(temp);
            output->tempNamed_ = true;
            if (temp.size() < sizeof g_tempPath / sizeof g_tempPath[0]) output->nameTemp();
        } else if (GetLastError() != ERROR_FILE_EXISTS) {
            error = Message("system.failed",
                            {{"what", path}, {"reason", Message("system.other", {{"text", lastError()}}).nested()}});
            return nullptr;
        }
    }
    if (output->fd_ < 0) {
        error = Message("files.no-temp", {{"file", path}});
        return nullptr;
    }
    output->ownsFd_ = true;
    return output;
}

void Output::nameTemp() {
    const std::wstring temp = sys::toWide(tempPath_);
    std::memcpy(g_tempPath, temp.c_str(), (temp.size() + 1) * sizeof(wchar_t));
    g_tempActive = true;
    tempNamed_ = true;
}

void Output::writeFd(int fd, const char* data, std::size_t n) {
    while (n > 0 && errno_ == 0) {
        const int w = _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(n, 1 << 30)));
        if (w < 0) {
            errno_ = errno;
            return;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

void Output::writeFd(int fd, std::span<const Piece> pieces) {
    for (const Piece& piece : pieces) {
        if (console_ && fd == fd_) {  // (as wide characters, whole ones at a time)
            pendingConsole_.append(piece.data, piece.size);
            sys::writeConsoleText(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)), pendingConsole_);
        } else {
            writeFd(fd, piece.data, piece.size);
        }
    }
}

// (No redirection into a file is written in place here: it is held.)
void Output::messageWritten() {}

int Output::openSpillFile() {
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    spillFolder_ = length > 0 ? sys::fromWide(folder) : std::string("%TEMP%");
    if (length == 0 || GetTempFileNameW(folder, L"smp", 0, name) == 0) {
        errno_ = ENOSPC;
        return -1;
    }
    DeleteFileW(name);  // (GetTempFileName made it; it is made again, to go when closed)
    const int fd = createFile(name, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
    if (fd < 0) errno_ = ENOSPC;
    return fd;
}

void Output::passHeld() {
    // Passed on: as wide characters to a console, as bytes to a pipe.
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    const auto pass = [&](const char* data, std::size_t n) {
        if (!console_) return writeFd(fd_, data, n);
        pendingConsole_.append(data, n);
        sys::writeConsoleText(console, pendingConsole_);
    };
    pass(held_.data(), held_.size());
    held_.clear();
    if (spillFd_ >= 0 && errno_ == 0) {
        _lseeki64(spillFd_, 0, SEEK_SET);
        char buffer[1 << 16];
        for (int got; errno_ == 0 && (got = _read(spillFd_, buffer, sizeof buffer)) > 0;)
            pass(buffer, static_cast<std::size_t>(got));
        _close(spillFd_);
        spillFd_ = -1;
    }
}

bool Output::commit(Message& error) {
    done_ = true;
    if (errno_ == 0 && mode_ == Mode::Held) passHeld();
    if (errno_ == 0 && mode_ == Mode::File) {
        if (_commit(fd_) != 0) errno_ = errno;
        _close(fd_);
        fd_ = -1;
        if (errno_ == 0 && !MoveFileExW(sys::toWide(tempPath_).c_str(), sys::toWide(path_).c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error = Message("system.failed",
                            {{"what", name_}, {"reason", Message("system.other", {{"text", lastError()}}).nested()}});
            discard();
            return false;
        }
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
    closeFiles();
    switch (mode_) {
        case Mode::File:
            if (tempNamed_) DeleteFileW(sys::toWide(tempPath_).c_str());
            break;
        case Mode::Regular:  // (not used here: such an output is held)
        case Mode::Held:
        case Mode::Stream: break;
    }
    held_.clear();
    g_tempActive = false;
}

}  // namespace sumpleks::files
