// `quorvel-host info FILE`: a job header with its derived values, or the
// geometry of a template file.
#include "host/info.h"

#include <cstdio>

#include "host/catalogue.h"
#include "host/cli.h"
#include "host/job_file.h"

namespace host {
namespace {

const std::vector<OptionSpec> kOptions = {};

void PrintLines(const std::string& title, const std::vector<std::string>& lines) {
    std::printf("%s\n", title.c_str());
    for (const auto& line : lines) std::printf("  %s\n", line.c_str());
}

}  // namespace

int RunInfo(int argc, char** argv) {
    const Args args("info", kOptions, argc, argv);
    if (args.Help()) {
        std::fputs(FormatHelp("info FILE",
                              "Shows a job file's header and the values the library derives from it\n"
                              "(header size, bits per pixel, line stride, complete size), or the\n"
                              "geometry of a template file (pass mask, wave mask, density template).\n"
                              "Exit code 3 when the job's header and size disagree.",
                              kOptions).c_str(), stdout);
        return kExitOk;
    }
    args.ExpectPositional(1, "the file FILE");
    const std::string path = args.Positional()[0];
    if (FileSize(path) < 0) throw HostError(kExitInput, path + ": no such file");
    if (const auto described = DescribeTemplateFile(path)) {
        PrintLines(path + ": template file", *described);
        return kExitOk;
    }
    const JobHeader header = ReadJobHeader(path);
    const bool section = path.find("~section") != std::string::npos;
    PrintLines(path + (section ? ": section file of a job" : ": job file"), DescribeJob(header, section ? -1 : FileSize(path)));
    CheckJobHeader(header, path);
    if (!section) CheckJobFile(path);
    return kExitOk;
}

}  // namespace host
