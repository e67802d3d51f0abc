/*
 * Tests the platform helpers against real files, locks and the process environment: a literal stem
 * file search and its deletion, the server lock probe, mapping of drive-letter dump paths, the
 * choice of base folder, guarded copies from a mapping whose file was truncated underneath it, and
 * processor-level overrides and kernel tables. Tests that need files build them in their own
 * TempDir. Environment variables are changed through ScopedEnv, so each value is restored when its
 * scope ends.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fault_guard.h"
#include "platform/file_search.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"
#include "platform/server_probe.h"
#include "platform/simd_level.h"
#include "support/temp_dir.h"

using namespace testsupport;

// The stem contains '*'. If it were read as a glob it would also match "jobA" and "job[1]". Only
// names that are the literal stem, then "~section", then anything, then ".emp" must be found.
TEST(FileSearch, MatchesTheStemLiterallyEvenWithPatternCharacters) {
    TempDir dir;
    const std::vector<std::string> names = {"job*.prn~section000.emp",
                                            "job*.prn~section1234.emp",
                                            "job*.prn~sectionx.emp",
                                            "jobA.prn~section000.emp",
                                            "job[1].prn~section000.emp",
                                            "job*.prn~section000.emp.bak",
                                            "job*.prn"};
    for (const auto& name : names) WriteFile(dir / name, {1});

    const auto found = platform::FindStemFiles(dir / "job*.prn", "~section", ".emp");
    const std::vector<std::string> expected = {dir / "job*.prn~section000.emp", dir / "job*.prn~section1234.emp",
                                               dir / "job*.prn~sectionx.emp"};
    // The vector comparison depends on order, so the matches must come back in this order.
    EXPECT_EQ(found, expected);
    // The count of files deleted is 3. The files that did not match must all survive the deletion.
    EXPECT_EQ(platform::DeleteFiles(found, 0), 3);
    EXPECT_TRUE(Exists(dir / "jobA.prn~section000.emp"));
    EXPECT_TRUE(Exists(dir / "job[1].prn~section000.emp"));
    EXPECT_TRUE(Exists(dir / "job*.prn~section000.emp.bak"));
    EXPECT_TRUE(Exists(dir / "job*.prn"));
}

TEST(ServerProbe, SeesTheLockOnlyWhileItIsHeld) {
    // The process id in the name keeps concurrent runs of this test from seeing each other's lock.
    const std::string name = "QuorvelSrv-probe-" + std::to_string(getpid());
    EXPECT_FALSE(platform::ServerRunning(name));
    {
        platform::ServerLock lock(name);
        ASSERT_TRUE(lock.Held());
        EXPECT_TRUE(platform::ServerRunning(name));
        // A second lock on a name that is already held is not held. This temporary is destroyed at
        // the end of the statement.
        EXPECT_FALSE(platform::ServerLock(name).Held());
    }
    // The lock is released when it goes out of scope, so the probe no longer sees it.
    EXPECT_FALSE(platform::ServerRunning(name));
}

TEST(DumpPath, DriveLettersLandBelowTheDumpRoot) {
    TempDir dir;
    MakeDirs(dir / "OutTemp");
    {
        ScopedEnv root("QUORVEL_DUMP_DIR", dir.Path());
        // A drive letter is replaced by the QUORVEL_DUMP_DIR root. "outtemp" resolves to the
        // existing "OutTemp", so the letter case follows the folder that is there. "New" does not
        // exist and is kept as typed. A POSIX absolute path passes through unchanged.
        EXPECT_EQ(platform::ResolveDumpPath("e:\\OutTemp\\x.bmp"), dir / "OutTemp/x.bmp");
        EXPECT_EQ(platform::ResolveDumpPath("E:\\outtemp\\y.bmp"), dir / "OutTemp/y.bmp");
        EXPECT_EQ(platform::ResolveDumpPath("C:/New/z.bmp"), dir / "New/z.bmp");
        EXPECT_EQ(platform::ResolveDumpPath("/var/tmp/a.bmp"), "/var/tmp/a.bmp");
    }
    // With an empty root, a drive-letter path has no mapping, while a relative path is still
    // returned as given.
    ScopedEnv none("QUORVEL_DUMP_DIR", "");
    EXPECT_FALSE(platform::ResolveDumpPath("e:\\OutTemp\\x.bmp").has_value());
    EXPECT_EQ(platform::ResolveDumpPath("relative.bmp"), "relative.bmp");
}

TEST(BaseFolder, HomeVariableWinsOverTheExecutablesFolder) {
    {
        ScopedEnv home("QUORVEL_HOME", "/some/home");
        EXPECT_EQ(platform::BaseFolder(), "/some/home");
    }
    // An empty QUORVEL_HOME counts as unset, so the folder that holds the executable is used
    // instead.
    ScopedEnv unset("QUORVEL_HOME", "");
    EXPECT_EQ(platform::BaseFolder(), platform::ParentFolder(platform::ExecutablePath()));
    EXPECT_FALSE(platform::BaseFolder().empty());
}

TEST(FaultGuard, ACopyFromATruncatedMappingFailsInsteadOfCrashing) {
    TempDir dir;
    const std::string path = dir / "data";
    const size_t page = platform::AllocationGranularity();
    WriteFile(path, std::vector<uint8_t>(4 * page, 0x5A));

    platform::File file;
    ASSERT_TRUE(file.OpenRead(path));
    platform::View view;
    ASSERT_TRUE(view.Map(file, 0, 4 * page));
    // After truncation to 10 bytes, the mapped pages past the new end are no longer backed by the
    // file, and touching them can raise SIGBUS.
    ASSERT_EQ(truncate(path.c_str(), 10), 0);

    std::vector<uint8_t> dst(page);
    // The first 10 bytes are still backed by the file, so this copy succeeds.
    EXPECT_TRUE(platform::GuardedCopy(dst.data(), view.Data(), 10));
    EXPECT_EQ(dst[9], 0x5A);
    // Page 2 lies past the new end of the file. The copy must report failure instead of crashing
    // the test.
    EXPECT_FALSE(platform::GuardedCopy(dst.data(), view.Data() + 2 * page, page));
    // The guard is ready for the next fault too.
    EXPECT_FALSE(platform::GuardedCopy(dst.data(), view.Data() + 3 * page, 16));
}

// Texts: taken whole with the terminator, refused when too long for the
// room, and refused when the text runs into the truncated part of a view.
TEST(FaultGuard, TextsAreCopiedWholeOrRefused) {
    TempDir dir;
    const std::string path = dir / "text";
    const size_t page = platform::AllocationGranularity();
    WriteFile(path, std::vector<uint8_t>(2 * page, 'a'));
    platform::File file;
    ASSERT_TRUE(file.OpenRead(path));
    platform::View view;
    ASSERT_TRUE(view.Map(file, 0, 2 * page));
    // The file now holds one page, while the view still spans two.
    ASSERT_EQ(truncate(path.c_str(), page), 0);

    char room[8];
    // Seven characters plus the terminator fill all 8 bytes. "eight..." needs 9 bytes, so it is
    // refused and leaves an empty string.
    EXPECT_TRUE(platform::GuardedCopyText(room, sizeof room, "seven.."));
    EXPECT_STREQ(room, "seven..");
    EXPECT_FALSE(platform::GuardedCopyText(room, sizeof room, "eight..."));
    EXPECT_STREQ(room, "");
    EXPECT_FALSE(platform::GuardedCopyText(room, sizeof room, nullptr));
    // The buffer is large enough that room is not the limit. The text starts 4 bytes before the
    // truncated end and has no terminator, so reading it runs into the unbacked page and the copy
    // is refused.
    std::vector<char> large(2 * page + 1);
    EXPECT_FALSE(
        platform::GuardedCopyText(large.data(), large.size(), reinterpret_cast<const char*>(view.Data()) + page - 4));
    EXPECT_STREQ(large.data(), "");
}

// Level names read back; an override only ever lowers the level, and a
// name that is not a level is ignored. A kernel table gives the highest
// entry at or below the level asked for.
TEST(SimdLevel, OverrideLowersTheLevelAndTablesPickTheHighestBelow) {
    using platform::SimdLevel;
    for (SimdLevel level : platform::kSimdLevels)
        EXPECT_EQ(platform::ParseSimdLevel(platform::SimdLevelName(level)), level);
    EXPECT_EQ(platform::SimdLevelName(SimdLevel::Avx512Gfni), std::string("avx512+gfni"));
    // An override lowers the level to the one it names, but never raises it: "avx512+gfni" under
    // an Avx2 machine gives Avx2. An unknown name or a null pointer keeps the machine's level.
    EXPECT_EQ(platform::LevelFor(SimdLevel::Avx512Gfni, "avx2"), SimdLevel::Avx2);
    EXPECT_EQ(platform::LevelFor(SimdLevel::Avx512Gfni, "plain"), SimdLevel::Plain);
    EXPECT_EQ(platform::LevelFor(SimdLevel::Avx2, "avx512+gfni"), SimdLevel::Avx2);
    EXPECT_EQ(platform::LevelFor(SimdLevel::Avx2, "fastest"), SimdLevel::Avx2);
    EXPECT_EQ(platform::LevelFor(SimdLevel::Ssse3, nullptr), SimdLevel::Ssse3);
    EXPECT_LE(platform::ActiveLevel(), platform::ProcessorLevel());

    // Entries are listed lowest level first. Ssse3 has no entry and gets Plain's 0, and Avx2Gfni
    // gets Avx2's 2.
    constexpr platform::LevelKernel<int> table[] = {
        {SimdLevel::Plain, 0}, {SimdLevel::Avx2, 2}, {SimdLevel::Avx512Gfni, 4}};
    const struct {
        SimdLevel level;
        int kernel;
    } picks[] = {{SimdLevel::Plain, 0},
                 {SimdLevel::Ssse3, 0},
                 {SimdLevel::Avx2, 2},
                 {SimdLevel::Avx2Gfni, 2},
                 {SimdLevel::Avx512Gfni, 4}};
    for (const auto& p : picks) EXPECT_EQ(platform::PickKernel(table, p.level), p.kernel) << int(p.level);
}
