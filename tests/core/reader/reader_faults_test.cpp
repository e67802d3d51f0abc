// The reader while the world changes under it: a job file cut short while
// passes are read, section files appearing while they are counted, and
// several threads reading passes of one job while the host asks how much of
// the growing file is there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "logged_reader.h"
#include "reader/job_reader.h"
#include "support/job_file.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

using Clock = std::chrono::steady_clock;

class ReaderFaults : public LoggedReader {
protected:
    void UseJob(const JobHeader& h) {
        m_header = h;
        m_job = MakeJobBytes(h);
        m_param.colorcount = uint16_t(h.colorplanes);
    }

    // Reads rows first .. first + rows - 1 of every plane, whole lines wide,
    // into `dst`. SetCopyLines and SetPassIndex stay as the test set them,
    // so that threads may share the reader.
    int ReadRows(std::vector<uint8_t>& dst, int first, int rows) {
        const std::vector<uint32_t> offsets(m_header.colorplanes, 0);
        return m_reader.ReadPass(dst.data(), first, 0, rows, rows, offsets.data(), 0, int(m_header.linebytes * 8));
    }

    // True when `dst` holds rows first .. first + rows - 1 of the job.
    bool RowsMatch(const std::vector<uint8_t>& dst, int first, int rows) const {
        const uint64_t lineBytes = m_header.linebytes;
        for (uint32_t plane = 0; plane < m_header.colorplanes; ++plane)
            for (int r = 0; r < rows; ++r) {
                const uint64_t at =
                    JobHeaderSize(m_header) + uint64_t(first + r) * JobLineStride(m_header) + plane * lineBytes;
                if (std::memcmp(&dst[(plane * uint64_t(rows) + uint64_t(r)) * lineBytes], &m_job[at], lineBytes) != 0)
                    return false;
            }
        return true;
    }

    size_t Logged(int level, const char* text = nullptr) const {
        size_t n = 0;
        for (const auto* record : m_queue.records)
            n += record->level == level && (text == nullptr || std::strcmp(record->text, text) == 0);
        return n;
    }

    JobHeader m_header{};
    std::vector<uint8_t> m_job;
};

// A reader thread goes over the job pass by pass, round after round, while
// the file is cut at a page boundary in the middle of its second round; it
// stops after a round begun once the cut was made.
TEST_F(ReaderFaults, JobCutShortWhilePassesAreRead) {
    const int rows = 64, height = 8192;  // 4-byte lines: 1024 lines a page
    UseJob(MakeHeader(32, height, 4, 1));
    const std::string path = m_dir / "job.prn";
    WriteFile(path, m_job);
    m_reader.OpenJob(path.c_str());
    ASSERT_TRUE(m_reader.IsOpen());
    m_reader.SetCopyLines(height);
    const off_t cut = 4 * 4096;
    const int wholeLines = int((cut - 48) / 4);

    std::atomic<bool> cutDone{false};
    std::atomic<int> passesRead{0};
    int wrong = 0, failed = 0;
    std::vector<int> lastRound;  // 1 or 0 per pass of the round begun after the cut
    std::thread reader([&] {
        std::vector<uint8_t> dst(size_t(rows) * 4);
        for (bool after = false; !after;) {
            after = cutDone;
            lastRound.clear();
            for (int first = 0; first + rows <= height; first += rows, ++passesRead) {
                const int result = ReadRows(dst, first, rows);
                wrong += result == 1 && !RowsMatch(dst, first, rows);
                failed += result == 0;
                lastRound.push_back(result);
            }
        }
    });
    while (passesRead < height / rows + 40) std::this_thread::yield();
    ASSERT_EQ(truncate(path.c_str(), cut), 0);
    cutDone = true;
    reader.join();

    EXPECT_EQ(wrong, 0) << "a pass was served with bytes the job does not hold";
    for (size_t k = 0; k < lastRound.size(); ++k) {
        const int last = int(k + 1) * rows - 1;
        EXPECT_EQ(lastRound[k], last < wholeLines ? 1 : 0) << "pass at line " << k * rows;
    }
    // Every failed pass was tried again 99 times and left its diagnostics.
    EXPECT_GE(failed, height / rows - wholeLines / rows - 1);
    EXPECT_EQ(Logged(quorvel::kLevelNote, "Read Pass error again"), 99u * size_t(failed));
    EXPECT_GE(Logged(quorvel::kLevelDiagnostic), size_t(failed));
}

