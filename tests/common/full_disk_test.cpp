// Saving an INI file onto a disk that fills up part way: RLIMIT_FSIZE stands
// in for the full disk, so no small file system has to be mounted.
#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text_files.h"
#include "support/file_size_cap.h"
#include "support/temp_dir.h"

namespace {

using quorvel::CIniFile;
using testsupport::FileSizeCap;
using testsupport::TempDir;
using texttest::ReadText;
using texttest::WriteText;

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

const std::string kOld = "; kept\r\n[A]\r\nx = 1\r\n";

// The old file with keys added until its text is a few kilobytes long.
CIniFile GrownIni(const std::string& path) {
    CIniFile ini(CIniFile::ByteOrderMark::kSkip);
    ini.SetFileName(path);
    EXPECT_TRUE(ini.ReadIniFile());
    for (int k = 0; k < 200; ++k) ini.SetInt("B", "key" + std::to_string(k), k);
    return ini;
}

// What saving the grown file writes when the disk has room; the old file is
// put back afterwards.
std::string TextWithRoom(const std::string& path) {
    WriteText(path, kOld);
    CIniFile ini = GrownIni(path);
    EXPECT_TRUE(ini.WriteIniFile());
    const std::string text = ReadText(path);
    WriteText(path, kOld);
    return text;
}

TEST(IniFullDisk, SaveThatDoesNotFitFailsAndLeavesTheOldFileAlone) {
    TempDir dir;
    const std::string path = dir / "a.ini";
    const std::string full = TextWithRoom(path);
    ASSERT_GT(full.size(), 2000u);

    // Room for nothing, for part of the text, and for all but its last byte.
    for (const rlim_t room : {rlim_t{0}, rlim_t{full.size() / 2}, rlim_t{full.size() - 1}}) {
        SCOPED_TRACE(room);
        WriteText(path, kOld);
        CIniFile ini = GrownIni(path);
        {
            FileSizeCap cap(room);
            EXPECT_FALSE(ini.WriteIniFile());
        }
        EXPECT_EQ(ReadText(path), kOld);
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"a.ini"});
        // Once there is room again the same object saves everything.
        EXPECT_TRUE(ini.WriteIniFile());
        EXPECT_EQ(ReadText(path), full);
    }
}

TEST(IniFullDisk, SaveThatJustFitsSucceeds) {
    TempDir dir;
    const std::string path = dir / "a.ini";
    const std::string full = TextWithRoom(path);
    CIniFile ini = GrownIni(path);
    FileSizeCap cap(full.size());
    EXPECT_TRUE(ini.WriteIniFile());
    EXPECT_EQ(ReadText(path), full);
}

}  // namespace
