// quorvel-host killed at any moment of a print: the program runs traced in a
// child process and is killed with SIGKILL right after one of the calls that
// change files (opens for writing, writes, flushes, closes, renames), each in
// turn. The head stream and every preview picture are then the old file or
// the new one, never a part of the new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/syscall_kill.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;

// Runs quorvel-host with `args`, its output thrown away; the exit code.
int RunHost(std::vector<std::string> args) {
    args.insert(args.begin(), QUORVEL_HOST_EXE);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // A sanitizer build's leak check at exit cannot run in a traced process.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execv(argv[0], argv.data());
    _exit(127);
}

int RunHostAndWait(const std::vector<std::string>& args) {
    return testsupport::RunTraced([&] { return RunHost(args); }).exitCode;
}

const char* const kOutputs[] = {"head.stream", "job.png", "composite.png", "coverage.png", "pass-002.png"};

TEST(CrashKill, PrintLeavesTheOldHeadStreamAndPreviewsOrTheNewOnes) {
    TempDir dir;
    const std::string home = dir / "home", job = dir / "job.prn", out = dir / "out";
    const testsupport::TracedRun probe = testsupport::RunTraced([] { return 0; });
    if (!probe.traced) GTEST_SKIP() << "this machine does not allow tracing a child process (ptrace)";
    ASSERT_EQ(RunHostAndWait({"templates", home}), 0);
    ASSERT_EQ(RunHostAndWait({"mkjob", "--width", "96", "--height", "60", "--planes", "2", job}), 0);
    // One thread: the tracer follows the program's main thread, and the
    // kill points of one run must be the same calls in the next.
    const std::vector<std::string> print = {"print",          job, "--home",    home, "--out", out, "--quiet",
                                            "--preview-pass", "2", "--threads", "1"};

    std::map<std::string, std::vector<uint8_t>> old;
    for (const char* name : kOutputs) old[name] = {'o', 'l', 'd', ' ', uint8_t(name[0])};
    const auto prepare = [&] {
        std::filesystem::remove_all(out);
        testsupport::MakeDirs(out);
        for (const auto& [name, bytes] : old) testsupport::WriteFile(out + "/" + name, bytes);
    };
    const auto run = [&] { return RunHost(print); };

    const testsupport::TracedRun whole = testsupport::TraceToEnd(prepare, run);
    ASSERT_EQ(whole.exitCode, 0);
    std::map<std::string, std::vector<uint8_t>> saved;
    for (const char* name : kOutputs) saved[name] = ReadFile(out + "/" + name);

    // Kills that left each output old and new.
    std::map<std::string, std::pair<int, int>> outcomes;
    const std::vector<size_t> points = testsupport::FileChangingCalls(whole.calls);
    const size_t killed = testsupport::KillAtEach(points, prepare, run, [&](size_t call) {
        for (const char* name : kOutputs) {
            const std::vector<uint8_t> now = ReadFile(out + "/" + name);
            if (now == saved[name]) ++outcomes[name].second;
            else if (now == old[name]) ++outcomes[name].first;
            else
                ADD_FAILURE() << name << " after call " << call << " of " << whole.calls.size()
                              << ": neither the old file nor the new one (" << now.size() << " bytes)";
        }
    });
    RecordProperty("kills", std::to_string(killed) + " of " + std::to_string(points.size()) +
                                " file-changing calls among " + std::to_string(whole.calls.size()));
    EXPECT_GT(killed, points.size() / 2);
    for (const char* name : kOutputs) {
        EXPECT_GT(outcomes[name].first, 0) << name;
        EXPECT_GT(outcomes[name].second, 0) << name;
    }
}

}  // namespace
