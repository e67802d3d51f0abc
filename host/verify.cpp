/*
 * Checks a head stream against its job. The print setup gives the pass plan, and the stream is
 * mapped for the whole passes it holds. Worker threads each build a virtual printer, take pass
 * numbers from a shared atomic counter, decode each pass into dots and feed one shared Coverage.
 * Passes past the stream's end are checked as empty dots. The run passes only when the length
 * matches the plan exactly and the coverage report is exact.
 */
#include "host/verify.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "host/cli.h"
#include "host/coverage.h"
#include "host/job_file.h"
#include "host/pass_plan.h"
#include "host/profile_check.h"
#include "host/virtual_printer.h"
#include "host/worker_threads.h"
#include "platform/mapped_file.h"

namespace host {
namespace {

// "N whole passes and M bytes" for a stream that does not fit the plan.
std::string LengthFault(uint64_t size, uint64_t passBytes, int passes) {
    // Example: size 2500 and passBytes 1000 give 2 whole passes and 500 bytes of another; with a
    // 4-pass plan the text ends "cut short after pass 1".
    const uint64_t whole = size / passBytes, rest = size % passBytes;
    std::string text = "the stream holds " + Thousands(size) + " bytes: " + std::to_string(whole) + " passes of " +
                       Thousands(passBytes) + " bytes";
    if (rest) text += " and " + Thousands(rest) + " bytes of another";
    text += ", the plan has " + std::to_string(passes) + " passes";
    return text + (whole < uint64_t(passes) ? " (cut short after pass " + std::to_string(int64_t(whole) - 1) + ")"
                                            : " (longer than the plan)");
}

}  // namespace

int RunVerify(const Args& args) {
    const std::string streamPath = args.Positional()[0];
    const std::string job = args.String("job", "");
    if (job.empty()) throw HostError(kExitUsage, "verify: give the job with --job JOB");
    const PrintSetup setup = PreparePrint(job, args.String("profile", ""), PassCountOption(args, "verify"),
                                          args.String("home", ""), "verify");
    const PassPlan& plan = setup.plan;

    platform::File file;
    if (!file.OpenRead(streamPath)) throw HostError(kExitInput, streamPath + ": cannot open the head stream");
    const int64_t size = file.Size();
    const uint64_t passBytes = uint64_t(plan.head.streamBytes);
    // Only whole passes are decoded, at most the plan's count; a negative size counts as zero, and
    // a trailing partial pass is never read.
    const int passes = int(std::min<uint64_t>(uint64_t(plan.passes), uint64_t(std::max<int64_t>(size, 0)) / passBytes));
    platform::View view;
    // With no whole pass nothing is mapped, and every pass is checked with zero stream bytes.
    if (passes > 0 && !view.Map(file, 0, size_t(uint64_t(passes) * passBytes)))
        throw HostError(kExitInput, streamPath + ": cannot map the head stream");

    PreviewPaths paths;
    if (args.Has("out")) {
        const std::string out = args.String("out", "");
        MakeFolders(out);
        paths = {out + "/job.png", out + "/composite.png", out + "/coverage.png", out + "/heads.png"};
    }
    Coverage coverage(job, setup.header, plan, setup.masks ? &*setup.masks : nullptr,
                      uint8_t(setup.profile.plan.dropLevel), paths.Any());
    const int threads = int(args.Int("threads", std::max(1u, std::thread::hardware_concurrency()), 1, 256));
    // Each fetch_add hands one pass to exactly one thread, so passes finish in no fixed order.
    std::atomic<int> next{0};
    auto decode = [&] {
        // Each thread owns its printer and dots buffer because Decode writes into the printer's
        // own area.
        VirtualPrinter printer(RotateDescriptor(setup.profile, plan.head), CopyDescriptor(setup.profile, plan.head));
        // A printer that sizes a pass differently from the plan would misread every pass, so the
        // run stops.
        if (printer.StreamBytes() != passBytes)
            throw HostError(kExitFailed, "the virtual printer reads " + std::to_string(printer.StreamBytes()) +
                                             " bytes a pass where the plan has " + std::to_string(passBytes));
        std::vector<uint8_t> dots(printer.DotsBytes());
        // The passes past the stream's end fire nothing.
        for (int k; (k = next.fetch_add(1)) < plan.passes;) {
            const uint8_t* stream = view.Data() + uint64_t(k) * passBytes;
            if (k < passes) printer.Decode(stream, dots.data());
            else std::fill(dots.begin(), dots.end(), 0);
            coverage.CheckPass(k, dots.data(), stream, k < passes ? passBytes : 0);
        }
    };
    RunOnThreads(threads, decode);

    const CoverageReport report = coverage.Finish(paths, threads);
    std::printf("verified %s against %s with %s: %d of %d passes\n", streamPath.c_str(), job.c_str(),
                setup.profile.source.c_str(), passes, plan.passes);
    // A stream longer than the plan was capped above but still fails here.
    const bool whole = uint64_t(size) == uint64_t(plan.passes) * passBytes;
    if (!whole) std::printf("stream: %s\n", LengthFault(uint64_t(size), passBytes, plan.passes).c_str());
    std::printf("%s\n", report.Text().c_str());
    return whole && report.Exact() ? kExitOk : kExitFailed;
}

}  // namespace host
