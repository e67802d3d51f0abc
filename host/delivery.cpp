#include "host/delivery.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/cli.h"
#include "host/job_file.h"

namespace host {
namespace {

// Chunks of the growing file: small enough that printing overtakes writing
// on small jobs, large enough not to crawl on big ones.
constexpr uint64_t kGrowChunk = 256 * 1024;

}  // namespace

JobWriter::JobWriter(Delivery delivery, std::string path, std::vector<uint8_t> job, uint32_t sectionLines)
    : m_delivery(delivery), m_path(std::move(path)), m_job(std::move(job)), m_sectionLines(sectionLines) {
    m_thread = std::thread([this] {
        try {
            if (m_delivery == Delivery::kGrowing) WriteGrowing();
            else WriteSections();
        } catch (const std::exception& e) {
            m_error = e.what();
        }
        m_done = true;
    });
}

JobWriter::~JobWriter() {
    if (m_thread.joinable()) m_thread.join();
}

std::string JobWriter::Join() {
    if (m_thread.joinable()) m_thread.join();
    return m_error;
}

void JobWriter::WriteGrowing() {
    const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw HostError(kExitFailed, m_path + ": cannot create (" + std::strerror(errno) + ")");
    JobHeader header;
    std::memcpy(&header, m_job.data(), sizeof header);
    uint64_t at = 0;
    uint64_t next = JobHeaderSize(header);
    while (at < m_job.size()) {
        const uint64_t end = std::min<uint64_t>(m_job.size(), next);
        const ssize_t n = write(fd, m_job.data() + at, end - at);
        if (n <= 0) {
            close(fd);
            throw HostError(kExitFailed, m_path + ": write failed (" + std::strerror(errno) + ")");
        }
        at += uint64_t(n);
        m_written = at;
        next = at + kGrowChunk;
    }
    close(fd);
}

void JobWriter::WriteSections() {
    JobHeader header;
    std::memcpy(&header, m_job.data(), sizeof header);
    const uint32_t count = SectionCount(header, m_sectionLines);
    uint64_t at = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t size = SectionSize(header, m_sectionLines, k);
        WriteFileOrThrow(SectionFileName(m_path, k), m_job.data() + at, size);
        at += size;
        m_written = k + 1;
    }
}

}  // namespace host
