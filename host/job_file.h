// Job files as the host writes and checks them: the header, the derived
// values the library computes from it, and the section file names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/head_geometry.h"
#include "quorvel/job_header.h"

namespace host {

using quorvel::PackedLineBytes;

// Reads the 48-byte header at the start of `path`; HostError(kExitInput)
// when the file is missing or shorter than a header.
JobHeader ReadJobHeader(const std::string& path);

// Checks that the header describes a job the host can print (1 or 2 bits per
// pixel, non-zero sizes, lines wide enough for the width); HostError naming
// `what` otherwise.
void CheckJobHeader(const JobHeader& header, const std::string& what);

// Checks a whole single-file job: header and file size agree.
JobHeader CheckJobFile(const std::string& path);

// "STEM~section007.emp": the name of section k of a section job.
std::string SectionFileName(const std::string& stem, uint32_t k);

// Complete size in bytes of section k (the header area belongs to section 0).
uint64_t SectionSize(const JobHeader& header, uint32_t sectionLines, uint32_t k);
uint32_t SectionCount(const JobHeader& header, uint32_t sectionLines);

// Lines of the text that `info` prints for a job header and its file size.
std::vector<std::string> DescribeJob(const JobHeader& header, int64_t fileSize);

// Size of a file, -1 when it does not exist.
int64_t FileSize(const std::string& path);

// Whole file into memory; HostError(kExitInput) when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Writes bytes beside `path`, then renames over it; HostError(kExitFailed)
// naming the file on any failure.
void WriteFileOrThrow(const std::string& path, const void* data, size_t bytes);

// A file written front to back into a new file beside `path` and renamed
// over it by Commit(), so that a failed or killed writer leaves the old file
// (or none). HostError(kExitFailed) naming the file on any failure.
class StreamedFile {
public:
    explicit StreamedFile(const std::string& path);
    ~StreamedFile();  // removes the new file unless it was committed
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    void Append(const void* data, size_t bytes);
    // Flushes the new file to disk and closes it (for files renamed later
    // together); nothing can be appended after.
    void Close();
    // Closes the file if it is open and renames it over `path`.
    void Commit();

private:
    [[noreturn]] void Fail() const;

    std::string m_path, m_temp;
    int m_fd = -1;
    bool m_committed = false;
};

void MakeFolders(const std::string& path);

}  // namespace host
