/*
 * Builds the opening of each message on the stream it is given and hands that stream back, so the
 * caller can go on writing to it.
 */
#include "run/messages.h"

#include <cerrno>
#include <cstring>

namespace sumpleks {

std::string systemError(std::string_view what, int errnum) {
    // strerror may reuse its buffer on a later call, so its text is copied into a string at once.
    const std::string text = errnum == EISDIR ? "is a directory" : std::strerror(errnum);
    return what.empty() ? text : std::string(what) + ": " + text;
}

std::ostream& message(std::ostream& out, Severity severity, const Place& place) {
    if (place.line > 0) {
        const char* word = severity == Severity::Error ? "error" : severity == Severity::Warning ? "warning" : "note";
        return out << place.file << ':' << place.line << ':' << place.column << ": " << word << ": ";
    }
    out << kProgramName << ": ";
    if (!place.file.empty()) out << place.file << ": ";
    return out;
}

}  // namespace sumpleks
