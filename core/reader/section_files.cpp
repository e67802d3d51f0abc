// Section files: a job delivered as a series of files of `sectionlines`
// lines each, named "<stem>~section%03d.emp".
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "diag/log_writer.h"
#include "platform/file_search.h"
#include "reader/job_reader.h"

namespace quorvel {
namespace {

// A scan accepts at most this many sections before it stops; the next call continues only if the
// rescan flag has been set again.
constexpr int kMaxSectionsPerScan = 51;  // more than 50 accepted ends a scan
// A section file of this size or larger is never accepted.
constexpr uint64_t kSectionSizeLimit = 1ull << 32;

}  // namespace

// The section number is padded to three digits and appended to the job file's path; for example, 7
// gives "~section007.emp".
std::string JobReader::SectionPath(int section) const {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "~section%03d.emp", section);
    return m_strJobFile + suffix;
}

// Gives the exact size a section file has once complete. For example, with height 250 and 100
// section lines there are 3 sections: section 0 is the header plus 100 strides, section 1 is 100
// strides and section 2 is 50 strides.
uint64_t JobReader::SectionCompleteSize(int section) const {
    if (m_pCoreDataParam == nullptr || section < 0) return 0;
    const uint64_t lines = m_pCoreDataParam->sectionlines;
    const uint64_t stride = JobLineStride(m_jobHeader);
    if (lines == 0) return 0;
    const uint64_t sections = (uint64_t{m_jobHeader.height} + lines - 1) / lines;
    const uint64_t k = static_cast<uint64_t>(section);
    if (k == 0) return HeaderBytes() + lines * stride;
    if (k + 1 < sections) return lines * stride;
    if (k + 1 == sections) return (m_jobHeader.height - k * lines) * stride;
    return 0;  // past the last section: no size is complete
}

int JobReader::CountSections() {
    if (!m_bRescanSections) return m_iSectionCount;
    m_bRescanSections = 0;
    // The scan resumes at the current count, so the count only grows; it stops at the first
    // missing, unopenable or wrongly sized file.
    for (int accepted = 0; accepted < kMaxSectionsPerScan; ++accepted) {
        const std::string path = SectionPath(m_iSectionCount);
        if (!platform::FileExists(path)) break;
        platform::File file;
        if (!file.OpenRead(path)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            break;
        }
        const int64_t size = file.Size();
        const uint64_t complete = SectionCompleteSize(m_iSectionCount);
        if (size < 0 || uint64_t(size) >= kSectionSizeLimit || complete == 0 || uint64_t(size) != complete) break;
        ++m_iSectionCount;
    }
    return m_iSectionCount;
}

bool JobReader::OpenSection(int section) {
    // The old view and file are dropped first, so after a failure no section is current and
    // FillRow reopens on the next line.
    m_window.Unmap();
    m_hFile.Close();
    m_iCurSection = -1;

    const std::string path = SectionPath(section);
    WriteLogF(m_pLogQueue, kLevelNote, "当前正在读取%s的数据", path.c_str());
    if (!m_hFile.OpenRead(path, true)) {
        WriteLogF(m_pLogQueue, kLevelNote, "GetLastError() = %d", errno);
        WriteLogF(m_pLogQueue, kLevelNote, "%s open faild", path.c_str());
        m_dwLastError = kErrorSectionOpen;
        return false;
    }
    if (!MapFirstView()) return false;
    m_iCurSection = section;
    return true;
}

// Only the sections of an open section job are ever deleted: without a stem
// the names would point at the working folder.
void JobReader::ReleaseSections(int line) {
    if (line <= 0 || !m_bOpen || !IsSectionJob() || m_strJobFile.empty() || m_pCoreDataParam->sectionlines == 0) return;
    const int s = static_cast<int>((static_cast<uint32_t>(line) - 1) / m_pCoreDataParam->sectionlines);
    const int j = s - 1;
    if (j <= m_iReleaseMark) return;
    m_iReleaseMark = s;
    for (int k = j - 1; k >= 0; --k) {
        const std::string path = SectionPath(k);
        // The first section already gone ends the deletions.
        if (!platform::FileExists(path)) break;
        platform::DeleteFiles({path}, 0);
    }
}

}  // namespace quorvel
