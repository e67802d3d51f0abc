/*
 * Tests JobReader against job files written into a fresh temporary folder that QUORVEL_HOME points
 * to. The tests cover values derived from the header, refused opens, loading the density template,
 * how the mapped view moves over the file, look-ahead, truncated and growing files, section jobs
 * and the cleanup done by CloseJob. Each byte of a job file after its header is PatternByte of its
 * file offset, so any fetched line can be checked byte by byte against the offset it was asked
 * for. Sizes and offsets are expressed in views of Window() bytes, which is 1000 allocation
 * granules.
 */
#include "reader/job_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/mapped_file.h"
#include "support/job_file.h"
#include "support/temp_dir.h"

using namespace testsupport;
using quorvel::JobReader;

namespace {

constexpr uint64_t kMiB = 1 << 20;

// Counts the entries of /proc/self/fd. The directory iterator holds its own descriptor during each
// count, so two counts stay comparable.
size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        // The reader keeps working through this record. Tests change fields after SetUp, and the
        // reader's writes to it, such as densityenable and jobmode, are checked later.
        m_param = MakeParam();
        m_reader.SetCoreDataParam(&m_param);
    }
    // A file of `size` pattern bytes whose first 48 bytes are `header`.
    std::string WriteJob(const std::string& name, const JobHeader& header, uint64_t size) {
        std::vector<uint8_t> bytes(size);
        for (uint64_t i = 0; i < size; ++i) bytes[i] = PatternByte(i);
        // The header is copied over the leading pattern bytes and is capped at the file size, so a
        // short file gets only part of a header. A zero-length file gets none.
        if (size > 0) std::memcpy(bytes.data(), &header, std::min<uint64_t>(size, sizeof header));
        WriteFile(m_dir / name, bytes);
        return m_dir / name;
    }
    void ExpectLineAt(uint64_t offset, uint32_t bytes) {
        // The offset is an absolute file offset. Matching PatternByte(offset + i) proves that the
        // line buffer holds exactly those file bytes.
        ASSERT_TRUE(m_reader.FetchLine(int64_t(offset))) << offset;
        for (uint32_t i = 0; i < bytes; ++i)
            ASSERT_EQ(m_reader.LineBuffer()[i], PatternByte(offset + i)) << offset << "+" << i;
    }
    int64_t Window() const { return int64_t(platform::AllocationGranularity()) * 1000; }

    // Members are built in declaration order, so QUORVEL_HOME already names the new folder when
    // the reader is constructed. On destruction the reader goes first and the folder last.
    TempDir m_dir;
    ScopedEnv m_home{"QUORVEL_HOME", m_dir.Path()};
    CoreDataParam m_param{};
    JobReader m_reader;
};

}  // namespace

TEST(JobHeaderValues, DerivedFromTheHeader) {
    struct Case {
        uint32_t width, linebytes, planes;
        bool kvrx;
        uint32_t headerSize, bpp;
        uint64_t stride;
    } cases[] = {
        {800, 100, 4, false, 48, 1, 400},
        {800, 200, 1, true, 256, 2, 200},
        {800, 150, 2, false, 48, 1, 300},
        {0, 100, 1, false, 48, 0, 100},  // no width: no bits per pixel, never a division by zero
    };
    // Worked cases: 100 line bytes for 800 pixels is 800 bits, or 1 bit per pixel, and 4 planes
    // give a stride of 400. The 256-byte header case has 200 bytes, so 1600 bits over 800 pixels
    // is 2 bits per pixel, with a stride of 200 for its one plane.
    for (const Case& c : cases) {
        const JobHeader h = MakeHeader(c.width, 10, c.linebytes, c.planes, c.kvrx);
        EXPECT_EQ(JobHeaderSize(h), c.headerSize);
        EXPECT_EQ(JobBitsPerPixel(h), c.bpp);
        EXPECT_EQ(JobLineStride(h), c.stride);
    }
}

