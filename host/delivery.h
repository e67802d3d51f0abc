// How the job reaches the library while it prints: as one finished file, as
// a file that a second thread is still writing, or as section files that a
// second thread delivers one after another, as a print server receives them.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/job_header.h"

namespace host {

enum class Delivery { kFile, kGrowing, kSections };

// Copies the job file `source` to its destination from its own thread, a
// piece at a time (memory does not grow with the job); Written() tells how
// far it got.
class JobWriter {
public:
    // Growing file: `path` receives the header area, then the lines in chunks.
    // Sections: `path` is the stem; each section appears whole (written
    // beside, then renamed) and Written() counts finished sections.
    JobWriter(Delivery delivery, std::string path, std::string source, const JobHeader& header, uint32_t sectionLines);
    ~JobWriter();
    JobWriter(const JobWriter&) = delete;
    JobWriter& operator=(const JobWriter&) = delete;

    uint64_t Written() const { return m_written.load(); }
    bool Done() const { return m_done.load(); }
    // Empty when the writer succeeded; the reason otherwise.
    std::string Join();

private:
    void WriteGrowing();
    void WriteSections();
    // The next `bytes` bytes of the source, in order.
    const std::vector<uint8_t>& ReadSource(uint64_t bytes);

    Delivery m_delivery;
    std::string m_path;
    std::string m_source;
    JobHeader m_header;
    std::ifstream m_in;
    std::vector<uint8_t> m_piece;
    uint32_t m_sectionLines;
    std::atomic<uint64_t> m_written{0};
    std::atomic<bool> m_done{false};
    std::string m_error;
    std::thread m_thread;
};

}  // namespace host
