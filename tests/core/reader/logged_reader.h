// A job reader in a fresh base folder, reporting into an enabled log queue
// while a test-private server lock is held, so log records are appended. Its
// parameter record reads one phase and one vertical copy.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "diag/log_writer.h"
#include "platform/server_probe.h"
#include "reader/job_reader.h"
#include "support/job_file.h"
#include "support/temp_dir.h"

class LoggedReader : public ::testing::Test {
protected:
    void SetUp() override {
        m_param = testsupport::MakeParam();
        m_param.phasecount = 1;
        m_param.vercount = 1;
        m_reader.SetCoreDataParam(&m_param);
        m_queue.enable = 1;
        m_reader.SetLogQueue(&m_queue);
        quorvel::SetServerName(m_server);
    }
    void TearDown() override {
        m_reader.CloseJob();
        ClearLogs();
    }
    void ClearLogs() {
        for (auto* record : m_queue.records) QuorvelFreeLogRecord(record);
        m_queue.records.clear();
    }

    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_home{"QUORVEL_HOME", m_dir.Path()};
    std::string m_server = "QuorvelSrvReaderTest" + std::to_string(getpid());
    platform::ServerLock m_serverLock{m_server};
    QuorvelLogQueue m_queue;
    CoreDataParam m_param{};
    quorvel::JobReader m_reader;
};