TEST_F(Reader, ImageDataStartsAfterTheHeaderAreaItsMagicNames) {
    for (const bool kvrx : {false, true}) {
        const JobHeader h = MakeHeader(800, 10, 100, 2, kvrx);
        const std::string path = WriteJob("job.prn", h, JobCompleteSize(h));
        ASSERT_EQ(m_reader.OpenJob(path.c_str()), 0);  // no density template here
        ASSERT_TRUE(m_reader.IsOpen());
        uint64_t size = 0;
        ASSERT_EQ(m_reader.GetJobDataSize(&size), 1);
        // The data size is the header plus height times stride: 10 rows of 100 bytes times 2
        // planes is 2000, plus 48 or 256.
        EXPECT_EQ(size, (kvrx ? 256u : 48u) + 10u * 200u);
        EXPECT_EQ(m_reader.Header().width, 800u);
        m_reader.CloseJob();
    }
}

TEST_F(Reader, RefusesJobsItCannotRead) {
    const std::string zero = WriteJob("zero.prn", JobHeader{}, 0);
    const std::string noWidth = WriteJob("nowidth.prn", MakeHeader(0, 10, 100, 1), 1048);
    const std::string noPlanes = WriteJob("noplanes.prn", MakeHeader(800, 10, 100, 0), 1048);
    struct Case {
        const char* path;
        bool systemError;
    } cases[] = {{"", false},
                 {"/nonexistent/job.prn", true},
                 {zero.c_str(), false},
                 {noWidth.c_str(), true},
                 {noPlanes.c_str(), true}};
    // An empty path and an empty file are refused without a system error. A missing file, no width
    // and no planes are refused with one. Each refusal must also zero the size preset to 7 and
    // fail FetchLine.
    for (const Case& c : cases) {
        EXPECT_EQ(m_reader.OpenJob(c.path), 0) << c.path;
        EXPECT_FALSE(m_reader.IsOpen()) << c.path;
        EXPECT_EQ(m_reader.LastError() != 0, c.systemError) << c.path;
        uint64_t size = 7;
        EXPECT_EQ(m_reader.GetJobDataSize(&size), 0);
        EXPECT_EQ(size, 0u);
        EXPECT_FALSE(m_reader.FetchLine(48));
        m_reader.CloseJob();
    }
    // No descriptor of the zero-length file stays open.
    const size_t before = OpenDescriptors();
    EXPECT_EQ(m_reader.OpenJob(zero.c_str()), 0);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(Reader, DensityTemplateIsLoadedWhenCompleteAndSwitchedOffOtherwise) {
    const JobHeader h = MakeHeader(800, 10, 100, 1);
    const std::string path = WriteJob("job.prn", h, JobCompleteSize(h));
    MakeDirs(m_dir / "Template");
    struct Case {
        bool present;
        size_t bytes;
        int opened;
    } cases[] = {{true, 0x200000, 1}, {false, 0, 0}, {true, 0x200000, 1}, {true, 0x200000 - 1, 0}};
    for (const Case& c : cases) {
        std::filesystem::remove(m_dir / "Template/Density_1.tpl");
        if (c.present) WriteFile(m_dir / "Template/Density_1.tpl", std::vector<uint8_t>(c.bytes, 0x3C));
        // The flag is reset to 1 each time because the reader clears it when no template is
        // loaded.
        m_param.densityenable = 1;
        // Open returns 0 when the template is missing or short, yet the job itself still opens.
        EXPECT_EQ(m_reader.OpenJob(path.c_str()), c.opened);
        EXPECT_TRUE(m_reader.IsOpen());
        EXPECT_EQ(m_param.densityenable, uint32_t(c.opened));
        // A template from an earlier job never stays behind.
        ASSERT_EQ(m_reader.DensityTable() != nullptr, c.opened == 1);
        if (c.opened) {
            EXPECT_EQ(m_reader.DensityTable()[0], 0x3C);
            EXPECT_EQ(m_reader.DensityTable()[0x1FFFFF], 0x3C);
        }
        m_reader.CloseJob();
    }
}

TEST_F(Reader, ViewsCoverFilesAroundTheWindowSize) {
    const uint32_t lineBytes = 16;
    struct Case {
        int64_t extra;  // file size minus one window
        int64_t lastViewStart;
    } cases[] = {{-4096, 0}, {0, 0}, {1, 1}};
    for (const Case& c : cases) {
        const uint64_t size = uint64_t(Window() + c.extra);
        const std::string path = WriteJob("job.prn", MakeHeader(128, 10, lineBytes, 1), size);
        m_reader.OpenJob(path.c_str());
        ASSERT_TRUE(m_reader.IsOpen());
        EXPECT_EQ(m_reader.Window().End(), std::min<int64_t>(Window(), int64_t(size)));
        ExpectLineAt(size - lineBytes, lineBytes);
        EXPECT_EQ(m_reader.Window().Start(), c.lastViewStart ? Window() : 0) << c.extra;
        EXPECT_EQ(m_reader.Window().End(), int64_t(size));
        m_reader.CloseJob();
    }
}

TEST_F(Reader, LineBlocksAcrossViewBordersAreAssembledWhole) {
    const uint32_t lineBytes = 1000;
    const std::string path = WriteJob("job.prn", MakeHeader(8000, 10, lineBytes, 1), uint64_t(3 * Window()));
    m_reader.OpenJob(path.c_str());
    ASSERT_TRUE(m_reader.IsOpen());
    // Straddles the first border from inside the first view.
    ExpectLineAt(uint64_t(Window() - 7), lineBytes);
    EXPECT_EQ(m_reader.Window().Start(), Window());
    // Exactly at the end of the current view.
    ExpectLineAt(uint64_t(2 * Window()), lineBytes);
    EXPECT_EQ(m_reader.Window().Start(), 2 * Window());
    // Behind the view, straddling the first border again.
    ExpectLineAt(uint64_t(Window() - 500), lineBytes);
    EXPECT_EQ(m_reader.Window().Start(), Window());
    // Far behind: back to the first window.
    ExpectLineAt(100, lineBytes);
    EXPECT_EQ(m_reader.Window().Start(), 0);
    // Beyond the end of the file: refused.
    EXPECT_FALSE(m_reader.FetchLine(3 * Window() - 10));
}

TEST_F(Reader, LookAheadMovesTheViewToTheRowsAhead) {
    const int64_t W = Window(), g = platform::AllocationGranularity(), MiB = int64_t(kMiB);
    // A job of 3 windows; every case starts from the first view [0, W).
    struct Case {
        bool growing;
        int64_t offset, span, start, end;
    } cases[] = {
        {false, W - 100, 50, 0, W},  // still inside the view: stays
        {false, W - 100, 500, W - g, 2 * W - g},
        {true, W - 100, 500, W - g, 2 * W - g},
        // The last window: the whole rest of the file, or one granule less
        // while the host is still writing it.
        {false, 2 * W + 100, 100, 2 * W, 3 * W},
        {true, 2 * W + 100, 100, 2 * W, 3 * W - g},
        // A growing file keeps the view where it is unless the rows ahead
        // end more than 1 MiB before the measured size.
        {true, W - 100, 2 * W + 100 - MiB, 0, W},
        {true, W - 100, 2 * W + 100 - MiB - g, W - g, 2 * W - g},
    };
    const std::string path = WriteJob("job.prn", MakeHeader(8000, 10, 1000, 1), uint64_t(3 * W));
    for (const Case& c : cases) {
        m_reader.SetGrowingFile(c.growing);
        m_reader.OpenJob(path.c_str());
        ASSERT_EQ(m_reader.Window().End(), W);
        m_reader.LookAhead(c.offset, c.span);
        EXPECT_EQ(m_reader.Window().Start(), c.start) << c.growing << " " << c.offset << " " << c.span;
        EXPECT_EQ(m_reader.Window().End(), c.end) << c.growing << " " << c.offset << " " << c.span;
        ExpectLineAt(uint64_t(c.offset + 100), 1000);
        m_reader.CloseJob();
    }
}

TEST_F(Reader, TruncatedJobFileFailsTheFetchWithoutCrashing) {
    const std::string path = WriteJob("job.prn", MakeHeader(8000, 10, 1000, 1), uint64_t(Window()));
    m_reader.OpenJob(path.c_str());
    ASSERT_TRUE(m_reader.IsOpen());
    // The file shrinks to 4096 bytes while mapped. A fetch past the new end fails, while one
    // inside it works, and the reported size follows the new length.
    ASSERT_EQ(truncate(path.c_str(), 4096), 0);
    EXPECT_FALSE(m_reader.FetchLine(Window() / 2));
    ExpectLineAt(48, 1000);
    uint64_t size = 0;
    EXPECT_EQ(m_reader.GetJobDataSize(&size), 1);
    EXPECT_EQ(size, 4096u);
}

TEST_F(Reader, GrowingJobHoldsBackItsTailUntilCompleteAndSettled) {
    // 64 MiB complete: 48 header bytes and 16 planes... of one line each.
    const JobHeader h = MakeHeader(8, 64 * kMiB - 48, 1, 1);
    const std::string path = WriteJob("job.prn", h, 4096);
    // This extends the file sparsely to 40 MiB, short of the complete size. The reader then
    // reports only 8 MiB.
    ASSERT_EQ(truncate(path.c_str(), 40 * kMiB), 0);

    uint32_t now = 1000;
    m_reader.SetTickSource([&now] { return now; });
    m_reader.SetGrowingFile(1);
    m_reader.OpenJob(path.c_str());
    ASSERT_TRUE(m_reader.IsOpen());

    uint64_t size = 0;
    ASSERT_EQ(m_reader.GetJobDataSize(&size), 1);
    EXPECT_EQ(size, 8 * kMiB);

    ASSERT_EQ(truncate(path.c_str(), 64 * kMiB), 0);
    struct Step {
        uint32_t at;
        uint64_t readable;
    } steps[] = {{5000, 32 * kMiB}, {7000, 32 * kMiB}, {8000, 32 * kMiB}, {8001, 64 * kMiB}};
    for (const Step& s : steps) {
        now = s.at;
        ASSERT_EQ(m_reader.GetJobDataSize(&size), 1);
        EXPECT_EQ(size, s.readable) << s.at;
    }
}

TEST_F(Reader, SmallOrFinishedJobsReportTheirWholeSize) {
    const JobHeader h = MakeHeader(8, 10, 1, 1);
    const std::string path = WriteJob("job.prn", h, 4096);
    // The complete size is 48 + 10 = 58 bytes and the file is 32 MiB. Growing mode still reports
    // all of it.
    ASSERT_EQ(truncate(path.c_str(), 32 * kMiB), 0);
    m_reader.SetGrowingFile(1);
    m_reader.OpenJob(path.c_str());
    uint64_t size = 0;
    ASSERT_EQ(m_reader.GetJobDataSize(&size), 1);
    EXPECT_EQ(size, 32 * kMiB);
}

TEST_F(Reader, SectionJobsReportCompleteSectionsOrTheTotal) {
    const JobHeader h = MakeHeader(80, 250, 10, 4);
    m_param.jobmode = 1;
    m_param.sectionlines = 100;
    m_reader.SetJobHeader(&h);
    const std::string stem = m_dir / "job.prn";
    // Height 250, 10 line bytes and 4 planes give 40 bytes per line, so a 100-line section is 4000
    // bytes. Section 000 holds 48 + 4000 bytes, while section 001 is one byte short of its 4000,
    // so it does not count yet.
    WriteFile(stem + "~section000.emp", std::vector<uint8_t>(4048));
    WriteFile(stem + "~section001.emp", std::vector<uint8_t>(3999));  // still being written
    m_reader.OpenJob(stem.c_str());
    ASSERT_TRUE(m_reader.IsOpen());
    uint64_t size = 0;
    ASSERT_EQ(m_reader.GetJobDataSize(&size), 1);
    EXPECT_EQ(size, 4000u + 48u);
    m_reader.SetTotalSizeKnown();
    ASSERT_EQ(m_reader.GetJobDataSize(&size), 1);
    // Once the total is known, the size becomes 250 times 40 bytes plus the 48-byte header.
    EXPECT_EQ(size, 10000u + 48u);
}

TEST_F(Reader, CloseJobDeletesOnlyTheJobsOwnFiles) {
    const JobHeader h = MakeHeader(80, 250, 10, 4);
    struct Case {
        int jobmode;
        std::vector<std::string> deleted, kept;
    } cases[] = {
        {3, {"job*.prn"}, {"jobA.prn", "job*.prn~section000.emp"}},
        {1,
         {"job*.prn~section000.emp", "job*.prn~section001.emp"},
         {"job*.prn", "jobA.prn~section000.emp", "job[1].prn~section000.emp"}},
        {2, {"job*.prn~section000.emp"}, {"jobA.prn~section000.emp"}},
        {0, {}, {"job*.prn", "job*.prn~section000.emp"}},
    };
    for (const Case& c : cases) {
        for (const auto& name : c.deleted) WriteJob(name, h, JobCompleteSize(h));
        for (const auto& name : c.kept) WriteJob(name, h, JobCompleteSize(h));
        m_param.jobmode = c.jobmode;
        m_param.sectionlines = 100;
        m_reader.SetJobHeader(&h);
        m_reader.OpenJob((m_dir / "job*.prn").c_str());
        m_reader.CloseJob();
        for (const auto& name : c.deleted) EXPECT_FALSE(Exists(m_dir / name)) << c.jobmode << name;
        for (const auto& name : c.kept) EXPECT_TRUE(Exists(m_dir / name)) << c.jobmode << name;
        // CloseJob zeroes jobmode and sectionlines, so each case sets them again before opening.
        EXPECT_EQ(m_param.jobmode, 0);
        EXPECT_EQ(m_param.sectionlines, 0u);
        // Kept files are removed so that the next case starts from an empty folder.
        for (const auto& name : c.kept) std::remove((m_dir / name).c_str());
    }
}

TEST_F(Reader, CloseJobReturnsToTheConstructedState) {
    const JobHeader h = MakeHeader(800, 10, 100, 2);
    const std::string path = WriteJob("job.prn", h, JobCompleteSize(h));
    m_param.densityenable = m_param.regionenable = 1;
    m_param.horcount = m_param.vercount = 2;
    m_param.horgap = m_param.vergap = 1.5;
    m_param.passcount = 4;
    // The return value 11 is the length of "/tmp/dumps/".
    ASSERT_EQ(m_reader.SetTempDirectory("/tmp/dumps/"), 11);
    m_reader.OpenJob(path.c_str());
    m_reader.CloseJob();
    EXPECT_FALSE(m_reader.IsOpen());
    EXPECT_EQ(m_reader.Window().Start(), 0);
    EXPECT_EQ(m_reader.Window().End(), 0);
    EXPECT_EQ(m_reader.CurrentSection(), -1);
    EXPECT_EQ(m_reader.JobFile(), "");
    EXPECT_STREQ(m_reader.TempDirectory(), "E:\\QVtempRead\\");
    EXPECT_EQ(m_param.densityenable + m_param.regionenable, 0u);
    EXPECT_EQ(m_param.horcount + m_param.vercount, 0);
    EXPECT_EQ(m_param.horgap + m_param.vergap, 0.0);
    EXPECT_EQ(m_param.passcount, 4);  // fields the close does not own stay
}
