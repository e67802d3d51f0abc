// quorvel-host print: the pass loop on several threads gives the same head
// stream as on one, the JSON summary, and a head stream that does not fit
// on the disk.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "host_run.h"
#include "platform/simd_level.h"
#include "support/file_size_cap.h"
#include "support/job_file.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;

using hosttest::HostRun;

HostRun Host(const std::string& outputs, const std::string& args) { return hosttest::RunHost(outputs, args); }

using hosttest::Contains;

// A template folder and a 1-bit chart job (expanded to 2 bits for the
// sample printer's head) in a fresh folder.
class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Host(m_dir.Path(), "templates " + (m_dir / "home")).code, 0);
        ASSERT_EQ(Host(m_dir.Path(), "mkjob --width 1000 --height 600 --planes 4 " + Job()).code, 0);
    }
    std::string Job() const { return m_dir / "job.prn"; }
    HostRun Print(const std::string& out, const std::string& more) const {
        return Host(m_dir.Path(),
                    "print " + Job() + " --home " + (m_dir / "home") + " --quiet --out " + out + " " + more);
    }

    TempDir m_dir;
};

// Every delivery gives the same stream on one thread and on more threads
// than the machine has cores (workers wait for their turn to write), with
// the sample printer and with a 288-line member that writes per-channel
// state into the descriptor's tables.
TEST_F(PrintTest, ThreadsGiveTheSameHeadStream) {
    std::ofstream(m_dir / "u288.ini") << "[rotate]\nunit288 = 1\ndirection = 0\n[copy]\npaired = 1\n";
    for (const std::string& profile : {std::string("sample"), m_dir / "u288.ini"}) {
        const std::string common = "--passes 8 --no-previews --no-coverage --sectionlines 50 --profile " + profile;
        ASSERT_EQ(Print(m_dir / "one", common + " --threads 1").code, 0);
        const std::vector<uint8_t> expected = ReadFile(m_dir / "one/head.stream");
        ASSERT_FALSE(expected.empty());
        for (const std::string delivery : {"file", "growing", "sections"})
            for (const std::string threads : {"2", "5"}) {
                SCOPED_TRACE(profile + ", " + delivery + " delivery on " + threads + " threads");
                const std::string out = m_dir / (delivery + threads);
                const HostRun run = Print(out, common + " --threads " + threads + " --delivery " + delivery);
                ASSERT_EQ(run.code, 0) << run.err;
                EXPECT_TRUE(ReadFile(out + "/head.stream") == expected);
                EXPECT_TRUE(Contains(run.out, "threads      " + threads)) << run.out;
            }
    }
}

// The summary names the kernels' level; the plain level (QUORVEL_SIMD)
// writes the same head stream as the processor's own.
TEST_F(PrintTest, PlainKernelsGiveTheSameHeadStream) {
    const std::string common = "--passes 8 --no-previews --no-coverage --threads 1";
    const HostRun own = Print(m_dir / "own", common);
    ASSERT_EQ(own.code, 0) << own.err;
    EXPECT_TRUE(Contains(own.out, std::string("kernels      ") + platform::SimdLevelName(platform::ActiveLevel())))
        << own.out;
    testsupport::ScopedEnv plain("QUORVEL_SIMD", "plain");
    const HostRun run = Print(m_dir / "plain", common);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "kernels      plain")) << run.out;
    EXPECT_TRUE(ReadFile(m_dir / "plain/head.stream") == ReadFile(m_dir / "own/head.stream"));
}

// The 0x1000 line blocks take 180 bytes of every four 48-byte lines. With the
// sample printer's short band the rotated lines hold fewer bytes, so every
// block byte past a line's bits is zero (before, the area's lines were as
// short as the band's bits and the blocks read beyond the area).
TEST_F(PrintTest, LineBlocksOfAShortBandReadWholeLinesOfTheArea) {
    std::ofstream(m_dir / "blocks.ini") << "[copy]\nlinemode = 1\n";
    const HostRun run = Print(m_dir / "blocks",
                              "--passes 8 --no-previews --no-coverage --threads 1 --profile " + (m_dir / "blocks.ini"));
    ASSERT_EQ(run.code, 0) << run.err;
    const size_t at = run.out.find("-line band");
    ASSERT_NE(at, std::string::npos) << run.out;
    const int band = std::stoi(run.out.substr(run.out.rfind(' ', at) + 1));
    const size_t lineBits = size_t(2 * band + 7) / 8;
    ASSERT_LT(lineBits, 48u);
    const std::vector<uint8_t> stream = ReadFile(m_dir / "blocks/head.stream");
    ASSERT_EQ(stream.size() % 180, 0u);
    size_t dots = 0, stray = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        const bool inLine = i % 180 % 48 < lineBits;
        (inLine ? dots : stray) += stream[i] != 0;
    }
    EXPECT_GT(dots, 0u);
    EXPECT_EQ(stray, 0u);
}

