// `quorvel-host print`: the command's options, read into PrintOptions, and
// the summary it writes.
#include "host/print.h"

#include <unistd.h>

#include <cstdio>

#include "host/cli.h"
#include "host/job_file.h"
#include "host/pass_plan.h"
#include "host/print_json.h"

namespace host {
namespace {

// Reads the command line into PrintOptions. A profile path that FileSize reports as absent only
// draws a warning on stderr; the path stays in o.profile and is passed on to Print.
PrintOptions ReadPrintOptions(const Args& args) {
    PrintOptions o;
    o.job = args.Positional()[0];
    o.profile = args.String("profile", "");
    if (!o.profile.empty() && FileSize(o.profile) < 0)
        std::fprintf(stderr, "quorvel-host: %s not found, printing with the sample printer\n", o.profile.c_str());
    o.home = args.String("home", "");
    o.out = args.String("out", o.out);
    o.library = args.String("library", "");
    o.passes = PassCountOption(args, "print");
    const std::string delivery = args.String("delivery", "file");
    if (delivery == "file") o.delivery = Delivery::kFile;
    else if (delivery == "growing") o.delivery = Delivery::kGrowing;
    else if (delivery == "sections") o.delivery = Delivery::kSections;
    else throw HostError(kExitUsage, "print: --delivery " + delivery + ": file, growing or sections");
    o.sectionLines = uint32_t(args.Int("sectionlines", 0, 1, 1 << 20));
    // Each repeated --preview-pass adds one pass number; a value that does not parse or is
    // negative stops the command with kExitUsage. Numbers beyond the job's passes are not checked
    // here; PassPreviews simply never meets them.
    for (const std::string& k : args.All("preview-pass")) {
        const auto v = ParseInt(k);
        if (!v || *v < 0) throw HostError(kExitUsage, "print: --preview-pass " + k + ": not a pass number");
        o.previewPasses.push_back(int(*v));
    }
    o.previews = !args.Has("no-previews");
    // --no-previews also drops the pass pictures asked for with --preview-pass.
    if (!o.previews) o.previewPasses.clear();
    o.coverage = !args.Has("no-coverage");
    o.writeStream = !args.Has("no-stream");
    o.lockWait = double(args.Int("lock-wait", 30, 0, 3600));
    o.threads = int(args.Int("threads", 0, 1, 256));
    // Progress is shown only when stderr is a terminal and --quiet is absent, so redirected output
    // carries no progress lines.
    o.progress = !args.Has("quiet") && isatty(STDERR_FILENO);
    return o;
}

}  // namespace

int RunPrint(const Args& args) {
    const PrintResult result = Print(ReadPrintOptions(args));
    // With --json the JSON text gets its newline here; otherwise the Summary text is written.
    // Failures leave Print as HostError, so this only returns kExitOk.
    std::fputs((args.Has("json") ? PrintResultJson(result) + "\n" : result.Summary()).c_str(), stdout);
    return kExitOk;
}

}  // namespace host
