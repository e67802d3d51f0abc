// Section files: names, complete sizes, the count scan, release and the
// open with its log records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logged_reader.h"
#include "platform/server_probe.h"
#include "reader/job_reader.h"
#include "support/job_file.h"
#include "support/temp_dir.h"

using namespace testsupport;
using quorvel::JobReader;

namespace {

class Sections : public LoggedReader {
protected:
    void SetUp() override {
        LoggedReader::SetUp();
        m_param.jobmode = 1;
        m_param.sectionlines = 100;
    }
    std::string Name(int k) const {
        char name[64];
        std::snprintf(name, sizeof name, "job.prn~section%03d.emp", k);
        return m_dir / name;
    }
    void Open(const JobHeader& h) {
        m_reader.SetJobHeader(&h);
        m_reader.OpenJob(m_stem.c_str());
        ASSERT_TRUE(m_reader.IsOpen());
    }

    std::string m_stem = m_dir / "job.prn";
};

TEST_F(Sections, NamesHaveAtLeastThreeDigits) {
    Open(MakeHeader(80, 250, 10, 4));
    EXPECT_EQ(m_reader.SectionPath(7), m_stem + "~section007.emp");
    EXPECT_EQ(m_reader.SectionPath(1234), m_stem + "~section1234.emp");
}

TEST_F(Sections, CompleteSizesFollowTheHeaderAndTheLastSection) {
    // sectionlines 100, height 250, stride 40.
    struct Case {
        bool kvrx;
        uint64_t sizes[4];
    } cases[] = {{false, {4048, 4000, 2000, 0}}, {true, {4256, 4000, 2000, 0}}};
    for (const Case& c : cases) {
        Open(MakeHeader(80, 250, 10, 4, c.kvrx));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(m_reader.SectionCompleteSize(k), c.sizes[k]) << k;
        m_reader.CloseJob();
        m_param.jobmode = 1, m_param.sectionlines = 100;
    }
}

TEST_F(Sections, CountScansOncePerJobAndAcceptsAtMost51) {
    // 100 lines per section, 60 full sections and no short last one.
    const JobHeader h = MakeHeader(80, 6000, 10, 4);
    for (int k = 0; k < 60; ++k) WriteFile(Name(k), std::vector<uint8_t>(k == 0 ? 4048 : 4000));
    Open(h);
    uint64_t size = 0;
    ASSERT_EQ(m_reader.GetJobDataSize(&size), 1);
    EXPECT_EQ(size, 51u * 4000 + 48);
    ASSERT_EQ(m_reader.GetJobDataSize(&size), 1);
    EXPECT_EQ(size, 51u * 4000 + 48) << "later queries do not scan again";
    m_reader.CloseJob();

    // A short section ends the count and is looked at again only after the
    // next open. (The close deleted the sections.)
    m_param.jobmode = 1, m_param.sectionlines = 100;
    for (int k = 0; k < 60; ++k) WriteFile(Name(k), std::vector<uint8_t>(k == 0 ? 4048 : k == 2 ? 3999 : 4000));
    Open(h);
    ASSERT_EQ(m_reader.GetJobDataSize(&size), 1);
    EXPECT_EQ(size, 2u * 4000 + 48);
    WriteFile(Name(2), std::vector<uint8_t>(4000));
    ASSERT_EQ(m_reader.GetJobDataSize(&size), 1);
    EXPECT_EQ(size, 2u * 4000 + 48);
}

TEST_F(Sections, ReleaseKeepsTheCurrentAndThePreviousSection) {
    Open(MakeHeader(80, 1000, 10, 4));
    for (int k = 0; k < 6; ++k) WriteFile(Name(k), {1});
    struct Step {
        int line;
        int mark;
        std::vector<int> present;
    } steps[] = {
        {0, 0, {0, 1, 2, 3, 4, 5}},
        {350, 3, {2, 3, 4, 5}},  // s = 3, j = 2: sections 1 and 0 go
        {450, 3, {2, 3, 4, 5}},  // j = 3 is not above the mark
        {550, 5, {4, 5}},        // sections 3 and 2 go, then 1 is missing
    };
    for (const Step& s : steps) {
        m_reader.ReleaseSections(s.line);
        EXPECT_EQ(m_reader.ReleaseMark(), s.mark) << s.line;
        std::vector<int> present;
        for (int k = 0; k < 6; ++k)
            if (Exists(Name(k))) present.push_back(k);
        EXPECT_EQ(present, s.present) << s.line;
    }
}

TEST_F(Sections, ReleaseNeedsAnOpenSectionJob) {
    // Without a job the names would have no stem; with a single-file job
    // nothing is a section.
    WriteFile(Name(0), {1});
    m_reader.ReleaseSections(350);
    m_param.jobmode = 0;
    const JobHeader h = MakeHeader(80, 10, 10, 1);
    WriteFile(m_stem, MakeJobBytes(h));
    m_reader.OpenJob(m_stem.c_str());
    ASSERT_TRUE(m_reader.IsOpen());
    m_reader.ReleaseSections(350);
    EXPECT_TRUE(Exists(Name(0)));
    EXPECT_EQ(m_reader.ReleaseMark(), 0);
}

TEST_F(Sections, AMissingSectionFailsTheReadWithItsLogRecords) {
    const JobHeader h = MakeHeader(32, 250, 4, 1);
    m_param.colorcount = 1;
    WriteFile(Name(0), MakeJobBytes(MakeHeader(32, 100, 4, 1)));
    Open(h);
    m_reader.SetCopyLines(250);
    const uint32_t offsets[] = {0};
    std::vector<uint8_t> dst(4 * 10);

    // Section 0 is there: one open and its note.
    ASSERT_EQ(m_reader.ReadPass(dst.data(), 90, 0, 10, 10, offsets, 0, 32), 1);
    EXPECT_EQ(m_reader.CurrentSection(), 0);
    ASSERT_EQ(m_queue.records.size(), 1u);
    EXPECT_EQ(std::string(m_queue.records[0]->text), "当前正在读取" + Name(0) + "的数据");
    EXPECT_EQ(m_queue.records[0]->level, quorvel::kLevelNote);

    // Lines 100 on need section 1, which is missing.
    EXPECT_EQ(m_reader.ReadPass(dst.data(), 95, 0, 10, 10, offsets, 0, 32), 0);
    EXPECT_EQ(m_reader.LastError(), quorvel::kErrorSectionOpen);
    EXPECT_EQ(m_reader.CurrentSection(), -1);
    const std::string expected[] = {"当前正在读取" + Name(1) + "的数据", "GetLastError() = 2", Name(1) + " open faild",
                                    "Read Pass error again"};
    ASSERT_GE(m_queue.records.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(m_queue.records[1 + i]->text), expected[i]) << i;
        EXPECT_EQ(m_queue.records[1 + i]->level, quorvel::kLevelNote) << i;
    }
    // The first attempt still has section 0 open; each later one opens it
    // again for its first rows before failing on section 1.
    EXPECT_EQ(m_queue.records.size(), 1u + (3 + 1) + 98 * (1 + 3 + 1) + (1 + 3));
}

}  // namespace
