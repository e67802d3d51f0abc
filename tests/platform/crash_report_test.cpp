// The crash report writer, run for real in child processes. This program has
// its own main(): when the crash handler starts it again with the message
// option, it writes the message into the file that CRASH_TEST_MESSAGE names
// instead of showing it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/crash_report.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

// Names an environment variable, not a path. CrashChild sets it in the child, and main reads it
// when the handler starts the program again with the message option, so the message lands in a
// file the parent can read.
const char kMessageFile[] = "CRASH_TEST_MESSAGE";

// readlink does not add a terminator, so the string is built from the length it returns. A failure
// (n <= 0) gives an empty string. The crash handler gets this path so it can start this same
// program to deliver the message.
std::string SelfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Keeps the part after the last slash, so "/a/b/crash_report_test" gives "crash_report_test". With
// no slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole string is kept.
std::string SelfName() {
    const std::string path = SelfPath();
    return path.substr(path.find_last_of('/') + 1);
}

// A folder that cannot be opened gives an empty list. The order is whatever readdir returns, so
// callers only check a count or a single entry.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        // Skipping names that start with a dot drops "." and ".." (and any hidden file).
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The local date as eight digits, e.g. "20150305". A dump file name is expected to start with it.
std::string Today() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// Runs `crash` in a child with the handler installed; returns the child's
// exit status (-1 when it did not exit normally).
int CrashChild(const std::string& reportFolder, const std::string& messageFile, void (*crash)()) {
    const pid_t child = fork();
    if (child == 0) {
        // The variable is set before the handler is installed, so the program the handler starts
        // inherits it.
        setenv(kMessageFile, messageFile.c_str(), 1);
        platform::EnableCrashReports(reportFolder, SelfPath());
        platform::InstallCrashFilter();
        crash();
        // Reached only if crash() returns. The status 99 then fails the caller's check for exit
        // code 0.
        _exit(99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The fixed address reappears in the expected message and, zero-padded to 16 hex digits, in the
// report's fault address line.
void WriteAtKnownAddress() { *reinterpret_cast<volatile int*>(uintptr_t{0x12345678}) = 1; }
// The division must reach the processor: the sanitizer build would stop it first.
__attribute__((no_sanitize("integer-divide-by-zero"))) void DivideByZero() {
    // volatile operands keep the compiler from folding or dropping the division.
    volatile int numerator = 1000;
    volatile int zero = 0;
    volatile int result = numerator / zero;
    (void)result;
}
void Throw() { throw std::runtime_error("nobody catches this"); }
// The test framework catches what a test throws; a noexcept frame does not.
void ThrowUncaught() noexcept { Throw(); }
void Abort() { std::abort(); }

// The message expected for the segmentation fault. It carries the address written by
// WriteAtKnownAddress. Every other fault expects kOtherFault, which has no address.
const char kAccessViolation[] = "未知的软件异常:0xc0000005\n出错地址在0x12345678\n请与软件提供商联系!";
const char kOtherFault[] = "未知的软件异常,请与软件提供商联系!";

}  // namespace

TEST(CrashReport, EachFaultWritesAReportShowsItsMessageAndExitsWithZero) {
    struct Case {
        const char* what;
        void (*crash)();
        const char* message;
        const char* reportLine;
    } cases[] = {
        {"segmentation fault", WriteAtKnownAddress, kAccessViolation,
         "signal: 11 SIGSEGV, code 1\nfault address: 0x0000000012345678\n"},
        {"division by zero", DivideByZero, kOtherFault, "signal: 8 SIGFPE"},
        {"uncaught exception", ThrowUncaught, kOtherFault, "uncaught C++ exception: "},
        {"abort", Abort, kOtherFault, "signal: 6 SIGABRT"},
    };
    // Eight date digits, six time digits, two or three fraction digits, an underscore and two
    // digits. For example, 45 ms gives "45" and 123 ms gives "123".
    const std::regex dumpName(R"(\d{8}\d{6}\d{2,3}_\d{2}\.dmp)");
    for (const Case& c : cases) {
        TempDir dir;
        MakeDirs(dir / "reports");
        // The date is taken before the crash and again afterwards. The name check accepts either,
        // so a run that crosses midnight still passes.
        const std::string day = Today();
        ASSERT_EQ(CrashChild(dir / "reports/", dir / "message.txt", c.crash), 0) << c.what;

        EXPECT_EQ(Text(ReadFile(dir / "message.txt")), c.message) << c.what;
        const std::vector<std::string> files = FilesIn(dir / "reports");
        ASSERT_EQ(files.size(), 1u) << c.what;
        EXPECT_TRUE(std::regex_match(files[0], dumpName)) << files[0];
        EXPECT_TRUE(files[0].rfind(day, 0) == 0 || files[0].rfind(Today(), 0) == 0) << files[0];
        const std::string report = Text(ReadFile(dir / ("reports/" + files[0])));
        // The report's first line must name the program asked to show the message, which is this
        // test binary.
        EXPECT_EQ(report.rfind(SelfName() + " crash report\n", 0), 0u) << "named after the messenger";
        EXPECT_NE(report.find(c.reportLine), std::string::npos) << c.what << "\n" << report;
        for (const char* section : {"registers:\n  rip 0x", "stack:\n", "modules:\n"})
            EXPECT_NE(report.find(section), std::string::npos) << c.what << ": " << section;
    }
}

// A folder that does not exist gets no report. The handler still shows the message and exits with
// 0, so the temp folder holds only message.txt.
TEST(CrashReport, AFolderThatCannotTakeTheReportStillGetsTheMessage) {
    TempDir dir;
    ASSERT_EQ(CrashChild(dir / "missing/folder/", dir / "message.txt", DivideByZero), 0);
    EXPECT_EQ(Text(ReadFile(dir / "message.txt")), kOtherFault);
    EXPECT_EQ(FilesIn(dir.Path()).size(), 1u) << "only the message file";
}

// The last CrashTime field is printed with at least two digits and the random number with two: 45
// gives "45", 5 gives "05", 123 gives "123", and 7 gives "_07".
TEST(CrashReport, DumpFileNameFollowsTheLocalTime) {
    struct Case {
        platform::CrashTime time;
        int random;
        const char* name;
    } cases[] = {
        {{2015, 3, 5, 14, 7, 9, 45}, 7, "/tools/2015030514070945_07.dmp"},
        {{2015, 3, 5, 14, 7, 9, 123}, 83, "/tools/20150305140709123_83.dmp"},
        {{2015, 3, 5, 14, 7, 9, 5}, 0, "/tools/2015030514070905_00.dmp"},
    };
    for (const Case& c : cases) {
        char name[256];
        ASSERT_TRUE(platform::FormatDumpFileName(name, sizeof name, "/tools/", c.time, c.random));
        EXPECT_STREQ(name, c.name);
    }
}

// 240 folder characters plus the name exceed the 256 bytes allowed, so formatting is refused and
// leaves an empty string. Bytes 256 to 263 still hold 'Z', showing nothing was written past the
// size given.
TEST(CrashReport, ALongFolderNeverOverflowsTheNameBuffer) {
    const std::string folder = "/" + std::string(240, 'd') + "/";
    char buffer[256 + 8];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_FALSE(platform::FormatDumpFileName(buffer, 256, folder.c_str(), {2015, 3, 5, 14, 7, 9, 45}, 7));
    EXPECT_EQ(buffer[0], '\0');
    for (size_t i = 256; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'Z');

    char message[16];
    // Sixteen bytes cannot hold the message, so it is refused rather than cut.
    EXPECT_FALSE(platform::FormatCrashMessage(message, sizeof message, true, 0x12345678));
    char wide[256];
    ASSERT_TRUE(platform::FormatCrashMessage(wide, sizeof wide, true, 0x7ffd12345678));
    EXPECT_NE(std::strstr(wide, "出错地址在0x7ffd12345678\n"), nullptr) << "a 64-bit address is not cut";
}

// The third argument is added to the seconds before conversion, so 1425564429 - 8 h with an offset
// of +8 h gives the same civil time. The cases also cover a leap day, a negative count before 1970
// and 2100, which is not a leap year.
TEST(CrashReport, CivilTimeOfEpochSeconds) {
    struct Case {
        int64_t seconds;
        long offset;
        platform::CrashTime expected;
    } cases[] = {
        {1425564429, 0, {2015, 3, 5, 14, 7, 9, 0}},   {1425564429 - 8 * 3600, 8 * 3600, {2015, 3, 5, 14, 7, 9, 0}},
        {951868799, 0, {2000, 2, 29, 23, 59, 59, 0}}, {-3600, 0, {1969, 12, 31, 23, 0, 0, 0}},
        {4107542400, 0, {2100, 3, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const platform::CrashTime t = platform::CivilTime(c.seconds, 0, c.offset);
        EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
                  std::vector<int>({c.expected.year, c.expected.month, c.expected.day, c.expected.hour,
                                    c.expected.minute, c.expected.second}))
            << c.seconds;
    }
}

// When restarted with the message option, the program writes argv[2] to the file named by the
// variable and returns 0 without running tests. A missing variable or a failing fopen writes
// nothing but still returns 0.
int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], platform::kCrashMessageOption) == 0) {
        const char* path = std::getenv(kMessageFile);
        if (FILE* out = path ? std::fopen(path, "wb") : nullptr) {
            std::fputs(argv[2], out);
            std::fclose(out);
        }
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
