// The view window on small windows: a granularity of 16 bytes gives a window
// of 16000, so a few files of tens of kilobytes cover every border.
#include "reader/view_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "support/job_file.h"
#include "support/temp_dir.h"

using namespace testsupport;
using quorvel::ViewWindow;
using Read = ViewWindow::Read;

namespace {

constexpr uint32_t kGranule = 16;
constexpr int64_t W = kGranule * 1000;
constexpr int64_t kFileBytes = 3 * W + 500;
constexpr int64_t kMiB = 1 << 20;

int64_t AlignDown(int64_t value, int64_t unit) { return value - value % unit; }

class View : public ::testing::Test {
protected:
    // Opens a file of `size` pattern bytes and maps its first view.
    Read OpenFile(int64_t size, uint32_t granule = kGranule) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = PatternByte(i);
        WriteFile(Path(), bytes);
        EXPECT_TRUE(m_file.OpenRead(Path()));
        return m_window.Open(m_file.Size(), granule);
    }
    std::string Path() const { return m_dir / "job.prn"; }
    // Fetches `bytes` at `offset` and checks that every byte came from there.
    Read FetchAndCheck(int64_t offset, int64_t bytes) {
        std::vector<uint8_t> got(static_cast<size_t>(bytes));
        const Read read = m_window.Fetch(offset, got.data(), bytes);
        if (read == Read::kDone)
            for (int64_t i = 0; i < bytes; ++i)
                if (got[size_t(i)] != PatternByte(uint64_t(offset + i))) {
                    ADD_FAILURE() << "byte " << offset + i;
                    break;
                }
        return read;
    }

    TempDir m_dir;
    platform::File m_file;
    ViewWindow m_window{m_file};
};

}  // namespace

TEST_F(View, FirstViewIsTheWindowOrTheWholeSmallerFile) {
    struct Case {
        int64_t size;
        Read read;
        int64_t end;
    } cases[] = {{0, Read::kRefused, 0}, {W - 1, Read::kDone, W - 1}, {W, Read::kDone, W}, {W + 1, Read::kDone, W}};
    for (const Case& c : cases) {
        EXPECT_EQ(OpenFile(c.size), c.read) << c.size;
        EXPECT_EQ(m_window.Window(), W);
        EXPECT_EQ(m_window.Start(), 0) << c.size;
        EXPECT_EQ(m_window.End(), c.end) << c.size;
        EXPECT_EQ(m_window.BytesToMap(), c.end) << c.size;
        EXPECT_EQ(m_window.Address() != nullptr, c.read == Read::kDone) << c.size;
    }
}

TEST_F(View, FetchMovesTheViewOnlyWhenTheBytesLeaveIt) {
    const int64_t F = kFileBytes;
    struct Case {
        const char* what;
        int64_t offset, bytes;
        Read read;
        int64_t start, end;  // the view afterwards
    } cases[] = {
        {"inside the first view", 100, 50, Read::kDone, 0, W},
        {"far ahead: the window that holds it", 2 * W + 5, 50, Read::kDone, 2 * W, 3 * W},
        {"across the border: two views", W - 7, 100, Read::kDone, W, 2 * W},
        {"the last window stops at the file's end", 3 * W + 100, 300, Read::kDone, 3 * W, F},
        {"larger than the window: three views", 10, 2 * W + 30, Read::kDone, 2 * W, 3 * W},
        {"running past the file's end", F - 10, 20, Read::kRefused, AlignDown(F, kGranule), F},
        {"wholly past the file's end", F + 100, 10, Read::kRefused, 3 * W, F},
        {"past the last window", 4 * W + 10, 10, Read::kMapFailed, 4 * W, 4 * W},
        {"before the file", -1, 10, Read::kRefused, 0, W},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(OpenFile(F), Read::kDone);
        EXPECT_EQ(FetchAndCheck(c.offset, c.bytes), c.read) << c.what;
        EXPECT_EQ(m_window.Start(), c.start) << c.what;
        EXPECT_EQ(m_window.End(), c.end) << c.what;
        EXPECT_EQ(m_window.Length(), c.end - c.start) << c.what;
    }
}

