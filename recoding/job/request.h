// A person's request as a front end has it (the options by name with their
// values as typed, the inputs by name, the output's name), and the job the
// library makes of it: the settings, and what each input is. Every rule of
// which inputs and outputs go together is here, so that each front end gets
// them all and keeps none of its own.
#pragma once

#include <string>
#include <vector>

#include "job/options.h"
#include "machines.h"
#include "messages/messages.h"
#include "run/settings.h"

namespace sumpleks::job {

struct Request {
    Given given;
    std::vector<std::string> inputs;  // as named ("-": standard input); none: standard input
    std::string output;               // a file's name; empty: standard output
    bool outputIsTerminal = false;    // the output is where a person reads
    bool messagesToTerminal = false;  // and so are the messages (a long read shows its progress)
    bool recoded = false;             // the inputs are the machine's codes already (a window's output area)
};

struct Decided {
    Settings settings;
    std::vector<std::string> inputs;  // as named, standard input ("-") where none was
    std::vector<const MachineInfo*>
        tapes;            // for each input, the machine whose tape (file or recording) it is, or nullptr
    bool dryRun = false;  // --source: list the literals that would change, write nothing
    Message warning;      // to tell before the run (a tape file named for another machine), or empty
};

// Checks the request and settles it into decided; a usage error, or empty.
Message decide(const Request& request, Decided& decided);

// An input's name in messages: "<stdin>" for "-".
std::string inputName(const std::string& input);

}  // namespace sumpleks::job
