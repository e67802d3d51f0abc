// Saving a waveform file and its INI onto a disk that fills up part way:
// RLIMIT_FSIZE stands in for the full disk. The image goes through the
// atomic whole-file save the editor uses for it, the INI through the table.
#include "wavedit/model/wave_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "common/atomic_file.h"
#include "support/file_size_cap.h"
#include "support/temp_dir.h"
#include "wave_fixtures.h"

namespace {

using testsupport::FileSizeCap;
using namespace quorvel;
using testsupport::ReadFile;
using testsupport::TempDir;

struct NoMessages : IMessageSink {
    void ShowMessage(const std::string& text) override { ADD_FAILURE() << text; }
};

bool SaveImage(CWaveTable& table, const std::string& path) {
    table.BuildWaveImage();
    return WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(table.m_image.data()), table.m_image.size()));
}

size_t FilesIn(const std::string& folder) {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

TEST(WaveFullDisk, SavesThatDoNotFitFailAndLeaveTheOldFilesAlone) {
    struct Row {
        rlim_t room;
        bool imageFits;  // the image is 2048 bytes; the INI always far more
    };
    for (const Row row : {Row{0, false}, Row{1000, false}, Row{4096, true}}) {
        SCOPED_TRACE(row.room);
        TempDir dir;
        const std::string image = dir / "w.bin", ini = dir / "w.ini";
        auto old = wavetest::TableOf({wavetest::CountedWave("old", 4)});
        ASSERT_TRUE(SaveImage(*old, image));
        ASSERT_TRUE(old->SaveWaveIni(ini));
        const std::vector<uint8_t> oldImage = ReadFile(image), oldIni = ReadFile(ini);

        auto edited = wavetest::TableOf(wavetest::NumberedWaves({32, 32, 5}));
        {
            FileSizeCap cap(row.room);
            EXPECT_EQ(SaveImage(*edited, image), row.imageFits);
            EXPECT_FALSE(edited->SaveWaveIni(ini));
        }
        EXPECT_EQ(ReadFile(ini), oldIni);
        EXPECT_EQ(FilesIn(dir.Path()), 2u);
        if (!row.imageFits) {
            EXPECT_EQ(ReadFile(image), oldImage);
        }

        // The old files still open as the old table.
        CWaveTable fromImage, fromIni;
        NoMessages messages;
        fromImage.LoadWavesFromImage(image, messages);
        fromIni.LoadWaveIni(ini);
        EXPECT_EQ(fromImage.uiWaveCount, row.imageFits ? 3 : 1);
        EXPECT_EQ(fromIni.uiWaveCount, 1);
        EXPECT_STREQ(fromIni.m_arrWave[0].szWaveName, "old");
    }
}

}  // namespace
