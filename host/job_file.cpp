/*
 * Reads, checks, sizes and writes job files and their sections. ReadJobHeader takes the raw header
 * bytes, and CheckJobHeader applies the rules a printable header must keep. CheckJobFile adds that
 * the file's size must equal JobCompleteSize. The section helpers name and size the pieces a job
 * is cut into, counting the header in section 0. StreamedFile writes into a temporary beside the
 * target and renames it into place only on Commit, while the other helpers wrap stat, whole-file
 * reads, atomic writes and folder creation with HostError.
 */
#include "host/job_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "common/atomic_file.h"
#include "host/cli.h"

namespace host {

JobHeader ReadJobHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError(kExitInput, path + ": cannot open the job file (" + std::strerror(errno) + ")");
    JobHeader header{};
    // The JobHeader struct is read raw from the start of the file; fewer than sizeof(JobHeader)
    // bytes are refused.
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    if (in.gcount() != static_cast<std::streamsize>(sizeof header))
        throw HostError(kExitInput, path + ": shorter than a 48-byte job header");
    return header;
}

void CheckJobHeader(const JobHeader& h, const std::string& what) {
    auto fail = [&](const std::string& why) { throw HostError(kExitInput, what + ": " + why); };
    // Zero fields are refused before anything is derived from them.
    if (h.width == 0 || h.height == 0 || h.linebytes == 0 || h.colorplanes == 0)
        fail("the header has a zero width, height, linebytes or colorplanes");
    if (h.colorplanes > 32) fail("the header names " + std::to_string(h.colorplanes) + " colour planes (at most 32)");
    const uint32_t bpp = JobBitsPerPixel(h);
    if (bpp != 1 && bpp != 2)
        fail("linebytes " + std::to_string(h.linebytes) + " and width " + std::to_string(h.width) + " give " +
             std::to_string(bpp) + " bits per pixel (1 or 2 are printable)");
    // Both products are taken in 64 bits so they cannot wrap.
    if (uint64_t{h.linebytes} * 8 < uint64_t{h.width} * bpp)
        fail("linebytes " + std::to_string(h.linebytes) + " cannot hold " + std::to_string(h.width) + " pixels");
    // A size beyond what a file can hold would wrap around in the size
    // arithmetic and could then match a small file.
    constexpr uint64_t kLargestFile = uint64_t{INT64_MAX} - 256;
    // Comparing height with the limit divided by the stride avoids forming height × stride, which
    // could itself wrap.
    if (uint64_t{h.height} > kLargestFile / JobLineStride(h))
        fail("the header's " + std::to_string(h.height) + " lines x " + std::to_string(JobLineStride(h)) +
             " bytes are more than a file can hold");
}

JobHeader CheckJobFile(const std::string& path) {
    const JobHeader header = ReadJobHeader(path);
    CheckJobHeader(header, path);
    const int64_t size = FileSize(path);
    const uint64_t expected = JobCompleteSize(header);
    // A missing file gives size -1 and fails the same way as a wrong size.
    if (size < 0 || static_cast<uint64_t>(size) != expected)
        throw HostError(kExitInput,
                        path + ": the header says " + std::to_string(header.height) + " lines x " +
                            std::to_string(header.colorplanes) + " planes x " + std::to_string(header.linebytes) +
                            " bytes after a " + std::to_string(JobHeaderSize(header)) + "-byte header (" +
                            std::to_string(expected) + " bytes), but the file has " + std::to_string(size) + " bytes");
    return header;
}

std::string SectionFileName(const std::string& stem, uint32_t k) {
    char suffix[32];
    // Example: stem job.prn with k = 7 gives job.prn~section007.emp; a k past 999 gets more
    // digits.
    std::snprintf(suffix, sizeof suffix, "~section%03u.emp", k);
    return stem + suffix;
}

uint32_t SectionCount(const JobHeader& h, uint32_t sectionLines) {
    // Rounds up, so the last section may be short: height 1000 at 300 lines gives 4 sections (300,
    // 300, 300, 100). Zero section lines give no sections.
    return sectionLines == 0 ? 0 : static_cast<uint32_t>((uint64_t{h.height} + sectionLines - 1) / sectionLines);
}

