#include "reader/job_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/fault_guard.h"
#include "platform/file_search.h"
#include "platform/paths.h"

namespace quorvel {
namespace {

constexpr const char kDefaultTempDir[] = "E:\\QVtempRead\\";
constexpr int64_t kHoldBackBytes = 0x2000000;  // 32 MiB a growing file keeps back
constexpr uint32_t kCompleteSettleMs = 3000;
constexpr int kDeletePauseMs = 10;
// Longest job path taken from the host, terminator included.
constexpr size_t kMaxPathText = 4096;

}  // namespace

JobReader::JobReader() { std::snprintf(m_szTempDir, sizeof m_szTempDir, "%s", kDefaultTempDir); }

JobReader::~JobReader() { CloseFiles(); }

bool JobReader::IsSectionJob() const {
    return m_pCoreDataParam != nullptr && (m_pCoreDataParam->jobmode == 1 || m_pCoreDataParam->jobmode == 2);
}

int JobReader::SetJobHeader(const JobHeader* header) {
    // A header shorter than its 48 bytes is refused, the one held kept.
    JobHeader copy;
    if (header == nullptr || !platform::GuardedCopy(&copy, header, sizeof copy)) return 0;
    m_jobHeader = copy;
    return 1;
}

int JobReader::SetTempDirectory(const char* dir) {
    // Longer texts would be cut and dumps would land in a folder nobody
    // named; a text that runs into memory the host does not own is refused.
    char text[sizeof m_szTempDir];
    if (!platform::GuardedCopyText(text, sizeof text, dir)) return 0;
    return std::snprintf(m_szTempDir, sizeof m_szTempDir, "%s", text);
}

uint8_t* JobReader::AllocRowBuffer(int bytes) {
    m_pRowBuf.reset();
    m_rowBufBytes = 0;
    if (bytes <= 0) return nullptr;
    m_pRowBuf.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    if (m_pRowBuf) m_rowBufBytes = static_cast<size_t>(bytes);
    return m_pRowBuf.get();
}

int JobReader::OpenJob(const char* path) {
    m_lock.emplace();
    m_bOpen = 1;
    char text[kMaxPathText];
    const bool named = platform::GuardedCopyText(text, sizeof text, path);
    m_strJobFile = named ? text : "";
    if (m_strJobFile.empty() || m_pCoreDataParam == nullptr) {
        if (path != nullptr && !named) m_dwLastError = EINVAL;
        m_bOpen = 0;
        return 0;
    }

    if (!IsSectionJob()) {
        if (!m_hFile.OpenRead(m_strJobFile, true)) {
            m_bOpen = 0;
            m_dwLastError = static_cast<uint32_t>(errno);
            return 0;
        }
        if (!MapFirstView()) {
            m_bOpen = 0;
            return 0;
        }
        // A file shorter than the header leaves the missing bytes zero, which
        // the header check below refuses.
        m_jobHeader = JobHeader{};
        ViewRead(m_window.Copy(0, reinterpret_cast<uint8_t*>(&m_jobHeader),
                               std::min<int64_t>(sizeof m_jobHeader, m_window.Length())));
    }

    // A header without a usable geometry would divide by zero or size
    // buffers from garbage: the job is refused.
    if (JobBitsPerPixel(m_jobHeader) == 0 || m_jobHeader.colorplanes == 0) {
        CloseFiles();
        m_bOpen = 0;
        m_dwLastError = EINVAL;
        return 0;
    }
    m_pLineBuf.reset(new (std::nothrow) uint8_t[m_jobHeader.linebytes]);
    m_lineBufBytes = m_pLineBuf ? m_jobHeader.linebytes : 0;
    if (!m_pLineBuf) {
        CloseFiles();
        m_bOpen = 0;
        m_dwLastError = ENOMEM;
        return 0;
    }

    if (!LoadDensityTemplate()) {
        m_pCoreDataParam->densityenable = 0;
        return 0;
    }
    return m_bOpen;
}

// Maps the first window of the freshly opened file; on failure the file is
// closed again.
bool JobReader::MapFirstView() {
    const ViewWindow::Read read = m_window.Open(m_hFile.Size(), platform::AllocationGranularity());
    if (read == ViewWindow::Read::kDone) return true;
    if (read == ViewWindow::Read::kMapFailed) m_dwLastError = static_cast<uint32_t>(errno);
    m_hFile.Close();
    return false;
}

bool JobReader::ViewRead(ViewWindow::Read read) {
    if (read == ViewWindow::Read::kMapFailed) m_dwLastError = static_cast<uint32_t>(errno);
    if (read == ViewWindow::Read::kFault) m_viewFault = true;  // the file was cut short under the view
    return read == ViewWindow::Read::kDone;
}

bool JobReader::FetchLine(int64_t offset) {
    const int64_t bytes = m_jobHeader.linebytes;
    // A header handed in after the open may name longer lines than the
    // buffer holds.
    if (!m_pLineBuf || bytes > m_lineBufBytes) return false;
    return ViewRead(m_window.Fetch(offset, m_pLineBuf.get(), bytes));
}

void JobReader::LookAhead(int64_t offset, int64_t span) {
    if (!m_window.LookAhead(offset, span, m_bGrowingFile != 0)) m_dwLastError = static_cast<uint32_t>(errno);
}

// The host's word is written under the fault guard: a word that ends in
// memory the host does not own fails the call.
int JobReader::GetJobDataSize(uint64_t* readable) {
    if (readable == nullptr) return 0;
    uint64_t size = 0;
    const int result = MeasureJobData(&size);
    return platform::GuardedCopy(readable, &size, sizeof size) ? result : 0;
}

int JobReader::MeasureJobData(uint64_t* readable) {
    if (!m_bOpen || !m_lock) return 0;
    // The host asks while other threads read passes, which place the view
    // by the size measured here.
    std::lock_guard<std::recursive_mutex> hold(*m_lock);
    const uint64_t header = HeaderBytes();

    if (IsSectionJob()) {
        if (m_bTotalKnown) {
            *readable = JobCompleteSize(m_jobHeader);
        } else {
            const uint64_t sectionBytes = uint64_t{m_pCoreDataParam->sectionlines} * JobLineStride(m_jobHeader);
            *readable = uint64_t(CountSections()) * sectionBytes + header;
        }
        return 1;
    }

    const int64_t size = m_hFile.Size();
    if (size < 0) return 0;
    m_window.SetFileSize(size);
    *readable = static_cast<uint64_t>(size);
    if (!m_bGrowingFile || size <= kHoldBackBytes) return 1;

    const uint64_t heldBack = static_cast<uint64_t>(size - kHoldBackBytes);
    *readable = heldBack;
    if (static_cast<uint64_t>(size) != JobCompleteSize(m_jobHeader)) return 1;
    if (!m_bCompleteSeen) {
        m_bCompleteSeen = 1;
        m_dwCompleteTick = m_ticks();
    } else if (m_ticks() - m_dwCompleteTick > kCompleteSettleMs) {
        *readable = static_cast<uint64_t>(size);
    }
    return 1;
}

bool JobReader::LoadDensityTemplate() {
    const bool oneBit = JobBitsPerPixel(m_jobHeader) == 1;
    const size_t bytes = oneBit ? 0x200000 : 0x400000;
    const std::string path = platform::BaseFolder() + (oneBit ? "/Template/Density_1.tpl" : "/Template/Density_2.tpl");
    m_pDensityTable.reset();
    m_densityBytes = 0;
    // Opened before the table is allocated: most jobs run without templates,
    // and they should not pay for megabytes they never use.
    errno = 0;
    if (!m_hDensityFile.OpenRead(path)) {
        m_dwLastError = static_cast<uint32_t>(errno);
        return false;
    }
    // Not zero-filled: a read that does not fill the whole table drops it.
    m_pDensityTable.reset(new (std::nothrow) uint8_t[bytes]);
    if (!m_pDensityTable) {
        m_dwLastError = ENOMEM;
        return false;
    }
    errno = 0;
    if (m_hDensityFile.Read(m_pDensityTable.get(), bytes) != bytes) {
        m_dwLastError = static_cast<uint32_t>(errno);
        // No partial template stays behind for a host that enables density again.
        m_pDensityTable.reset();
        return false;
    }
    m_densityBytes = bytes;
    return true;
}

void JobReader::CloseFiles() {
    m_window.Unmap();
    m_hFile.Close();
    m_hDensityFile.Close();
}

void JobReader::DeleteJobFiles() {
    if (m_pCoreDataParam == nullptr || m_strJobFile.empty()) return;
    if (IsSectionJob()) {
        platform::DeleteFiles(platform::FindStemFiles(m_strJobFile, "~section", ".emp"), kDeletePauseMs);
    } else if (m_pCoreDataParam->jobmode == 3 && platform::FileExists(m_strJobFile)) {
        platform::DeleteFiles({m_strJobFile}, kDeletePauseMs);
    }
}

void JobReader::CloseJob() {
    CloseFiles();
    m_pLineBuf.reset();
    m_lineBufBytes = 0;
    m_pRowBuf.reset();
    m_rowBufBytes = 0;
    m_pDensityTable.reset();
    m_densityBytes = 0;
    m_steps = PassSteps{};
    DeleteJobFiles();
    ResetState();
    m_lock.reset();
}

void JobReader::ResetState() {
    m_strJobFile.clear();
    m_window.Reset();
    m_bOpen = 0;
    m_bGrowingFile = m_bCompleteSeen = 0;
    m_dwLastError = 0;
    m_iCompletedCopies = m_iCurLine = 0;
    m_bTotalKnown = m_iSectionCount = m_iReleaseMark = 0;
    m_iCurSection = -1;
    m_bRescanSections = 1;
    std::snprintf(m_szTempDir, sizeof m_szTempDir, "%s", kDefaultTempDir);
    if (CoreDataParam* p = m_pCoreDataParam) {
        p->densityenable = 0;
        p->regionenable = 0;
        p->horcount = 0;
        p->horgap = 0;
        p->vercount = 0;
        p->vergap = 0;
        p->jobmode = 0;
        p->sectionlines = 0;
    }
}

}  // namespace quorvel
