// Work on mapped views and host buffers that survives a fault.
//
// Reading a page of a mapped file that another process has truncated raises
// SIGBUS; touching a host's buffer that is shorter than the sizes handed in
// with it raises SIGSEGV. The guards below catch those faults on the calling
// thread and report the work as failed; faults outside a guard keep their
// usual effect.
#pragma once

#include <cstddef>

namespace platform {

// Runs `body(context)`; false when reading memory inside it faulted, in which
// case the body was left at the faulting access. A guarded body cannot throw
// and must not hold anything whose destructor has to run, since a fault
// leaves it without unwinding.
bool GuardedRun(void (*body)(void*) noexcept, void* context);

// Copies `bytes` from `src` to `dst`; false when reading `src` or writing
// `dst` faulted.
bool GuardedCopy(void* dst, const void* src, size_t bytes);

// Copies the NUL-terminated text at `src`, terminator included, into `dst`
// of `capacity` bytes; false when reading it faulted or it does not fit
// (`dst` then holds an empty text).
bool GuardedCopyText(char* dst, size_t capacity, const char* src);

// Runs `body()` under one guard; false when it faulted. The same rules as
// for GuardedRun: the body does not throw and holds nothing that needs its
// destructor when a fault leaves it.
template <typename Body>
bool Guarded(Body& body) {
    return GuardedRun([](void* b) noexcept { (*static_cast<Body*>(b))(); }, &body);
}

// Runs an operation on a caller's buffers under one guard: its result, or 0
// when it faulted (a buffer shorter than its sizes say) or threw. What the
// operation allocates must not be alive while it reads or writes those
// buffers, since a fault leaves it without its destructors.
template <typename Work>
int GuardedCall(Work&& work) {
    int result = 0;
    auto body = [&]() noexcept {
        try {
            result = work();
        } catch (...) {
            result = 0;
        }
    };
    return Guarded(body) ? result : 0;
}

}  // namespace platform
