/*
 * Times a memcpy over a buffer sized from the job, clamped to 1–64 MiB, and keeps the best of
 * three runs. A 200 MiB job copies 64 MiB.
 */
#include "host/memory_bandwidth.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/stage_clock.h"

namespace host {

double MemoryBandwidth(uint64_t jobBytes) {
    const size_t bytes = size_t(std::clamp<uint64_t>(jobBytes, 1 << 20, 64 << 20));
    std::vector<uint8_t> from(bytes, 0x5a), to(bytes, 0);
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        const double seconds = Seconds(Clock::now() - start);
        // A run timed as zero is skipped, since it would divide by zero.
        if (seconds > 0 && to[bytes / 2] == from[bytes / 2]) best = std::max(best, double(bytes) / seconds);
    }
    return best;
}

}  // namespace host