// The JSON summary is one object that agrees with what the print wrote.
TEST_F(PrintTest, JsonSummaryDescribesThePrint) {
    const HostRun run = Print(m_dir / "out", "--json --threads 2");
    ASSERT_EQ(run.code, 0) << run.err;
    const nlohmann::json j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["job"]["width"], 1000);
    EXPECT_EQ(j["job"]["height"], 600);
    EXPECT_EQ(j["job"]["planes"], 4);
    EXPECT_EQ(j["job"]["bits"], 1);
    EXPECT_EQ(j["pass_plan"]["pass_count"], 4);
    EXPECT_EQ(j["threads"], 2);
    EXPECT_EQ(j["kernels"], platform::SimdLevelName(platform::ActiveLevel()));
    EXPECT_EQ(j["bytes_out"].get<uint64_t>(), ReadFile(m_dir / "out/head.stream").size());
    EXPECT_EQ(j["bytes_in"].get<uint64_t>(), 128u * 600 * 4);  // 125-byte rows padded to 128
    EXPECT_EQ(j["stream"], m_dir / "out/head.stream");
    std::vector<std::string> stages;
    for (const auto& st : j["stages"]) {
        stages.push_back(st["name"]);
        EXPECT_GE(st["cpu_seconds"].get<double>(), 0.0);
    }
    EXPECT_EQ(stages,
              (std::vector<std::string>{"read", "mask", "expand", "rotate", "copy", "write", "decode", "count"}));
    EXPECT_GT(j["head_data_share_of_memory_bandwidth"].get<double>(), 0.0);
    EXPECT_EQ(j["coverage"]["exact"], true);
    EXPECT_EQ(j["coverage"]["never"], 0);
    EXPECT_EQ(j["coverage"]["once"], j["coverage"]["dots"]);
    ASSERT_EQ(j["previews"].size(), 4u);
    for (const auto& p : j["previews"]) EXPECT_TRUE(Exists(p.get<std::string>())) << p;
}

// The mean of one colour of a PNG picture.
double MeanOfColour(const std::string& path, int colour) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return -1;
    double sum = 0;
    for (size_t i = size_t(colour); i < rgb.size(); i += 3) sum += rgb[i];
    return sum / double(rgb.size() / 3);
}

// 2-bit drops are drawn as shades: a page of the smallest drop is a third
// as dark as a page of the largest, in the job's preview and in what the
// heads fired (one cyan plane: the red of the picture falls with the ink).
TEST_F(PrintTest, PreviewsDrawTwoBitDropsAsShades) {
    double red[2] = {};
    for (const uint8_t drops : {uint8_t(0x55), uint8_t(0xFF)}) {
        const JobHeader header = testsupport::MakeHeader(64, 48, 16, 1);
        std::vector<uint8_t> bytes(sizeof header + 16 * 48, drops);
        std::memcpy(bytes.data(), &header, sizeof header);
        const std::string job = m_dir / "drops.prn", out = m_dir / "drops";
        testsupport::WriteFile(job, bytes);
        const HostRun run =
            Host(m_dir.Path(), "print " + job + " --home " + (m_dir / "home") + " --quiet --out " + out);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(Contains(run.out, "every dot printed exactly once")) << run.out;
        red[drops == 0xFF] = MeanOfColour(out + "/job.png", 0);
        EXPECT_NEAR(MeanOfColour(out + "/composite.png", 0), red[drops == 0xFF], 0.5);
    }
    EXPECT_NEAR(red[0], 255 * (1 - 0.9 / 3), 3);
    EXPECT_NEAR(red[1], 255 * (1 - 0.9), 3);
}

// A print whose stream runs out of room: exit code 1, the stream and the
// reason named, no partial stream, the earlier head.stream untouched, and
// nothing held that stops the next print.
void ExpectFullDiskFailure(const HostRun& run, const std::string& out, const std::string& reason,
                           const std::vector<uint8_t>& before) {
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, out + "/head.stream: write failed (" + reason + ")")) << run.err;
    EXPECT_FALSE(Exists(out + "/head.stream.part"));
    if (before.empty()) EXPECT_FALSE(Exists(out + "/head.stream"));
    else EXPECT_TRUE(ReadFile(out + "/head.stream") == before);
}

TEST_F(PrintTest, FullDiskStopsThePrintAndKeepsTheOldStream) {
    const std::string out = m_dir / "out";
    ASSERT_EQ(Print(out, "--no-previews").code, 0);
    const std::vector<uint8_t> before = ReadFile(out + "/head.stream");
    ASSERT_GT(before.size(), 1000000u);
    for (const std::string threads : {"1", "2"}) {
        SCOPED_TRACE(threads + " threads");
        HostRun run;
        {
            testsupport::FileSizeCap cap(before.size() / 2);
            run = Print(out, "--no-previews --threads " + threads);
        }
        ExpectFullDiskFailure(run, out, "File too large", before);
    }
    // Nothing stale is left in the way: the next print into the folder runs.
    EXPECT_EQ(Print(out, "--no-previews").code, 0);
    EXPECT_TRUE(ReadFile(out + "/head.stream") == before);
}

// A tmpfs mounted for the test, unmounted however the test ends.
struct SmallDisk {
    explicit SmallDisk(std::string where) : path(std::move(where)) {
        testsupport::MakeDirs(path);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") == 0;
        if (!mounted) why = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted) umount(path.c_str());
    }
    std::string path;
    bool mounted = false;
    std::string why;
};

// The same on a real file system that fills up.
TEST_F(PrintTest, FullFileSystemStopsThePrint) {
    const SmallDisk disk(m_dir / "small");
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.why << ")";
    const HostRun run = Print(disk.path + "/out", "--no-previews");
    ExpectFullDiskFailure(run, disk.path + "/out", std::strerror(ENOSPC), {});
}

}  // namespace
