/*
 * Tests that WriteFileAtomically replaces a file whole or not at all: contents and permissions
 * carry over, failures leave the old file and no extra entry, and a symbolic link keeps pointing
 * at a target that gets the new text.
 */
#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>

#include "common/text_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using texttest::ReadText;
using texttest::WriteText;

size_t FilesIn(const std::string& folder) {
    size_t n = 0;
    // Counting every entry shows whether a temporary file was left beside the target.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST(WriteFileAtomically, CreatesAndReplacesKeepingPermissions) {
    TempDir dir;
    const std::string path = dir / "a.ini";
    ASSERT_TRUE(quorvel::WriteFileAtomically(path, "one"));
    EXPECT_EQ(ReadText(path), "one");
    chmod(path.c_str(), 0640);
    // The embedded NUL checks that the length, not the first NUL, bounds the text written.
    ASSERT_TRUE(quorvel::WriteFileAtomically(path, std::string("t\0o", 3)));
    EXPECT_EQ(ReadText(path), std::string("t\0o", 3));
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(WriteFileAtomically, RefusesWhatCannotBeWrittenAndKeepsTheOldFile) {
    TempDir dir;
    const std::string readOnly = dir / "ro.ini";
    WriteText(readOnly, "old");
    chmod(readOnly.c_str(), 0444);
    EXPECT_FALSE(quorvel::WriteFileAtomically(readOnly, "new"));
    EXPECT_EQ(ReadText(readOnly), "old");

    testsupport::MakeDirs(dir / "folder");
    EXPECT_FALSE(quorvel::WriteFileAtomically(dir / "folder", "new"));
    EXPECT_FALSE(quorvel::WriteFileAtomically(dir / "missing/a.ini", "new"));
    EXPECT_FALSE(quorvel::WriteFileAtomically("", "new"));
    // Only ro.ini and folder remain: no failed attempt left a file behind.
    EXPECT_EQ(FilesIn(dir.Path()), 2u);
}

TEST(WriteFileAtomically, FailedWriteLeavesOldFileWholeAndNoTempBehind) {
    TempDir dir;
    const std::string path = dir / "a.ini";
    WriteText(path, "old contents");
    // A file size limit makes the write itself fail after the file was created.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ignoring SIGXFSZ makes an oversized write return an error instead of ending the process; the
    // 1000-byte text cannot fit under a 64-byte limit.
    rlimit limit{64, 64};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_FALSE(quorvel::WriteFileAtomically(path, std::string(1000, 'x')));
    EXPECT_EQ(ReadText(path), "old contents");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(WriteFileAtomically, FollowsSymbolicLinkToTheFileItNames) {
    TempDir dir;
    const std::string real = dir / "real.ini";
    const std::string link = dir / "link.ini";
    WriteText(real, "old");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(quorvel::WriteFileAtomically(link, "new"));
    // The link itself stays a link rather than being replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadText(real), "new");
}

}  // namespace
