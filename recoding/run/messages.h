// Every message of sumpleks-cli, in one form:
//
//   FILE:LINE:COLUMN: error: WHAT     where a place in a file is known
//                                     (warning: and note: the same way)
//   sumpleks-cli: FILE: WHAT          where only the file is
//   sumpleks-cli: WHAT                about the run as a whole
//
// The caller writes WHAT and the line's end on the stream it gets back.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace sumpleks {

// The program's name, as every message without a place begins: "sumpleks-cli: ...".
inline constexpr const char* kProgramName = "sumpleks-cli";

// How messages name standard input, wherever they name it.
inline constexpr std::string_view kStdinName = "<stdin>";

enum class Severity { Error, Warning, Note };

struct Place {
    std::string_view file;                 // empty: the run as a whole
    std::uint64_t line = 0, column = 0;    // 0: not known
};

std::ostream& message(std::ostream& out, Severity severity, const Place& place = {});
inline std::ostream& error(std::ostream& out, const Place& place = {}) { return message(out, Severity::Error, place); }
inline std::ostream& warning(std::ostream& out, const Place& place = {}) {
    return message(out, Severity::Warning, place);
}
inline std::ostream& note(std::ostream& out, const Place& place = {}) { return message(out, Severity::Note, place); }

// What the system said of a failure: "WHAT: " and the text of errnum (as
// strerror gives it, but "is a directory" on every system), or the text alone
// when what is empty. As in error(errnum) of coreutils, every message about a
// failed system call is made by this one.
std::string systemError(std::string_view what, int errnum);
// An error about the run (or a file, in place) made by systemError.
inline std::ostream& error(std::ostream& out, const Place& place, std::string_view what, int errnum) {
    return error(out, place) << systemError(what, errnum);
}

}  // namespace sumpleks
