// The job reader: maps the job file (or its section files) through a moving
// view window and reads the lines every print pass needs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/mapped_file.h"
#include "quorvel/core_data_param.h"
#include "quorvel/job_header.h"
#include "quorvel/log_queue.h"
#include "reader/pass_layout.h"
#include "reader/view_window.h"

namespace quorvel {

// Module failure codes kept in m_dwLastError beside system error numbers.
inline constexpr uint32_t kErrorBitRun = 30068;
inline constexpr uint32_t kErrorSectionOpen = 30069;
inline constexpr uint32_t kErrorRemap = 30070;
// A pass read refused because its arguments or the record would divide by
// zero or lead outside the caller's buffers.
inline constexpr uint32_t kErrorPassRefused = 30071;

inline constexpr int kLevelDiagnostic = 1;
inline constexpr int kLevelNote = 4096;

class JobReader {
public:
    JobReader();
    ~JobReader();
    JobReader(const JobReader&) = delete;
    JobReader& operator=(const JobReader&) = delete;

    // Job lifecycle.
    int OpenJob(const char* path);
    void CloseJob();
    int GetJobDataSize(uint64_t* readable);

    // Settings the host hands in.
    void SetCoreDataParam(CoreDataParam* param) { m_pCoreDataParam = param; }
    void SetLogQueue(QuorvelLogQueue* queue) { m_pLogQueue = queue; }
    int SetJobHeader(const JobHeader* header);
    void SetGrowingFile(int flag) { m_bGrowingFile = flag; }
    void SetTotalSizeKnown() { m_bTotalKnown = 1; }
    int SetTempDirectory(const char* dir);
    void SetPassIndex(int pass) { m_iPassIndex = pass; }
    void SetCopyLines(int lines) { m_iCopyLines = lines; }
    uint8_t* AllocRowBuffer(int bytes);
    int GetCompletedCopies() const { return m_iCompletedCopies; }
    void SetTickSource(platform::TickSource ticks) { m_ticks = std::move(ticks); }

    // The pass read: fills `dst` with `planeRows` rows per output channel.
    // `channelOffsets` must hold one entry per output channel. Up to 100
    // attempts; a request that would divide by zero or write outside the
    // channel planes is refused at once (0, last error kErrorPassRefused, or
    // kErrorBitRun when the row geometry does not fit).
    int ReadPass(uint8_t* dst, int firstCounter, int firstRow, int endRow, int planeRows,
                 const uint32_t* channelOffsets, int lineShift, int rowWidth);

    // Section files.
    int CountSections();
    bool OpenSection(int section);
    void ReleaseSections(int line);
    std::string SectionPath(int section) const;
    uint64_t SectionCompleteSize(int section) const;

    // Copies the `linebytes` bytes at file offset `offset` into m_pLineBuf,
    // moving the view as needed; false when a view cannot be mapped or the
    // bytes cannot be read.
    bool FetchLine(int64_t offset);
    // Moves the view ahead of the read so that the next rows start inside
    // it. `offset` is the last offset computed for the leading channel and
    // `span` the bytes the next rows reach beyond it.
    void LookAhead(int64_t offset, int64_t span);

    // Read-only views of the state, for the layer and for tests.
    const JobHeader& Header() const { return m_jobHeader; }
    const uint8_t* LineBuffer() const { return m_pLineBuf.get(); }
    const uint8_t* DensityTable() const { return m_pDensityTable.get(); }
    uint32_t LastError() const { return m_dwLastError; }
    bool IsOpen() const { return m_bOpen != 0; }
    const ViewWindow& Window() const { return m_window; }
    int CurrentSection() const { return m_iCurSection; }
    int ReleaseMark() const { return m_iReleaseMark; }
    const char* TempDirectory() const { return m_szTempDir; }
    const std::string& JobFile() const { return m_strJobFile; }

private:
    enum class Attempt { kRead, kFailed, kRefused };

