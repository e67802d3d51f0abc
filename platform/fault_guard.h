// Copies out of mapped views that survive the file being cut short.
//
// Reading a page of a mapped file that another process has truncated raises
// SIGBUS. GuardedCopy catches that fault on the calling thread and reports
// the copy as failed; faults anywhere else keep their usual effect.
#pragma once

#include <cstddef>

namespace platform {

// Copies `bytes` from `src` to `dst`; false when reading `src` faulted.
bool GuardedCopy(void* dst, const void* src, size_t bytes);

}  // namespace platform
