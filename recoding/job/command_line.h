// A command line read into the options of the table, by name with their values
// as typed, and the files it names; and the help that describes it. The rules
// of a command line are the library's, so that its mistakes are told in the
// user's language like every other message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "job/options.h"
#include "messages/messages.h"

namespace sumpleks {

struct CommandLine {
    enum class Ask { Run, Help, Version };
    Ask ask = Ask::Run;
    Given given;                     // each option once, in the order given
    std::vector<std::string> files;  // as typed ("-" for standard input)
    Message error;                   // a usage error: nothing else is to be used
};

// Reads argv[1..argc): the options of the table and -h/--help, -V/--version;
// short flags may be joined (-qz); a value follows its option as the next word,
// after "=" (--format=bin) or joined to a letter (-oFILE); "--" ends the
// options; every other word is a file. A long option is taken by its whole name
// only, so that a script never changes meaning when an option is added.
CommandLine readCommandLine(int argc, char* const* argv);

// What --help prints for program.
std::string helpText(std::string_view program, Lang lang);

}  // namespace sumpleks
