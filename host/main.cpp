// quorvel-host: stands in for the print server. It loads the core module
// with dlopen and drives it through a whole job; its other subcommands make
// what a print needs (template folder, job files) and look at files.
#include <cstdio>
#include <exception>
#include <string>

#include "host/cli.h"
#include "host/commands.h"

namespace {

int Usage(FILE* out) {
    std::fprintf(out, "usage: quorvel-host COMMAND [options] [args]\n\ncommands:\n");
    for (const host::Command& c : host::Commands()) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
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
    const host::Command* command = host::FindCommand(verb);
    if (command == nullptr) {
        std::fprintf(stderr, "quorvel-host: unknown command \"%s\"\n", verb.c_str());
        return Usage(stderr);
    }
    try {
        return host::RunCommand(*command, argc - 2, argv + 2);
    } catch (const host::HostError& e) {
        std::fprintf(stderr, "quorvel-host: %s\n", e.what());
        return e.Code();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-host: %s: %s\n", command->name, e.what());
        return host::kExitFailed;
    }
}