    bool IsSectionJob() const;
    PassVariant Variant() const;
    Attempt TryReadPass(const PassArgs& args);
    bool WriteStepsGuarded(const PassPlan& plan);
    bool WriteSteps(const PassPlan& plan);
    void LogReadFault(PassVariant variant);
    void DumpPlanes(const PassPlan& plan);

    // Row assembly of one chosen line.
    bool RowGeometryFits(const PassPlan& plan) const;
    bool FillRow(const PassPlan& plan, const RowChoice& choice);
    bool InMargin(const PassPlan& plan, const RowChoice& choice) const;
    // A row waiting to be assembled: its line in the view, or null for a
    // blank row.
    struct QueuedRow {
        const uint8_t* line;
        uint8_t* row;
        int64_t plane;
        int32_t curLine;
    };
    bool QueueRow(const PassPlan& plan, const QueuedRow& row);
    // Assembles the queued rows; called before the view moves and at the end
    // of a walk. False when one failed (the view faulted or a bit run did
    // not fit); the queue is empty afterwards either way.
    bool AssembleQueuedRows(const PassPlan& plan);
    bool AssembleRow(const PassPlan& plan, const QueuedRow& row) noexcept;
    bool CopyIntoRow(const PassPlan& plan, const uint8_t* line, uint8_t* row) noexcept;
    bool RealignMirroredRow(const PassPlan& plan, uint8_t* row) noexcept;
    void ApplyDensity(const PassPlan& plan, const QueuedRow& row) noexcept;

    uint32_t HeaderBytes() const { return JobHeaderSize(m_jobHeader); }
    bool MapFirstView();
    // True for a finished read; else keeps what the failure leaves to
    // report.
    bool ViewRead(ViewWindow::Read read);
    // The readable byte count into `readable`; 1, or 0 when no job is open.
    int MeasureJobData(uint64_t* readable);
    bool LoadDensityTemplate();
    void CloseFiles();
    void DeleteJobFiles();
    void ResetState();

    platform::File m_hFile;        // the job file or the open section file
    ViewWindow m_window{m_hFile};  // the view over m_hFile
    int32_t m_bGrowingFile = 0;
    int32_t m_bCompleteSeen = 0;
    uint32_t m_dwCompleteTick = 0;
    int32_t m_iCurSection = -1;
    int32_t m_iReleaseMark = 0;
    int32_t m_bTotalKnown = 0;
    int32_t m_iSectionCount = 0;
    QuorvelLogQueue* m_pLogQueue = nullptr;
    int32_t m_bRescanSections = 1;
    char m_szTempDir[260];
    int32_t m_iPassIndex = 0;
    int32_t m_iCompletedCopies = 0;
    int32_t m_iCurLine = 0;
    int32_t m_iCopyLines = 0;
    CoreDataParam* m_pCoreDataParam = nullptr;
    JobHeader m_jobHeader{};
    platform::File m_hDensityFile;
    int32_t m_bOpen = 0;
    std::string m_strJobFile;
    uint32_t m_dwLastError = 0;
    std::unique_ptr<uint8_t[]> m_pLineBuf;
    uint32_t m_lineBufBytes = 0;  // the line size the buffer was made for
    std::unique_ptr<uint8_t[]> m_pRowBuf;
    size_t m_rowBufBytes = 0;
    std::unique_ptr<uint8_t[]> m_pDensityTable;
    size_t m_densityBytes = 0;
    bool m_viewFault = false;  // the view or the host's buffer faulted (or the walk threw) in this attempt
    // Rows are assembled in batches so that a pass costs a few fault guards
    // instead of one per row.
    std::array<QueuedRow, 256> m_queuedRows{};
    size_t m_queuedCount = 0;
    uint32_t m_readError = 0;                    // the attempt's own error code, for the diagnostic line
    PassSteps m_steps;                           // the walk of the current attempt
    std::optional<std::recursive_mutex> m_lock;  // exists from OpenJob to CloseJob
    platform::TickSource m_ticks = platform::TickCount;
};

}  // namespace quorvel
