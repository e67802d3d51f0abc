// Saving the parameter file onto a disk that fills up part way:
// RLIMIT_FSIZE stands in for the full disk.
#include "waveparam/model/print_wave_param.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/text_files.h"
#include "support/file_size_cap.h"
#include "support/temp_dir.h"

namespace {

using testsupport::FileSizeCap;
using namespace quorvel;
using testsupport::TempDir;
using texttest::ReadText;
using texttest::WriteText;

// A set of `heads` head types with two dot modes each, named after them.
std::unique_ptr<CPrintWaveParamSet> SetOf(int heads)
{
    auto set = std::make_unique<CPrintWaveParamSet>();
    set->m_nHeadTypeNums = heads;
    for (int i = 0; i < heads; ++i) {
        PRINT_WAVE_PARAM& head = set->m_arrHeadType[i];
        head.nHeadTypeID = 0x1000 + i;
        head.nPrintDotModeNum = 2;
        std::snprintf(head.szHeadName, sizeof head.szHeadName, "head %d", i);
    }
    return set;
}

TEST(ParamFullDisk, SaveThatDoesNotFitFailsAndLeavesTheOldFileAlone)
{
    TempDir dir;
    const std::string path = dir / "p.ini";
    WriteText(path, "; the operator's note\r\n");
    ASSERT_TRUE(SetOf(1)->SaveParamFile(path));
    const std::string old = ReadText(path);

    for (const rlim_t room : {rlim_t{0}, rlim_t{old.size()}, rlim_t{old.size() + 100}}) {
        SCOPED_TRACE(room);
        {
            FileSizeCap cap(room);
            EXPECT_FALSE(SetOf(6)->SaveParamFile(path));
        }
        EXPECT_EQ(ReadText(path), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
        auto back = std::make_unique<CPrintWaveParamSet>();
        back->LoadParamFile(path);
        EXPECT_EQ(back->m_nHeadTypeNums, 1);
        EXPECT_STREQ(back->m_arrHeadType[0].szHeadName, "head 0");
    }
    // With room the same save goes through and keeps the note.
    ASSERT_TRUE(SetOf(6)->SaveParamFile(path));
    EXPECT_EQ(ReadText(path).rfind("; the operator's note\r\n", 0), 0u);
}

}  // namespace
