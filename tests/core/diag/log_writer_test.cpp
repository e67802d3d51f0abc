/*
 * Tests the log queue writer and the fallback log file. The fixture sets a server name that
 * carries the process id, so a platform::ServerLock on that name stands for a running server.
 * WriteLog and WriteLogF add a record to the queue only while the queue's enable flag is set and
 * that lock is held. The fallback tests point QUORVEL_HOME at a temporary folder and check when an
 * existing LogFile/logItSelf.txt is appended to or replaced.
 */
#include "diag/log_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <regex>
#include <string>

#include "platform/server_probe.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

class LogWriter : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = "QuorvelSrv-test-" + std::to_string(getpid());
        quorvel::SetServerName(m_server);
    }
    void TearDown() override {
        // The writer leaves its records in the queue; the fixture frees each one after the test.
        for (QuorvelLogRecord* record : m_queue.records) QuorvelFreeLogRecord(record);
    }

    std::string m_server;
    QuorvelLogQueue m_queue;
};

}  // namespace

TEST_F(LogWriter, AppendsOnlyWhenEnabledAndTheServerRuns) {
    m_queue.enable = 0;
    {
        platform::ServerLock server(m_server);
        // The lock is held here, so only the cleared enable flag keeps this record out.
        quorvel::WriteLog(&m_queue, 1, "disabled");
    }
    EXPECT_TRUE(m_queue.records.empty());

    m_queue.enable = 1;
    quorvel::WriteLog(&m_queue, 1, "no server");
    EXPECT_TRUE(m_queue.records.empty());

    platform::ServerLock server(m_server);
    // The text is expanded printf-style, and the level 4096 is stored as given.
    quorvel::WriteLogF(&m_queue, 4096, "GetLastError() = %d", 2);
    ASSERT_EQ(m_queue.records.size(), 1u);
    const QuorvelLogRecord& record = *m_queue.records.back();
    EXPECT_STREQ(record.text, "GetLastError() = 2");
    EXPECT_EQ(record.level, 4096);
    // The stamp begins with CR LF, then four-digit year, two-digit month and day, each followed by
    // its CJK marker, then the time and one space.
    EXPECT_TRUE(std::regex_match(record.stamp, std::regex("\r\n\\d{4}年\\d{2}月\\d{2}日\\d{2}:\\d{2}:\\d{2} ")))
        << record.stamp;
}

TEST_F(LogWriter, LongTextsAreCutTo1023Characters) {
    m_queue.enable = 1;
    platform::ServerLock server(m_server);
    // Of the 5000 characters written, only the first 1023 reach the record.
    quorvel::WriteLog(&m_queue, 1, std::string(5000, 'a').c_str());
    ASSERT_EQ(m_queue.records.size(), 1u);
    EXPECT_EQ(std::string(m_queue.records.front()->text), std::string(1023, 'a'));
}

TEST(FallbackLog, IsReplacedAfterTenDaysAndAppendedBefore) {
    struct Case {
        long ageSeconds;
        bool kept;
    } cases[] = {{9 * 86400 + 23 * 3600, true}, {10 * 86400, false}};
    for (const Case& c : cases) {
        TempDir dir;
        ScopedEnv home("QUORVEL_HOME", dir.Path());
        MakeDirs(dir / "LogFile");
        const std::string path = dir / "LogFile/logItSelf.txt";
        WriteFile(path, {'o', 'l', 'd'});
        const time_t then = std::time(nullptr) - c.ageSeconds;
        const utimbuf times{then, then};
        ASSERT_EQ(utime(path.c_str(), &times), 0);

        quorvel::WriteFallbackLine("WriteLog Error!");
        const auto bytes = ReadFile(path);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.rfind("old", 0) == 0, c.kept) << c.ageSeconds;
        EXPECT_NE(text.find("\r\n"), std::string::npos);
        // The new line follows a CR LF and ends the file: its 15 characters are the last ones.
        EXPECT_EQ(text.substr(text.size() - 15), "WriteLog Error!");
    }
}

TEST(FallbackLog, WritesNothingWithoutTheLogFolder) {
    TempDir dir;
    ScopedEnv home("QUORVEL_HOME", dir.Path());
    quorvel::WriteFallbackLine("lost");
    // Without the LogFile folder the writer creates neither the folder nor the file.
    EXPECT_FALSE(Exists(dir / "LogFile"));
}