// The host writes the sections one after the other, each in two pieces,
// while the reader is opened and counts them. The count takes exactly the
// sections complete at the moment it looked, and a pass read from the last
// one counted is correct while later ones are still being written.
TEST_F(ReaderFaults, SectionsAppearingWhileTheyAreCounted) {
    const uint32_t sectionLines = 100, sections = 10;
    UseJob(MakeHeader(32, sectionLines * sections, 4, 1));
    const uint64_t header = JobHeaderSize(m_header), sectionBytes = sectionLines * 4;
    int counted[2] = {0, 0};  // rounds that counted none / some
    for (int round = 0; round < 24; ++round) {
        const std::string stem = m_dir / ("job" + std::to_string(round) + ".prn");
        auto sectionPath = [&](uint32_t k) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "~section%03u.emp", k);
            return stem + suffix;
        };
        auto completeSections = [&] {
            uint32_t k = 0;
            for (struct stat st{}; k < sections && stat(sectionPath(k).c_str(), &st) == 0 &&
                                   uint64_t(st.st_size) == (k == 0 ? header : 0) + sectionBytes;
                 ++k) {
            }
            return k;
        };
        std::thread host([&] {
            for (uint32_t k = 0; k < sections; ++k) {
                const uint64_t from = k == 0 ? 0 : header + k * sectionBytes;
                const uint64_t to = header + (k + 1) * sectionBytes;
                const uint64_t half = from + (to - from) / 2;
                std::FILE* out = std::fopen(sectionPath(k).c_str(), "wb");
                ASSERT_NE(out, nullptr);
                std::fwrite(&m_job[from], 1, half - from, out);
                std::fflush(out);
                std::this_thread::sleep_for(std::chrono::microseconds(100 + 50 * (round % 5)));
                std::fwrite(&m_job[half], 1, to - half, out);
                std::fclose(out);
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(150 * round));
        m_param.jobmode = 1, m_param.sectionlines = sectionLines, m_param.vercount = 1;
        m_reader.SetJobHeader(&m_header);
        m_reader.OpenJob(stem.c_str());
        ASSERT_TRUE(m_reader.IsOpen());
        m_reader.SetCopyLines(int(sectionLines * sections));
        const uint32_t before = completeSections();
        uint64_t size = 0;
        ASSERT_EQ(m_reader.GetJobDataSize(&size), 1);
        const uint32_t after = completeSections();
        ASSERT_EQ((size - header) % sectionBytes, 0u) << size;
        const uint32_t count = uint32_t((size - header) / sectionBytes);
        EXPECT_GE(count, before) << "round " << round;
        EXPECT_LE(count, after) << "round " << round;
        ++counted[count > 0];
        if (count > 0) {
            const int first = int((count - 1) * sectionLines + sectionLines / 2);
            std::vector<uint8_t> dst(10 * 4);
            EXPECT_EQ(ReadRows(dst, first, 10), 1) << "round " << round;
            EXPECT_TRUE(RowsMatch(dst, first, 10)) << "round " << round;
        }
        host.join();
        m_reader.CloseJob();
        ClearLogs();
    }
    // The rounds caught the host at different points of its work.
    EXPECT_GT(counted[1], 0);
}

// Three threads read the passes of one growing job in turn on one reader;
// the host thread asks for the readable size meanwhile and a writer appends
// the job. Every pass is read once and must match the job.
// Under ThreadSanitizer this case caught the size query storing the file
// size without the reader's lock while a pass read placed its view by it.
TEST_F(ReaderFaults, ThreadsReadPassesOfAGrowingJobWhileTheHostAsksItsSize) {
    const uint32_t lineBytes = 1024, planes = 4, height = 10 * 1024;  // 40 MiB
    UseJob(MakeHeader(lineBytes * 8, height, lineBytes, planes));
    const std::string path = m_dir / "growing.prn";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const size_t first = 48 + size_t(64) * planes * lineBytes;
    std::fwrite(m_job.data(), 1, first, out);
    std::fflush(out);
    // A clock that runs a second a query, so the finished job settles at once.
    std::atomic<uint32_t> now{0};
    m_reader.SetTickSource([&now] { return now += 1000; });
    m_reader.SetGrowingFile(1);
    m_reader.OpenJob(path.c_str());
    ASSERT_TRUE(m_reader.IsOpen());
    m_reader.SetCopyLines(int(height));

    std::thread writer([&] {
        for (size_t at = first; at < m_job.size(); at += 512 * 1024) {
            std::fwrite(m_job.data() + at, 1, std::min<size_t>(512 * 1024, m_job.size() - at), out);
            std::fflush(out);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const int rows = 64;
    const uint64_t lineStride = JobLineStride(m_header);
    std::atomic<uint64_t> readable{0};
    std::atomic<bool> hostDone{false};
    std::atomic<int> nextPass{0}, passes{0}, wrong{0}, failed{0};
    auto readPasses = [&] {
        std::vector<uint8_t> dst(size_t(planes) * rows * lineBytes);
        for (int pass = nextPass++; (pass + 1) * rows <= int(height); pass = nextPass++) {
            // The pass needs its rows and a look-ahead of two lines.
            const uint64_t needs = 48 + (uint64_t(pass + 1) * rows + 2) * lineStride;
            while (readable < std::min<uint64_t>(needs, m_job.size()) && !hostDone)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (ReadRows(dst, pass * rows, rows) != 1) ++failed;
            else if (!RowsMatch(dst, pass * rows, rows)) ++wrong;
            ++passes;
        }
    };
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) readers.emplace_back(readPasses);

    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (readable < m_job.size() && Clock::now() < deadline) {
        uint64_t size = 0;
        if (m_reader.GetJobDataSize(&size) == 1) readable = size;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    hostDone = true;
    for (auto& t : readers) t.join();
    writer.join();
    std::fclose(out);

    EXPECT_EQ(readable, m_job.size()) << "the finished job never became wholly readable";
    EXPECT_EQ(passes, int(height) / rows);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
