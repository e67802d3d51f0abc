/*
 * Formats what a print shows as text: ShowProgress redraws a single progress line on standard
 * error after each pass, and PrintResult::Summary builds the end-of-print report from the result's
 * counters, per-stage times, optional coverage and previews. HeadDataShare relates the head-stream
 * rate to the measured memcpy bandwidth, and the summary prints it as a percentage.
 */
#include "host/print_summary.h"

#include <cstdio>
#include <string>

#include "host/cli.h"
#include "host/print.h"
#include "platform/simd_level.h"

namespace host {

// The bar is 30 characters wide and the leading carriage return overwrites the previous draw. For
// example, with done 3 of total 12 after 6 s, filled is 3*30/12 = 7 '#' marks and the estimate is
// 6*9/3 = 18 s left. A newline is written only once done reaches total, so later output starts on
// a fresh line.
void ShowProgress(int done, int total, double seconds, uint64_t bytes) {
    const int width = 30;
    const int filled = total > 0 ? done * width / total : width;
    const double rate = seconds > 0 ? bytes / seconds / 1e6 : 0;
    const double left = done > 0 ? seconds * (total - done) / done : 0;
    std::fprintf(stderr, "\r  [%s%s] pass %d/%d  %.1f MB/s  %.1f s left ", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(width - filled), '.').c_str(), done, total, rate, left);
    if (done == total) std::fputs("\n", stderr);
}

// Head-stream bytes per second divided by memoryBandwidth, which the summary prints divided by 1e6
// as MB/s. For example, 400 MB out in 2 s is 200 MB/s, and against 4000 MB/s this gives 0.05,
// shown as 5 %. It returns 0 when either the time or the bandwidth is not positive.
double PrintResult::HeadDataShare() const {
    return seconds > 0 && memoryBandwidth > 0 ? double(bytesOut) / seconds / memoryBandwidth : 0.0;
}

std::string PrintResult::Summary() const {
    char line[256];
    std::string s = headline + "\n";
    std::snprintf(line, sizeof line, "  passes       %d\n  bytes in     %s (job image)\n  bytes out    %s (%s)\n",
                  passes, Thousands(bytesIn).c_str(), Thousands(bytesOut).c_str(),
                  streamPath.empty() ? "not written" : streamPath.c_str());
    s += line;
    // The library reads the same processor and QUORVEL_SIMD in this process.
    std::snprintf(line, sizeof line, "  threads      %d\n  kernels      %s\n", threads,
                  platform::SimdLevelName(platform::ActiveLevel()));
    s += line;
    s += "  stage     cpu time      MB/s\n";
    // Each stage's rate is its own bytes over its own CPU time, so a stage that took no time shows
    // 0.0 rather than dividing by zero.
    for (const StageTime& st : stages) {
        std::snprintf(line, sizeof line, "  %-10s %7.3f s %9.1f\n", st.name, st.seconds,
                      st.seconds > 0 ? st.bytes / st.seconds / 1e6 : 0.0);
        s += line;
    }
    std::snprintf(line, sizeof line, "  %-10s %7.3f s %9.1f  (wall time; job image bytes through the pass loop)\n",
                  "pipeline", seconds, seconds > 0 ? bytesIn / seconds / 1e6 : 0.0);
    s += line;
    // The ratio tells how much of the whole print lay outside the pass loop; 1.00 means the loop
    // was all of it.
    std::snprintf(line, sizeof line,
                  "  %-10s %7.3f s           (wall time of the whole print, %.2f times the pass loop)\n", "print",
                  printSeconds, seconds > 0 ? printSeconds / seconds : 0.0);
    s += line;
    std::snprintf(line, sizeof line,
                  "  head data at %.0f %% of memory bandwidth (%.1f MB/s of head stream, memcpy %.0f MB/s)\n",
                  100.0 * HeadDataShare(), seconds > 0 ? bytesOut / seconds / 1e6 : 0.0, memoryBandwidth / 1e6);
    s += line;
    s += "  log          " + std::to_string(logRecords) + " records in " + logPath + "\n";
    // The coverage text and the previews are appended only when the result has them.
    if (coverage) s += coverage->Text() + "\n";
    if (!previews.empty()) {
        s += "previews:\n";
        for (const auto& p : previews) s += "  " + p + "\n";
    }
    return s;
}

}  // namespace host
