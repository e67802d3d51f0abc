// `quorvel-host demo`: the whole path in one command: a template folder, the
// test chart as a job, and a print with the sample printer.
#include "host/demo.h"

#include <unistd.h>

#include <cstdio>

#include "host/cli.h"
#include "host/job_file.h"
#include "host/mkjob.h"
#include "host/print.h"
#include "host/templates.h"

namespace host {
// Writes everything below --out (default demo-out): templates in home, then a job from the --image
// pictures, or the test chart when none are given, and prints it.
int RunDemo(const Args& args) {
    const std::string out = args.String("out", "demo-out");
    MakeFolders(out);

    const int files = WriteTemplateFolder(out + "/home");
    std::printf("templates: wrote %d files below %s/home\n", files, out.c_str());

    const std::vector<ImageInks> images = ReadImages(args.All("image"));
    JobSpec wanted;
    if (!images.empty()) wanted.planes = DefaultPlanes(images);
    // The job takes the size of the first picture's first plane; otherwise the JobSpec defaults
    // stay.
    if (!images.empty() && !images[0].planes.empty()) {
        wanted.width = images[0].planes[0]->Width();
        wanted.height = images[0].planes[0]->Height();
    }
    PrintOptions o;
    o.job = out + (images.empty() ? "/chart.prn" : "/image.prn");
    WriteJob(o.job, 0, wanted, images.empty() ? ChartInks(wanted) : JobInks(images, wanted));
    std::printf("mkjob: wrote %s: %s, %u x %u pixels, %u planes, %u bit\n\n", o.job.c_str(),
                images.empty() ? "test chart" : "pictures", wanted.width, wanted.height, wanted.planes, wanted.bits);

    o.home = out + "/home";
    o.out = out;
    o.library = args.String("library", "");
    o.passes = int(args.Int("passes", 4, 1, 16));
    // With 4 passes the preview pair is {4, 9}.
    o.previewPasses = {o.passes, 2 * o.passes + 1};
    // Progress is shown only when stderr is a terminal and --quiet is absent.
    o.progress = !args.Has("quiet") && isatty(STDERR_FILENO);
    const PrintResult result = Print(o);
    std::fputs(result.Summary().c_str(), stdout);
    // Success only when the print reports coverage and that coverage is exact.
    return result.coverage && result.coverage->Exact() ? kExitOk : kExitFailed;
}

}  // namespace host
