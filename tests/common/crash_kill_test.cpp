// A save killed at any moment: the INI class's save runs in a child process
// that is killed with SIGKILL right after each of its system calls in turn,
// and the file is then the old one or the new one, never anything between.
#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/text_files.h"
#include "support/syscall_kill.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using texttest::ReadText;
using texttest::WriteText;

size_t FilesIn(const std::string& folder) {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

void EmptyFolder(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

TEST(CrashKill, IniSaveLeavesTheOldFileOrTheNewOne) {
    struct Case {
        const char* what;
        bool oldFile;
    } cases[] = {{"replacing a file", true}, {"first save", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "a.ini";
        const std::string old = "; kept\r\n[A]\r\nk = old\r\n";
        const auto prepare = [&] {
            EmptyFolder(dir.Path());
            if (c.oldFile) WriteText(path, old);
        };
        const auto save = [&] {
            quorvel::CIniFile ini(quorvel::CIniFile::ByteOrderMark::kRead);
            ini.SetFileName(path);
            ini.ReadIniFile();
            for (int i = 0; i < 300; ++i) ini.SetInt("A", "k" + std::to_string(i), i);
            return ini.WriteIniFile() ? 0 : 1;
        };

        const testsupport::TracedRun whole = testsupport::TraceToEnd(prepare, save);
        if (!whole.traced) GTEST_SKIP() << "this machine does not allow tracing a child process (ptrace)";
        ASSERT_EQ(whole.exitCode, 0);
        const std::string saved = ReadText(path);

        size_t olds = 0, news = 0, strays = 0;
        const size_t killed =
            testsupport::KillAtEach(testsupport::EveryCall(whole.calls.size()), prepare, save, [&](size_t call) {
                const bool exists = testsupport::Exists(path);
                const std::string now = exists ? ReadText(path) : "";
                if (exists && now == saved) ++news;
                else if (c.oldFile ? exists && now == old : !exists) ++olds;
                else ADD_FAILURE() << "killed after call " << call << ": the file is neither old nor new";
                strays += FilesIn(dir.Path()) > (exists ? 1u : 0u);
            });
        // A run may make fewer calls than the traced one (memory the
        // allocator maps on demand) and end before its last points.
        EXPECT_GT(killed, whole.calls.size() / 2);
        EXPECT_GT(olds, 0u);
        EXPECT_GT(news, 0u);
        EXPECT_GT(strays, 0u) << "no kill fell between writing the new file beside the old one and renaming it";
    }
}

}  // namespace