uint64_t SectionSize(const JobHeader& h, uint32_t sectionLines, uint32_t k) {
    const uint64_t first = uint64_t{k} * sectionLines;
    const uint64_t lines = first >= h.height ? 0 : std::min<uint64_t>(sectionLines, h.height - first);
    // Section 0 alone also carries the header bytes; a k at or past the last section gets 0 lines.
    return lines * JobLineStride(h) + (k == 0 ? JobHeaderSize(h) : 0);
}

std::vector<std::string> DescribeJob(const JobHeader& h, int64_t fileSize) {
    char magic[16];
    std::snprintf(magic, sizeof magic, "0x%08X", h.magic);
    const uint64_t complete = JobCompleteSize(h);
    std::vector<std::string> out = {
        std::string("magic           ") +
            (h.magic == kJobMagicKVRX ? "KVRX (256-byte header)" : std::string(magic) + " (48-byte header)"),
        "width           " + std::to_string(h.width) + " pixels",
        "height          " + std::to_string(h.height) + " lines",
        "linebytes       " + std::to_string(h.linebytes),
        "colorplanes     " + std::to_string(h.colorplanes),
        "bits per pixel  " + std::to_string(JobBitsPerPixel(h)),
        "line stride     " + std::to_string(JobLineStride(h)) + " bytes",
        "image data at   byte " + std::to_string(JobHeaderSize(h)),
        "complete size   " + std::to_string(complete) + " bytes",
    };
    // A negative size, as FileSize returns on failure, leaves out the file-size line.
    if (fileSize >= 0)
        out.push_back("file size       " + std::to_string(fileSize) + " bytes" +
                      (static_cast<uint64_t>(fileSize) == complete ? " (complete)" : " (does not match the header)"));
    return out;
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    // -1 stands for any stat failure, not only a missing file.
    if (stat(path.c_str(), &st) != 0) return -1;
    return st.st_size;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    // Opening at the end lets tellg give the size before seeking back to read everything in one
    // call.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw HostError(kExitInput, path + ": cannot open (" + std::strerror(errno) + ")");
    const std::streamsize size = in.tellg();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw HostError(kExitInput, path + ": cannot read");
    return bytes;
}

void WriteFileOrThrow(const std::string& path, const void* data, size_t bytes) {
    if (!quorvel::WriteFileAtomically(path, std::string_view(static_cast<const char*>(data), bytes)))
        throw HostError(kExitFailed, path + ": cannot write (" + std::strerror(errno) + ")");
}

StreamedFile::StreamedFile(const std::string& path) : m_path(path), m_temp(path + ".XXXXXX") {
    // mkstemp replaces the XXXXXX in m_temp in place, so m_temp then names the actual temporary
    // file.
    m_fd = mkstemp(m_temp.data());
    if (m_fd < 0) Fail();
    // The umask can only be read by setting it, so it is set to 0 and restored at once; the file
    // then gets 0666 less the mask instead of mkstemp's owner-only mode.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(m_fd, 0666 & ~mask) != 0) Fail();
}

StreamedFile::~StreamedFile() {
    if (m_fd >= 0) close(m_fd);
    // Without Commit the temporary is removed, and the target name is left as it was.
    if (!m_committed) unlink(m_temp.c_str());
}

void StreamedFile::Append(const void* data, size_t bytes) {
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = write(m_fd, at, bytes);
        // An interrupted write is retried, and a zero-byte write counts as failure so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail();
        at += n;
        bytes -= size_t(n);
    }
}

void StreamedFile::Close() {
    if (m_fd < 0) return;
    const int fd = m_fd;
    // The descriptor is marked closed before fsync or close can throw, so the destructor does not
    // close it again.
    m_fd = -1;
    const bool synced = fsync(fd) == 0;
    if (close(fd) != 0 || !synced) Fail();
}

void StreamedFile::Commit() {
    Close();
    // The data is synced and closed before the rename, so the file that takes the target name has
    // already been flushed.
    if (rename(m_temp.c_str(), m_path.c_str()) != 0) Fail();
    m_committed = true;
}

void StreamedFile::Fail() const {
    // errno must still hold the failing call's error here, since the message reads it.
    throw HostError(kExitFailed, m_path + ": cannot write (" + std::strerror(errno) + ")");
}

void MakeFolders(const std::string& path) {
    std::error_code ec;
    // A folder that already exists is not an error; only an error set in ec throws.
    std::filesystem::create_directories(path, ec);
    if (ec) throw HostError(kExitFailed, path + ": cannot create the folder (" + ec.message() + ")");
}

}  // namespace host
