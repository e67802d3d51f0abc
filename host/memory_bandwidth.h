// The machine's memory bandwidth, measured in the same run as the print it
// is compared with.
#pragma once

#include <cstdint>

namespace host {

// memcpy bandwidth in bytes per second over a buffer as large as the job,
// at most 64 MiB (beyond the caches the rate no longer depends on the size,
// and the print's memory stays the same for every job size).
double MemoryBandwidth(uint64_t jobBytes);

}  // namespace host
