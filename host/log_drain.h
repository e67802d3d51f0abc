// The print's log: the queue the library appends records to, and the file
// they are written to.
#pragma once

#include <fstream>
#include <mutex>
#include <string>

#include "quorvel/log_queue.h"

namespace host {

// Takes the records the library appended and writes them to the log file.
class LogDrain {
public:
    // HostError(kExitFailed) when the file cannot be created.
    explicit LogDrain(const std::string& path);
    ~LogDrain() { Drain(); }
    LogDrain(const LogDrain&) = delete;
    LogDrain& operator=(const LogDrain&) = delete;

    QuorvelLogQueue* Queue() { return &m_queue; }
    int Records() const { return m_records; }
    // A line of the host's own.
    void Note(const std::string& text);
    // Any worker may drain; the file is written by one at a time.
    void Drain();

private:
    QuorvelLogQueue m_queue;
    std::mutex m_write;
    std::ofstream m_out;
    int m_records = 0;
};

}  // namespace host
