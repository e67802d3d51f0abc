// The pass read: the retry frame around one attempt, the attempt's checks,
// the row loop carried out on the host's buffer, the debug dumps and the
// diagnostic line after a fault.
#include <climits>
#include <cstdio>
#include <cstring>

#include "diag/debug_bitmap.h"
#include "diag/log_writer.h"
#include "platform/fault_guard.h"
#include "platform/paths.h"
#include "quorvel/head_geometry.h"
#include "reader/job_reader.h"
#include "reader/pass_layout.h"

namespace quorvel {
namespace {

constexpr int kReadAttempts = 100;

}  // namespace

PassVariant JobReader::Variant() const {
    if (IsSectionJob()) return PassVariant::kSections;
    return m_bGrowingFile ? PassVariant::kGrowingFile : PassVariant::kSingleFile;
}

int JobReader::ReadPass(uint8_t* dst, int firstCounter, int firstRow, int endRow, int planeRows,
                        const uint32_t* channelOffsets, int lineShift, int rowWidth) {
    try {
        if (!m_lock || !m_bOpen || m_pCoreDataParam == nullptr) return 0;
        const PassArgs args{dst, firstCounter, firstRow, endRow, planeRows, channelOffsets, lineShift, rowWidth};
        for (int attempt = 1;; ++attempt) {
            Attempt result;
            {
                std::lock_guard<std::recursive_mutex> hold(*m_lock);
                result = TryReadPass(args);
            }
            if (result == Attempt::kRead) return 1;
            // A refused request would be refused again: no retry.
            if (result == Attempt::kRefused || attempt == kReadAttempts) return 0;
            WriteLog(m_pLogQueue, kLevelNote, "Read Pass error again");
        }
    } catch (...) {
        return 0;
    }
}

JobReader::Attempt JobReader::TryReadPass(const PassArgs& args) {
    m_readError = 0;
    m_viewFault = false;
    m_queuedCount = 0;
    const PassVariant variant = Variant();
    try {
        auto plan = MakePassPlan(*m_pCoreDataParam, m_jobHeader, args, m_iPassIndex, m_iCopyLines, variant);
        if (!plan || !m_pLineBuf || m_jobHeader.linebytes > m_lineBufBytes) {
            m_dwLastError = kErrorPassRefused;
            return Attempt::kRefused;
        }
        // A table of line offsets shorter than the channels fails the
        // attempt like a fault in the host's buffer.
        if (!TakeChannelOffsets(*plan)) {
            LogReadFault(variant);
            return Attempt::kFailed;
        }
        const WalkResult walk = RecordPass(*plan, m_steps);
        if (walk == WalkResult::kStopped) {
            m_dwLastError = kErrorPassRefused;
            return Attempt::kRefused;
        }
        if (walk == WalkResult::kDone && !RowGeometryFits(*plan)) {
            m_dwLastError = kErrorBitRun;
            return Attempt::kRefused;
        }
        if (!WriteStepsGuarded(*plan)) {
            if (m_viewFault) LogReadFault(variant);
            return Attempt::kFailed;
        }
        if (walk == WalkResult::kSkipped) return Attempt::kRead;
        DumpPlanes(*plan);
        m_iCompletedCopies = int32_t(m_iCurLine / plan->period * m_pCoreDataParam->horcount);
        return Attempt::kRead;
    } catch (...) {
        LogReadFault(variant);
        return Attempt::kFailed;
    }
}

// Carries the recorded walk out under one fault guard: the clears, the rows
// built from the line buffer and the queued rows all write into the host's
// buffer, which may be shorter than the read's arguments say. A fault there
// fails the attempt like a fault in the view (the queued rows' own guard
// catches those first). Nothing that needs a destructor is alive in the
// frames between the guard and a buffer access; an exception (no memory
// for a section's name) is caught inside.
bool JobReader::WriteStepsGuarded(const PassPlan& plan) {
    bool written = false, threw = false;
    auto steps = [&]() noexcept {
        try {
            written = WriteSteps(plan);
        } catch (...) {
            threw = true;
        }
    };
    if (!platform::Guarded(steps)) {
        m_queuedCount = 0;
        m_viewFault = true;
        return false;
    }
    if (threw) m_viewFault = true;
    return written;
}

// Carries the recorded walk out on the host's buffer.
bool JobReader::WriteSteps(const PassPlan& plan) {
    for (const PassSteps::Clear& clear : m_steps.clears)
        std::memset(PlaneRow(plan, clear.channel, clear.first), 0, size_t(clear.count * plan.rowBytes));
    size_t next = 0;
    for (const PassSteps::RowEnd& end : m_steps.rowEnds) {
        for (; next < end.rows; ++next)
            if (!FillRow(plan, m_steps.rows[next])) return false;
        if (m_window.LookAheadDue(end.leadOffset, plan.lookAheadSpan)) {
            // Queued rows read the view: they are done before it moves.
            if (!AssembleQueuedRows(plan)) return false;
            LookAhead(end.leadOffset, plan.lookAheadSpan);
        }
    }
    for (; next < m_steps.rows.size(); ++next)  // section walks end no rows
        if (!FillRow(plan, m_steps.rows[next])) return false;
    return AssembleQueuedRows(plan);
}

void JobReader::LogReadFault(PassVariant variant) {
    if (variant != PassVariant::kSingleFile)
        WriteLog(m_pLogQueue, kLevelDiagnostic, "================Read Pass error================");
    char line[260];
    std::snprintf(line, sizeof line,
                  "currentRealLines = %d; m_pCoreDataParam->horcount = %d; "
                  "m_pCoreDataParam->vercount = %d; height = %d;m_iNumberOfBytesToMap = %d;"
                  "m_lpMapAddress=%d; err=%d",
                  m_iCurLine, m_pCoreDataParam->horcount, m_pCoreDataParam->vercount, int(m_jobHeader.height),
                  m_window.BytesToMap(), int(reinterpret_cast<intptr_t>(m_window.Address())), int(m_readError));
    WriteLog(m_pLogQueue, kLevelDiagnostic, line);
}

// One bitmap per channel plane, only when a dump root is set. Section reads
// name the job's width; a plane whose rows would be wider than the read's
// rows is not dumped, since the dump would read past the plane.
void JobReader::DumpPlanes(const PassPlan& plan) {
    if (!platform::DumpRoot()) return;
    const int64_t width = plan.variant == PassVariant::kSections ? int64_t(plan.header.width) : plan.args.rowWidth;
    if (width <= 0 || width > INT_MAX || PackedLineBytes(width, plan.bpp) > plan.rowBytes) return;
    for (int c = 0; c < plan.channels; ++c) {
        char path[sizeof m_szTempDir + 64];
        std::snprintf(path, sizeof path, "%sReadPass_%02d_%dcolor.bmp", m_szTempDir, m_iPassIndex, c);
        WriteDebugBitmap(path, PlaneRow(plan, c, 0), int(width), plan.args.planeRows, plan.bpp, 0);
    }
}

}  // namespace quorvel
