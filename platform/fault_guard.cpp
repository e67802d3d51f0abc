#include "platform/fault_guard.h"

#include <csetjmp>
#include <csignal>
#include <cstring>

namespace platform {
namespace {

// volatile: the stores around the copy must not be merged away, since only
// the signal handler reads them.
thread_local sigjmp_buf* volatile t_recovery = nullptr;
struct sigaction g_previousBus {};
struct sigaction g_previousSegv {};

void ForwardToPrevious(int sig, siginfo_t* info, void* context) {
    const struct sigaction& previous = sig == SIGBUS ? g_previousBus : g_previousSegv;
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_IGN && previous.sa_handler != SIG_DFL) {
        previous.sa_handler(sig);
    } else {
        // Re-raise with the default action so the process ends as it would have.
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

void OnFault(int sig, siginfo_t* info, void* context) {
    if (t_recovery != nullptr) siglongjmp(*t_recovery, 1);
    ForwardToPrevious(sig, info, context);
}

void Install() {
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previousBus);
    sigaction(SIGSEGV, &action, &g_previousSegv);
}

}  // namespace

bool GuardedRun(void (*body)(void*) noexcept, void* context) {
    // Installed on first use; later calls cost one load of the flag.
    [[maybe_unused]] static const bool installed = (Install(), true);
    sigjmp_buf recovery;
    sigjmp_buf* const outer = t_recovery;
    // The handler runs with SA_NODEFER and an empty mask, so the signal mask
    // is unchanged when it jumps back: no need to save it (a system call).
    if (sigsetjmp(recovery, 0) != 0) {
        t_recovery = outer;
        return false;
    }
    t_recovery = &recovery;
    body(context);
    t_recovery = outer;
    return true;
}

bool GuardedCopy(void* dst, const void* src, size_t bytes) {
    struct Copy {
        void* dst;
        const void* src;
        size_t bytes;
    } copy{dst, src, bytes};
    return GuardedRun(
        [](void* c) noexcept {
            const Copy& job = *static_cast<const Copy*>(c);
            std::memcpy(job.dst, job.src, job.bytes);
        },
        &copy);
}

bool GuardedCopyText(char* dst, size_t capacity, const char* src) {
    if (capacity == 0) return false;
    dst[0] = '\0';
    if (src == nullptr) return false;
    struct Copy {
        char* dst;
        size_t capacity;
        const char* src;
        bool fits;
    } copy{dst, capacity, src, false};
    const bool read = GuardedRun(
        [](void* c) noexcept {
            Copy& job = *static_cast<Copy*>(c);
            const size_t length = strnlen(job.src, job.capacity);
            job.fits = length < job.capacity;
            if (job.fits) std::memcpy(job.dst, job.src, length + 1);
        },
        &copy);
    if (read && copy.fits) return true;
    dst[0] = '\0';
    return false;
}

}  // namespace platform
