// Saving the parameter file when the process is killed at any moment: the
// save runs in a child process killed with SIGKILL right after each of its
// system calls in turn; the file then loads as the old set or the new one.
#include "waveparam/model/print_wave_param.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text_files.h"
#include "param_fixtures.h"
#include "support/syscall_kill.h"
#include "support/temp_dir.h"

namespace {

using namespace quorvel;
using texttest::ReadText;
using texttest::WriteText;

TEST(CrashKill, ParamSaveLeavesTheOldFileOrTheNewOne) {
    testsupport::TempDir dir;
    const std::string path = dir / "p.ini";
    ASSERT_TRUE(paramtest::SetOf(1)->SaveParamFile(path));
    const std::string old = "; comments survive\r\n" + ReadText(path);
    const auto edited = paramtest::SetOf(5);
    const auto prepare = [&] {
        std::filesystem::remove_all(dir.Path());
        testsupport::MakeDirs(dir.Path());
        WriteText(path, old);
    };
    const auto save = [&] { return edited->SaveParamFile(path) ? 0 : 1; };

    const testsupport::TracedRun whole = testsupport::TraceToEnd(prepare, save);
    if (!whole.traced) GTEST_SKIP() << "this machine does not allow tracing a child process (ptrace)";
    ASSERT_EQ(whole.exitCode, 0);
    const std::string saved = ReadText(path);

    int heads[2] = {0, 0};  // kills that left the old file, the new one
    testsupport::KillAtEach(testsupport::EveryCall(whole.calls.size()), prepare, save, [&](size_t call) {
        const std::string now = ReadText(path);
        ASSERT_TRUE(now == old || now == saved) << "killed after call " << call;
        CPrintWaveParamSet loaded;
        loaded.LoadParamFile(path);
        EXPECT_EQ(loaded.m_nHeadTypeNums, now == old ? 1 : 5);
        ++heads[now == saved];
    });
    EXPECT_GT(heads[0], 0);
    EXPECT_GT(heads[1], 0);
}

}  // namespace
