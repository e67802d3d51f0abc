/*
 * Copies a job file on a worker thread that the constructor starts. The copy goes either into one
 * growing file or into numbered section files. Both paths pull their bytes in order through
 * ReadSource, which reuses one buffer. Progress is published in the atomic m_written, counting
 * bytes for the growing file and finished sections otherwise. The thread catches any exception
 * into m_error and then sets m_done, and Join or the destructor waits for it.
 */
#include "host/delivery.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

JobWriter::JobWriter(Delivery delivery, std::string path, std::string source, const JobHeader& header,
                     uint32_t sectionLines)
    : m_delivery(delivery),
      m_path(std::move(path)),
      m_source(std::move(source)),
      m_header(header),
      m_in(m_source, std::ios::binary),
      m_sectionLines(sectionLines) {
    // The source is opened and checked before the thread exists, so a missing input throws from
    // the constructor and no thread is started.
    if (!m_in) throw HostError(kExitInput, m_source + ": cannot open (" + std::strerror(errno) + ")");
    m_thread = std::thread([this] {
        try {
            if (m_delivery == Delivery::kGrowing) WriteGrowing();
            else WriteSections();
        } catch (const std::exception& e) {
            m_error = e.what();
        }
        // Set on success and on failure alike, so polling Done() always ends; m_error is only read
        // back through Join, after the thread has finished.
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

const std::vector<uint8_t>& JobWriter::ReadSource(uint64_t bytes) {
    // resize keeps the buffer's capacity, and the returned reference is overwritten by the next
    // call.
    m_piece.resize(bytes);
    if (!m_in.read(reinterpret_cast<char*>(m_piece.data()), std::streamsize(bytes)))
        throw HostError(kExitInput, m_source + ": cannot read (the file ended early or changed)");
    return m_piece;
}

void JobWriter::WriteGrowing() {
    const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw HostError(kExitFailed, m_path + ": cannot create (" + std::strerror(errno) + ")");
    const uint64_t total = JobCompleteSize(m_header);
    uint64_t at = 0;
    uint64_t next = JobHeaderSize(m_header);
    while (at < total) {
        // The first piece is the header area alone, then chunks follow: with a 48-byte header and
        // 600000 bytes in all, the pieces are 48, 262144, 262144 and 75664.
        const std::vector<uint8_t>& piece = ReadSource(std::min<uint64_t>(total, next) - at);
        for (size_t done = 0; done < piece.size();) {
            const ssize_t n = write(fd, piece.data() + done, piece.size() - done);
            // A zero-byte write counts as failure so the loop cannot spin, and errno is saved
            // before close can change it.
            if (n <= 0) {
                const std::string reason = std::strerror(errno);
                close(fd);
                throw HostError(kExitFailed, m_path + ": write failed (" + reason + ")");
            }
            done += size_t(n);
        }
        at += piece.size();
        // Published only after write has taken every byte of the piece.
        m_written = at;
        next = at + kGrowChunk;
    }
    close(fd);
}

void JobWriter::WriteSections() {
    const uint32_t count = SectionCount(m_header, m_sectionLines);
    for (uint32_t k = 0; k < count; ++k) {
        // Section 0 includes the header; each section is written whole under its final name before
        // m_written counts it.
        const std::vector<uint8_t>& piece = ReadSource(SectionSize(m_header, m_sectionLines, k));
        WriteFileOrThrow(SectionFileName(m_path, k), piece.data(), piece.size());
        m_written = k + 1;
    }
}

}  // namespace host
