// Saving the waveform file and its INI when the process is killed at any
// moment: the save runs in a child process killed with SIGKILL right after
// each of its system calls in turn. The image goes first, so a user can find
// the old pair, the new image beside the old INI, or the new pair (with no
// old files: nothing, the new image alone, or the new pair), never the new
// INI beside the old image. Opening a pair shows the waves of a complete
// save: the INI's when there is one; the new image alone opens as the new
// nodes under numbered names.
#include "wavedit/model/wave_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "support/syscall_kill.h"
#include "support/temp_dir.h"
#include "wave_fixtures.h"

namespace {

using namespace quorvel;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;

enum class State { kNone, kOld, kNew, kOther };

State StateOf(const std::string& path, const std::vector<uint8_t>& old, const std::vector<uint8_t>& saved) {
    if (!Exists(path)) return State::kNone;
    const std::vector<uint8_t> now = ReadFile(path);
    return now == saved ? State::kNew : now == old ? State::kOld : State::kOther;
}

struct NoMessages : IMessageSink {
    void ShowMessage(const std::string& text) override { ADD_FAILURE() << text; }
};

// The waves as a user sees them: names, node counts and the image.
std::pair<std::vector<std::string>, std::array<uint8_t, kWaveImageSize>> Shown(const CWaveTable& table) {
    std::vector<std::string> names;
    for (int i = 0; i < table.uiWaveCount; ++i) names.push_back(table.m_arrWave[i].szWaveName);
    return {names, table.m_image};
}

TEST(CrashKill, WaveFileAndIniSaveLeavesPairsThatOpenAsACompleteSave) {
    using Pair = std::pair<State, State>;  // image, INI
    struct Case {
        const char* what;
        bool oldFiles;
        std::set<Pair> allowed;
    } cases[] = {
        {"replacing a pair",
         true,
         {{State::kOld, State::kOld}, {State::kNew, State::kOld}, {State::kNew, State::kNew}}},
        {"first save", false, {{State::kNone, State::kNone}, {State::kNew, State::kNone}, {State::kNew, State::kNew}}},
    };
    const auto oldTable = wavetest::TableOf({wavetest::CountedWave("old", 4)});
    const auto newTable = wavetest::TableOf(wavetest::NumberedWaves({32, 5, 7}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string image = dir / "w.bin", ini = dir / "w.ini";
        ASSERT_EQ(oldTable->SaveWaveFiles(image), CWaveTable::SaveResult::kSaved);
        const std::vector<uint8_t> oldImage = ReadFile(image), oldIni = ReadFile(ini);
        const auto prepare = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
                std::filesystem::remove(entry.path());
            if (c.oldFiles) {
                testsupport::WriteFile(image, oldImage);
                testsupport::WriteFile(ini, oldIni);
            }
        };
        const auto save = [&] { return newTable->SaveWaveFiles(image) == CWaveTable::SaveResult::kSaved ? 0 : 1; };

        const testsupport::TracedRun whole = testsupport::TraceToEnd(prepare, save);
        if (!whole.traced) GTEST_SKIP() << "this machine does not allow tracing a child process (ptrace)";
        ASSERT_EQ(whole.exitCode, 0);
        const std::vector<uint8_t> newImage = ReadFile(image), newIni = ReadFile(ini);

        std::set<Pair> seen;
        testsupport::KillAtEach(testsupport::EveryCall(whole.calls.size()), prepare, save, [&](size_t call) {
            const Pair pair{StateOf(image, oldImage, newImage), StateOf(ini, oldIni, newIni)};
            seen.insert(pair);
            if (!c.allowed.count(pair)) {
                ADD_FAILURE() << "killed after call " << call << ": a pair no save leaves";
                return;
            }
            if (pair.first == State::kNone) return;  // no waveform file to open
            CWaveTable opened;
            NoMessages messages;
            opened.LoadWaveFiles(image, messages);
            if (pair.second == State::kNone) {
                EXPECT_EQ(opened.m_image, newTable->m_image) << "killed after call " << call;
                EXPECT_EQ(std::string(opened.m_arrWave[0].szWaveName), "Wave1") << "killed after call " << call;
                return;
            }
            const CWaveTable& complete = pair.second == State::kNew ? *newTable : *oldTable;
            EXPECT_EQ(Shown(opened), Shown(complete)) << "killed after call " << call;
        });
        EXPECT_EQ(seen, c.allowed) << "some pair was never reached";
    }
}

}  // namespace
