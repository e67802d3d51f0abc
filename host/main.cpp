// quorvel-host: stands in for the print server. It loads the core module
// with dlopen and drives it through a whole job; its other subcommands make
// what a print needs (template folder, job files) and look at files.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "host/cli.h"
#include "host/demo.h"
#include "host/info.h"
#include "host/mkjob.h"
#include "host/print.h"
#include "host/profile.h"
#include "host/templates.h"
#include "host/verify.h"

namespace {

struct Command {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"templates", "write a complete template folder", host::RunTemplates},
    {"mkjob", "make a job file from pictures or the test chart", host::RunMkjob},
    {"info", "show a job header or a template file's geometry", host::RunInfo},
    {"print", "print a job through the core module into a head stream", host::RunPrint},
    {"profile", "show or check the printer profile print would use", host::RunProfile},
    {"verify", "read a head stream back and check every dot against the job", host::RunVerify},
    {"demo", "templates + test chart + print with the sample printer", host::RunDemo},
};

int Usage(FILE* out) {
    std::fprintf(out, "usage: quorvel-host COMMAND [options] [args]\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    std::fprintf(out,
                 "\n'quorvel-host COMMAND --help' describes a command.\n"
                 "exit codes: 0 done, 1 the library or the pipeline failed, 2 bad arguments,\n"
                 "3 bad input file, 4 bad printer profile, 5 template folder incomplete,\n"
                 "6 another print server holds the server lock\n");
    return out == stdout ? host::kExitOk : host::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(stderr);
    const std::string verb = argv[1];
    if (verb == "--help" || verb == "help") return Usage(stdout);
    for (const Command& c : kCommands) {
        if (verb != c.name) continue;
        try {
            return c.run(argc - 2, argv + 2);
        } catch (const host::HostError& e) {
            std::fprintf(stderr, "quorvel-host: %s\n", e.what());
            return e.Code();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quorvel-host: %s: %s\n", c.name, e.what());
            return host::kExitFailed;
        }
    }
    std::fprintf(stderr, "quorvel-host: unknown command \"%s\"\n", verb.c_str());
    return Usage(stderr);
}
