// The crash report writer: a fault that nothing handles (a fatal signal or a
// C++ exception that reaches std::terminate) writes a crash report beside the
// executable, has a fresh process of the program tell the user, and ends the
// process with exit code 0. Showing the message is the program's part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The option by which the fresh process shows the crash message:
// "PROGRAM --crash-message TEXT".
inline constexpr char kCrashMessageOption[] = "--crash-message";

// Turns crash reports on for this process: reports go into `folder` (ending
// in '/') and `messenger` is started to show the message; a report's first
// line names the messenger's file. The program passes its own folder and
// itself; tests point both elsewhere. Until this is
// called InstallCrashFilter does nothing, so that a test program hosting the
// widgets keeps its ordinary crashes.
void EnableCrashReports(const std::string& folder, const std::string& messenger);
// The same for the running executable: its folder and itself.
void EnableCrashReports();

// Makes CrashFilter the handler of SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT
// and of std::terminate. Called again at each of the program's start-up
// stages; every call installs the handlers anew.
void InstallCrashFilter();

// Local date and time to the millisecond.
struct CrashTime {
    int year, month, day, hour, minute, second, millisecond;
};

// The pieces the handler builds, kept apart so they can be checked directly.
// Each writes a NUL-terminated text into `out`, never more than `size` bytes,
// using only async-signal-safe code, and returns false (with `out` empty)
// when the text does not fit.

// folder + "YYYYMMDDhhmmssMS_NN.dmp"; the milliseconds take two digits, or
// three from 100 on, and NN is the random part with two digits.
bool FormatDumpFileName(char* out, size_t size, const char* folder, const CrashTime& time, int randomPart);

// The message for the user: an access violation (a segmentation fault) names
// its code 0xc0000005 and the fault address, anything else gets one line.
bool FormatCrashMessage(char* out, size_t size, bool accessViolation, uint64_t faultAddress);

// Local time from seconds since the epoch and the local offset from UTC.
CrashTime CivilTime(int64_t epochSeconds, int millisecond, long utcOffsetSeconds);

}  // namespace platform
