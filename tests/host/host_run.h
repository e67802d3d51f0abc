// Running quorvel-host as a user does, for the end-to-end tests.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace hosttest {

struct HostRun {
    int code;
    std::string out;
    std::string err;
};

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs quorvel-host with `args` (words without spaces or quotes), after the
// shell commands `before` (e.g. a ulimit); its standard output and error go
// through files in the folder `outputs`.
inline HostRun RunHost(const std::string& outputs, const std::string& args, const std::string& before = "") {
    const std::string out = outputs + "/stdout.txt", err = outputs + "/stderr.txt";
    const std::string command = before + QUORVEL_HOST_EXE + " " + args + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

inline HostRun Host(const testsupport::TempDir& dir, const std::string& args, const std::string& before = "") {
    return RunHost(dir.Path(), args, before);
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace hosttest
