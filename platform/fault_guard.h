// Reads of mapped views that survive the file being cut short.
//
// Reading a page of a mapped file that another process has truncated raises
// SIGBUS. The guards below catch that fault on the calling thread and report
// the work as failed; faults anywhere else keep their usual effect.
#pragma once

#include <cstddef>

namespace platform {

// Runs `body(context)`; false when reading memory inside it faulted, in which
// case the body was left at the faulting access. A guarded body cannot throw
// and must not hold anything whose destructor has to run, since a fault
// leaves it without unwinding.
bool GuardedRun(void (*body)(void*) noexcept, void* context);

// Copies `bytes` from `src` to `dst`; false when reading `src` faulted.
bool GuardedCopy(void* dst, const void* src, size_t bytes);

}  // namespace platform
