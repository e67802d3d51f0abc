/*
 * Prepares ahead of time what a fatal-signal or std::terminate handler needs, then, inside the
 * handler, writes a text crash report without allocation, locale or stdio, and starts a fresh
 * messenger process to tell the user. EnableCrashReports stores the folder, messenger and report
 * title in fixed global buffers. InstallCrashFilter does nothing until then; after that it picks
 * the random part of the file name, loads the unwinder, records the UTC offset and installs the
 * handlers on an alternate stack. Both handlers funnel into CrashFilter, which names the file with
 * SafeText and CivilTime, writes the report, waits for the messenger and exits with 0.
 */
#include "platform/crash_report.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/ucontext.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

#include "platform/paths.h"

extern char** environ;

namespace platform {

namespace {

// Text built in a caller's buffer without allocation or locale, so that it
// may run inside a signal handler. Overflow is remembered, never written.
class SafeText {
public:
    SafeText(char* out, size_t size) : m_out(out), m_size(size) {}

    SafeText& Text(const char* text) {
        while (*text) Put(*text++);
        return *this;
    }

    SafeText& Decimal(int64_t value, int minDigits = 1) {
        // The magnitude is taken in unsigned arithmetic, so the most negative int64 negates
        // without overflow.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        if (value < 0) Put('-');
        return Digits(magnitude, 10, minDigits);
    }

    SafeText& Hex(uint64_t value, int minDigits) { return Digits(value, 16, minDigits); }

    // Terminates the text; false (and an empty text) when it did not fit.
    bool Finish() {
        // A zero-size buffer cannot even hold the terminator, so nothing is written.
        if (m_size == 0) return false;
        // On overflow the partial text is replaced by an empty string, never left cut short.
        if (!m_ok || m_length >= m_size) {
            m_out[0] = '\0';
            return false;
        }
        m_out[m_length] = '\0';
        return true;
    }

    size_t Length() const { return m_length; }

private:
    // One byte is always kept free for the terminator, so a size of 8 holds at most 7 characters;
    // anything beyond sets m_ok instead of writing.
    void Put(char c) {
        if (m_length + 1 < m_size) m_out[m_length++] = c;
        else m_ok = false;
    }

