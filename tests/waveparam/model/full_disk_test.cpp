// Saving the parameter file onto a disk that fills up part way:
// RLIMIT_FSIZE stands in for the full disk.
#include "waveparam/model/print_wave_param.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/text_files.h"
#include "param_fixtures.h"
#include "support/file_size_cap.h"
#include "support/temp_dir.h"

namespace {

using testsupport::FileSizeCap;
using namespace quorvel;
using testsupport::TempDir;
using texttest::ReadText;
using texttest::WriteText;

TEST(ParamFullDisk, SaveThatDoesNotFitFailsAndLeavesTheOldFileAlone) {
    TempDir dir;
    const std::string path = dir / "p.ini";
    WriteText(path, "; the operator's note\r\n");
    ASSERT_TRUE(paramtest::SetOf(1)->SaveParamFile(path));
    const std::string old = ReadText(path);

    for (const rlim_t room : {rlim_t{0}, rlim_t{old.size()}, rlim_t{old.size() + 100}}) {
        SCOPED_TRACE(room);
        {
            FileSizeCap cap(room);
            EXPECT_FALSE(paramtest::SetOf(6)->SaveParamFile(path));
        }
        EXPECT_EQ(ReadText(path), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
        auto back = std::make_unique<CPrintWaveParamSet>();
        back->LoadParamFile(path);
        EXPECT_EQ(back->m_nHeadTypeNums, 1);
        EXPECT_STREQ(back->m_arrHeadType[0].szHeadName, "head 0");
    }
    // With room the same save goes through and keeps the note.
    ASSERT_TRUE(paramtest::SetOf(6)->SaveParamFile(path));
    EXPECT_EQ(ReadText(path).rfind("; the operator's note\r\n", 0), 0u);
}

}  // namespace
