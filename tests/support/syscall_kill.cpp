/*
 * Runs a function in a forked child under ptrace, stopping at the entry and exit of each system
 * call. Each call that returns is recorded, and the child can optionally be killed with SIGKILL
 * right after the n-th one. FileChangingCalls turns a recorded run into the positions of calls
 * that can change files, and KillAtEach reruns the save once per position. The usual order is
 * TraceToEnd for the full list, then FileChangingCalls or EveryCall for the points, then
 * KillAtEach.
 */
#include "support/syscall_kill.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>

namespace testsupport {

namespace {

// Exit code of a child that could not ask to be traced.
constexpr int kNotTraceable = 125;

// Retries a wait that a signal interrupted. Any other error returns the status as 0.
int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The child asks to be traced and then stops itself, so the parent can set its options before body
// runs. If tracing is refused, the child exits with 125, which the parent sees as a normal exit
// and leaves traced false.
[[noreturn]] void RunChild(const std::function<int()>& body) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kNotTraceable);
    raise(SIGSTOP);
    _exit(body());
}

// O_RDONLY is zero and cannot be tested as a bit, so any of these flags counts as opening for a
// change.
bool OpensForWriting(uint64_t flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

}  // namespace

TracedRun RunTraced(const std::function<int()>& body, size_t killAfter) {
    TracedRun run;
    const pid_t pid = fork();
    if (pid == 0) RunChild(body);
    int status = Wait(pid);
    // The first stop should be the child's own SIGSTOP. Anything else means the child ended, most
    // likely because it could not be traced.
    if (!WIFSTOPPED(status)) {
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    run.traced = true;
    // TRACESYSGOOD marks system call stops as SIGTRAP | 0x80, which sets them apart from a real
    // SIGTRAP. EXITKILL kills the child if the tracer dies. TRACEEXEC turns an exec into an event
    // stop.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
    Syscall entered{};
    long deliver = 0;  // the initial SIGSTOP is not passed on
    for (;;) {
        // Resumes to the next system call stop and delivers any signal held from the previous
        // stop.
        ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(deliver));
        deliver = 0;
        status = Wait(pid);
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            // A child killed by a signal is reported as 128 plus the signal number.
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return run;
        }
        const int signal = WSTOPSIG(status);
        if (signal == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info);
            // The entry stop saves the number and arguments, and the exit stop appends them. So
            // calls holds only calls that returned, and one that never returns, such as exit, is
            // not listed.
            if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                entered.number = info.entry.nr;
                std::copy(std::begin(info.entry.args), std::end(info.entry.args), entered.args);
            } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
                run.calls.push_back(entered);
                // With killAfter 3, the kill follows the return of the third call, before the
                // child runs any more of its own code.
                if (killAfter != 0 && run.calls.size() == killAfter) {
                    kill(pid, SIGKILL);
                    Wait(pid);
                    run.killed = true;
                    return run;
                }
            }
            continue;
        }
        // Event stops put extra bits above the low 16 of the status. Those are swallowed. Any
        // other stop is a real signal and is passed on at the next resume.
        if (status >> 16 == 0)  // a signal for the child, not a trace event
            deliver = signal;
    }
}

std::vector<size_t> FileChangingCalls(const std::vector<Syscall>& calls) {
    static const uint64_t kChanging[] = {
        SYS_write,    SYS_pwrite64, SYS_writev,    SYS_pwritev,   SYS_fsync,    SYS_fdatasync,
        SYS_close,    SYS_renameat, SYS_renameat2, SYS_linkat,    SYS_unlinkat, SYS_ftruncate,
        SYS_truncate, SYS_fchmod,   SYS_fchmodat,  SYS_fallocate,
#ifdef SYS_rename
        SYS_rename,   SYS_link,     SYS_unlink,    SYS_chmod,     SYS_creat,
#endif
    };
    std::vector<size_t> points;
    for (size_t i = 0; i < calls.size(); ++i) {
        const Syscall& call = calls[i];
        bool changing = std::find(std::begin(kChanging), std::end(kChanging), call.number) != std::end(kChanging);
        // The open flags are the third argument of openat (dirfd, path, flags) but the second of
        // open.
        if (call.number == SYS_openat) changing = OpensForWriting(call.args[2]);
#ifdef SYS_open
        if (call.number == SYS_open) changing = OpensForWriting(call.args[1]);
#endif
        // Positions are 1-based to match killAfter, so a changing call at index 4 gives point 5.
        if (changing) points.push_back(i + 1);
    }
    return points;
}

size_t KillAtEach(const std::vector<size_t>& points, const std::function<void()>& prepare,
                  const std::function<int()>& save, const std::function<void(size_t)>& check) {
    size_t killed = 0;
    for (const size_t point : points) {
        prepare();
        const TracedRun run = RunTraced(save, point);
        // A run that ended before reaching its point is neither counted nor checked.
        if (!run.killed) continue;
        ++killed;
        check(point);
    }
    return killed;
}

TracedRun TraceToEnd(const std::function<void()>& prepare, const std::function<int()>& save) {
    prepare();
    return RunTraced(save);
}

// EveryCall(3) gives {1, 2, 3}.
std::vector<size_t> EveryCall(size_t count) {
    std::vector<size_t> points(count);
    std::iota(points.begin(), points.end(), size_t{1});
    return points;
}

}  // namespace testsupport