    SafeText& Digits(uint64_t value, unsigned base, int minDigits) {
        // 24 bytes cover the 20 decimal digits of the largest uint64, or its 16 hex digits.
        char digits[24];
        int count = 0;
        do {
            // Digits are collected least significant first. For Hex(0xab, 4) they are 'b' then
            // 'a', two pad zeros are written, then 'a' and 'b', giving "00ab".
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        for (int pad = count; pad < minDigits; ++pad) Put('0');
        while (count > 0) Put(digits[--count]);
        return *this;
    }

    char* m_out;
    size_t m_size;
    size_t m_length = 0;
    bool m_ok = true;
};

// These signals are also blocked while the handler runs, so a second one waits instead of nesting.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "none";
    }
}

// What the handler knows about the fault.
struct CrashInfo {
    int signal = 0;        // 0: a C++ exception reached std::terminate
    int code = 0;          // si_code
    uint64_t address = 0;  // si_addr
    const ucontext_t* context = nullptr;
    const char* exceptionType = nullptr;
};

// Everything the handler needs is prepared here, outside any signal.
char g_folder[PATH_MAX];
// Left empty when not enabled or too long; no message process is then started.
char g_messenger[PATH_MAX];
char g_reportTitle[NAME_MAX + 32];
// Seconds east of UTC, taken at install time so the handler never needs localtime_r.
long g_utcOffset = 0;
// -1 until InstallCrashFilter picks a value from 0 to 99.
int g_randomPart = -1;
// Set on entry to CrashFilter, so a fault raised while the report is being written exits at once
// instead of recursing.
volatile sig_atomic_t g_inFilter = 0;
// The handlers run on this stack, so a SIGSEGV caused by running out of stack can still be
// handled.
alignas(16) char g_alternateStack[64 * 1024];

bool g_enabled = false;

// A text too long for its buffer is dropped: no report, or no message
// process, rather than a cut path.
void CopyBounded(char* out, size_t size, const std::string& text) {
    // The NUL needs one more byte, so a text of size - 1 characters fits and one of size
    // characters leaves the buffer empty.
    out[0] = '\0';
    if (text.size() < size) std::memcpy(out, text.c_str(), text.size() + 1);
}

void WriteText(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        // Loops over partial writes and EINTR; any other error, or a write of zero bytes, drops
        // the rest silently.
        const ssize_t n = write(fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void WriteRegisters(int fd, const ucontext_t* context) {
    WriteText(fd, "registers:\n");
#if defined(__x86_64__)
    // Index into the general registers that the x86-64 ucontext saves.
    static constexpr struct {
        const char* name;
        int index;
    } kRegisters[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP},    {"rax", REG_RAX}, {"rbx", REG_RBX},
                      {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},    {"rdi", REG_RDI}, {"r8", REG_R8},
                      {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11},    {"r12", REG_R12}, {"r13", REG_R13},
                      {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}, {"err", REG_ERR}, {"trapno", REG_TRAPNO},
                      {"cr2", REG_CR2}};
    if (context) {
        for (const auto& reg : kRegisters) {
            char line[64];
            // 16 hex digits show each 64-bit register in full; the longest line stays well inside
            // 64 bytes.
            SafeText(line, sizeof line)
                .Text("  ")
                .Text(reg.name)
                .Text(" 0x")
                .Hex(static_cast<uint64_t>(context->uc_mcontext.gregs[reg.index]), 16)
                .Text("\n")
                .Finish();
            WriteText(fd, line);
        }
        return;
    }
#else
    (void)context;
#endif
    // Also reached on x86-64 when no context was captured.
    WriteText(fd, "  not available\n");
}

void CopyFileInto(int fd, const char* path) {
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char buffer[4096];
    for (;;) {
        // One byte is held back for the NUL that WriteText's strlen needs.
        const ssize_t n = read(in, buffer, sizeof buffer - 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer[n] = '\0';
        WriteText(fd, buffer);
    }
    close(in);
}

// The crash report: signal and code, fault address, registers, the stack
// with symbol names, the loaded modules. A file that cannot be created is
// skipped without a word.
void WriteMiniDump(const char* fileName, const CrashInfo& info) {
    // O_TRUNC overwrites any earlier file of the same name, such as a report in the same
    // millisecond with the same random part.
    const int fd = open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[256];
    WriteText(fd, g_reportTitle);
    if (info.signal != 0) {
        SafeText(line, sizeof line)
            .Text("signal: ")
            .Decimal(info.signal)
            .Text(" ")
            .Text(SignalName(info.signal))
            .Text(", code ")
            .Decimal(info.code)
            .Text("\nfault address: 0x")
            .Hex(info.address, 16)
            .Text("\n")
            .Finish();
    } else {
        SafeText(line, sizeof line)
            .Text("uncaught C++ exception: ")
            .Text(info.exceptionType ? info.exceptionType : "unknown")
            .Text("\n")
            .Finish();
    }
    WriteText(fd, line);
    WriteRegisters(fd, info.context);
    WriteText(fd, "stack:\n");
    void* frames[64];
    // backtrace_symbols_fd writes straight to the file instead of allocating strings; at most 64
    // frames are kept, the handler's own among them.
    backtrace_symbols_fd(frames, backtrace(frames, 64), fd);
    WriteText(fd, "modules:\n");
    // The process's memory map lists each loaded module and its address range.
    CopyFileInto(fd, "/proc/self/maps");
    // Flushed before _exit ends the process.
    fsync(fd);
    close(fd);
}

// The fresh process shows the message; the crashed one waits until the user
// has read it, as the message box of the crashed process itself would.
void ShowMessageInFreshProcess(const char* message) {
    if (g_messenger[0] == '\0') return;
    // _Fork skips the atfork handlers, which could otherwise try to take locks the crashed thread
    // still holds.
    const pid_t child = _Fork();
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        // The child inherits the handler's blocked signals and execve keeps them; clearing the
        // mask unblocks them in the messenger.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        char* const argv[] = {g_messenger, const_cast<char*>(kCrashMessageOption), const_cast<char*>(message), nullptr};
        execve(g_messenger, argv, environ);
        // Exit code 127 when the messenger could not be executed.
        _exit(127);
    }
    if (child < 0) return;
    int status = 0;
    // Blocks until the messenger exits, retrying whenever a signal interrupts the wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

CrashTime NowLocal() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Local time comes from the offset stored at install time through CivilTime, not from the time
    // zone functions.
    return CivilTime(now.tv_sec, static_cast<int>(now.tv_nsec / 1000000), g_utcOffset);
}

[[noreturn]] void CrashFilter(const CrashInfo& info) {
    // A fault inside the filter ends the process at once, also with exit code 0.
    if (g_inFilter) _exit(0);
    g_inFilter = 1;
    char fileName[PATH_MAX + 64];
    // No report is written when the name does not fit fileName.
    if (FormatDumpFileName(fileName, sizeof fileName, g_folder, NowLocal(), g_randomPart < 0 ? 0 : g_randomPart))
        WriteMiniDump(fileName, info);
    char message[256];
    // Only SIGSEGV counts as an access violation; an uncaught exception has signal 0 and gets the
    // one-line message.
    FormatCrashMessage(message, sizeof message, info.signal == SIGSEGV, info.address);
    ShowMessageInFreshProcess(message);
    _exit(0);
}

void OnSignal(int signal, siginfo_t* details, void* context) {
    CrashInfo info;
    info.signal = signal;
    // With null details, code and address stay 0.
    info.code = details ? details->si_code : 0;
    info.address = details ? reinterpret_cast<uintptr_t>(details->si_addr) : 0;
    info.context = static_cast<const ucontext_t*>(context);
    CrashFilter(info);
}

[[noreturn]] void OnTerminate() {
    CrashInfo info;
    // The type of the exception in flight, or null when terminate runs without one.
    const std::type_info* type = abi::__cxa_current_exception_type();
    info.exceptionType = type ? type->name() : nullptr;
    ucontext_t here;
    // Captures the registers at this point so the report still has some.
    if (getcontext(&here) == 0) info.context = &here;
    CrashFilter(info);
}

}  // namespace

void EnableCrashReports(const std::string& folder, const std::string& messenger) {
    CopyBounded(g_folder, sizeof g_folder, folder);
    CopyBounded(g_messenger, sizeof g_messenger, messenger);
    CopyBounded(g_reportTitle, sizeof g_reportTitle,
                messenger.substr(messenger.find_last_of('/') + 1) + " crash report\n");
    g_enabled = true;
}

void EnableCrashReports() {
    const std::string exe = ExecutablePath();
    // The folder keeps its trailing slash, because FormatDumpFileName appends the file name
    // directly.
    EnableCrashReports(exe.substr(0, exe.find_last_of('/') + 1), exe);
}

void InstallCrashFilter() {
    if (!g_enabled) return;
    // Runs only on the first call made after crash reports were enabled.
    if (g_randomPart < 0) {
        // Chosen once, outside any signal: rand() is not safe inside a handler.
        g_randomPart = std::rand() % 100;
        // Loads the unwinder now, so that the handler's backtrace allocates nothing.
        void* frame[1];
        backtrace(frame, 1);
    }
    const time_t now = time(nullptr);
    tm local{};
    // Refreshed on every call; tm_gmtoff is the offset in seconds east of UTC.
    if (localtime_r(&now, &local)) g_utcOffset = local.tm_gmtoff;

    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    // The alternate stack is set for the calling thread.
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    // SA_SIGINFO passes siginfo_t and the ucontext to OnSignal; SA_ONSTACK runs it on the
    // alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
    for (const int signal : kSignals) sigaction(signal, &action, nullptr);
    std::set_terminate(OnTerminate);
}

bool FormatDumpFileName(char* out, size_t size, const char* folder, const CrashTime& time, int randomPart) {
    // Example: folder "/x/", a time of year 1970, month 1, day 2, 03:04:05, millisecond 7 and
    // random part 9 give "/x/1970010203040507_09.dmp".
    return SafeText(out, size)
        .Text(folder)
        .Decimal(time.year, 4)
        .Decimal(time.month, 2)
        .Decimal(time.day, 2)
        .Decimal(time.hour, 2)
        .Decimal(time.minute, 2)
        .Decimal(time.second, 2)
        .Decimal(time.millisecond, 2)
        .Text("_")
        .Decimal(randomPart, 2)
        .Text(".dmp")
        .Finish();
}

bool FormatCrashMessage(char* out, size_t size, bool accessViolation, uint64_t faultAddress) {
    // An access violation gets the code printed in lowercase as c0000005; a fault address of 0x1a
    // is padded to 0000001a.
    if (!accessViolation) return SafeText(out, size).Text("未知的软件异常,请与软件提供商联系!").Finish();
    // At least eight hex digits; a 64-bit address keeps all of its digits.
    return SafeText(out, size)
        .Text("未知的软件异常:0x")
        .Hex(0xC0000005u, 8)
        .Text("\n出错地址在0x")
        .Hex(faultAddress, 8)
        .Text("\n请与软件提供商联系!")
        .Finish();
}

CrashTime CivilTime(int64_t epochSeconds, int millisecond, long utcOffsetSeconds) {
    const int64_t local = epochSeconds + utcOffsetSeconds;
    int64_t days = local / 86400;
    int64_t secondOfDay = local % 86400;
    // Division truncates toward zero, so times before the epoch give a negative remainder; a local
    // time of -1 becomes day -1, second 86399.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Days since 1970-01-01 to a proleptic Gregorian date, counted in 400-year
    // eras that start on 1 March.
    const int64_t shifted = days + 719468;
    // Floor division by 146097, the number of days in 400 years, also for negative day counts.
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    // Removes the leap days counted so far (every 4th, 100th and 400th year) before dividing by
    // 365, giving a year from 0 to 399 within the era.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March, so February and its leap day come last; a monthIndex from 0 to 11
    // stands for March through February.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the next civil year. For days 0: shifted 719468, era 4,
    // dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthIndex 10, giving day 1, month 1 and year
    // 1970.
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year,
            month,
            day,
            static_cast<int>(secondOfDay / 3600),
            static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay % 60),
            millisecond};
}

}  // namespace platform