TEST_F(View, LookAheadMovesTheViewToTheGranuleOfTheRowsAhead) {
    // A window of 2 048 000 bytes outgrows the 1 MiB a growing file keeps
    // clear, so the growing file's rules show.
    constexpr uint32_t g = 2048;
    constexpr int64_t BigW = g * 1000, F = 3 * BigW + 500;
    // Rows ahead that reach this far keep a growing file's view where it is.
    const int64_t clear = AlignDown(F - kMiB + g - 1, g);
    struct Case {
        bool growing;
        int64_t offset, span;
        bool due;
        int64_t start, end;
    } cases[] = {
        {false, BigW - 100, 50, false, 0, BigW},  // still inside the view
        {false, BigW - 100, 500, true, BigW - g, 2 * BigW - g},
        {true, BigW - 100, 500, true, BigW - g, 2 * BigW - g},
        {false, 3 * BigW + 100, 100, true, 3 * BigW, F},
        // A growing file's last view stops one granule before its end.
        {true, 2 * BigW + 100, 100, true, 2 * BigW, F - g},
        {true, 2 * BigW + 100, clear - (2 * BigW + 100), true, 0, BigW},
        {true, 2 * BigW + 100, clear - 1 - (2 * BigW + 100), true, 2 * BigW, F - g},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(OpenFile(F, g), Read::kDone);
        EXPECT_EQ(m_window.LookAheadDue(c.offset, c.span), c.due);
        EXPECT_TRUE(m_window.LookAhead(c.offset, c.span, c.growing));
        EXPECT_EQ(m_window.Start(), c.start) << c.growing << " " << c.offset << " " << c.span;
        EXPECT_EQ(m_window.End(), c.end) << c.growing << " " << c.offset << " " << c.span;
    }
    // A view that already ends at the end of the file stays.
    ASSERT_EQ(OpenFile(1000, g), Read::kDone);
    EXPECT_FALSE(m_window.LookAheadDue(900, 500));
}

TEST_F(View, ViewsMoveInsideOneMappingUntilTheyLeaveIt) {
    // Sparse: only the views' own pages are ever read.
    ASSERT_EQ(OpenFile(W), Read::kDone);
    ASSERT_EQ(truncate(Path().c_str(), 300 * kMiB), 0);
    m_window.SetFileSize(300 * kMiB);
    const uint8_t* base = m_window.Address();
    std::vector<uint8_t> got(64);

    const int64_t inside = 100 * kMiB + 5;
    ASSERT_EQ(m_window.Fetch(inside, got.data(), 64), Read::kDone);
    EXPECT_EQ(m_window.Start(), AlignDown(inside, W));
    EXPECT_EQ(m_window.MapStart(), 0);
    EXPECT_EQ(m_window.Address(), base + m_window.Start());

    const int64_t beyond = 260 * kMiB + 5;
    ASSERT_EQ(m_window.Fetch(beyond, got.data(), 64), Read::kDone);
    EXPECT_EQ(m_window.MapStart(), AlignDown(AlignDown(beyond, W), 2 * kMiB));

    ASSERT_EQ(m_window.Fetch(0, got.data(), 64), Read::kDone);
    EXPECT_EQ(m_window.MapStart(), 0);
    EXPECT_EQ(got[3], PatternByte(3));
}

TEST_F(View, FileCutShortUnderTheViewFaultsTheRead) {
    ASSERT_EQ(OpenFile(kFileBytes), Read::kDone);
    ASSERT_EQ(truncate(Path().c_str(), 4096), 0);
    EXPECT_EQ(FetchAndCheck(W / 2, 100), Read::kFault);
    EXPECT_EQ(FetchAndCheck(48, 100), Read::kDone);
}
