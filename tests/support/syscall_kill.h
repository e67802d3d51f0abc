// Crashes on demand: runs code in a child process that is traced system call
// by system call (ptrace) and kills it with SIGKILL right after a chosen call
// has returned, so that a test can look at the files a save leaves behind
// when the process dies at exactly that moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A system call as the child entered it.
struct Syscall {
    uint64_t number;
    uint64_t args[6];
};

struct TracedRun {
    bool traced = false;         // false: this machine does not allow ptrace
    bool killed = false;         // killed after the chosen call
    int exitCode = -1;           // the child's exit code when it ended by itself
    std::vector<Syscall> calls;  // the calls that returned, in order
};

// Runs `body` in a forked child whose exit code is body's result. With
// `killAfter` n >= 1 the child is killed once its n-th system call has
// returned; with 0 it runs to its end.
TracedRun RunTraced(const std::function<int()>& body, size_t killAfter = 0);

// The 1-based positions in `calls` of the calls that can change a file or
// its name: opens for writing, writes, flushes, closes, renames, links,
// unlinks, truncations and permission changes.
std::vector<size_t> FileChangingCalls(const std::vector<Syscall>& calls);

// Kills `save` after each call in `points` in turn, each time after
// `prepare` has put the files back as they were, and calls `check` after
// each kill with the call number. Returns how many runs were killed (a run
// that ends before its call is not). The caller skips the test when
// RunTraced reports the machine does not allow tracing.
size_t KillAtEach(const std::vector<size_t>& points, const std::function<void()>& prepare,
                  const std::function<int()>& save, const std::function<void(size_t)>& check);

// `prepare`, then `save` traced to its end: the run whose calls a sweep of
// KillAtEach goes through.
TracedRun TraceToEnd(const std::function<void()>& prepare, const std::function<int()>& save);

// Every call from 1 to `count`.
std::vector<size_t> EveryCall(size_t count);

}  // namespace testsupport
