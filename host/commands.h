// The command table of quorvel-host: each command's name, texts, arguments
// and the function that does its work. Reading the options, --help and the
// positional arguments is done here once, for every command.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/cli.h"

namespace host {

// How many positional arguments a command takes; `what` names them when
// too few are given.
struct Positionals {
    size_t least;
    size_t most;
    const char* what;
};

struct Command {
    const char* name;
    const char* summary;  // its line in the command list
    const char* usage;    // the usage line after "quorvel-host "
    const char* help;     // what --help says it does
    Positionals positionals;
    const std::vector<OptionSpec>* options;
    int (*run)(const Args& args);
};

// Every command, in the order the command list shows them.
const std::vector<Command>& Commands();

// The command called `name`; nullptr when there is none.
const Command* FindCommand(const std::string& name);

// Reads the arguments by the command's row: --help writes the help text;
// otherwise the positional arguments are checked and the command runs.
// HostError(kExitUsage) for an unknown option or a wrong argument count.
int RunCommand(const Command& command, int argc, char** argv);

}  // namespace host
