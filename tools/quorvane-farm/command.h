// Running other programs without a shell: the arguments go to the program exactly as given.
#pragma once

#include <string>
#include <vector>

namespace farm {

struct CommandResult {
    bool started = false;  // false: the program could not be run at all (see output)
    int status = -1;       // exit status; 128 + the signal's number when a signal ended it
    std::string output;    // standard output and standard error together
};

// Runs the program (looked up in PATH when it has no slash) with the arguments and waits for
// it, gathering what it writes.
CommandResult run_command(const std::vector<std::string>& arguments);

}  // namespace farm
