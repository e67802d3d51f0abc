// Staged line fetches for the pass read. A guarded copy costs a system call
// (it saves the signal mask), so the read copies runs of the view at once and
// serves the lines inside them with plain copies.
#include <algorithm>
#include <new>

#include "reader/job_reader.h"

namespace quorvel {
namespace {

constexpr int64_t kStageBytes = 128 * 1024;

}  // namespace

void JobReader::DropStages() {
    for (Stage& stage : m_stages) stage.start = stage.end = 0;
}

const uint8_t* JobReader::StagedLine(int64_t offset) {
    const int64_t bytes = m_jobHeader.linebytes;
    if (!m_pLineBuf || offset < 0) return nullptr;
    for (Stage& stage : m_stages) {
        if (offset >= stage.start && offset + bytes <= stage.end) {
            stage.lastUse = ++m_stageClock;
            return stage.bytes.get() + (offset - stage.start);
        }
    }
    const bool inView = m_view.Data() != nullptr && offset >= m_i64ViewStart &&
                        offset + bytes <= m_i64ViewEnd;
    if (!inView || bytes > kStageBytes - 64) return FetchLine(offset) ? m_pLineBuf.get() : nullptr;

    // Stage the run from this line to the view's end, at most kStageBytes.
    // The run starts on a 64-byte boundary of the file: string copies between
    // buffers misaligned against each other run several times slower on
    // some processors.
    Stage& stage = *std::min_element(m_stages.begin(), m_stages.end(),
                                     [](const Stage& a, const Stage& b) { return a.lastUse < b.lastUse; });
    if (!stage.bytes) stage.bytes.reset(new (std::nothrow) uint8_t[kStageBytes]);
    if (!stage.bytes) return FetchLine(offset) ? m_pLineBuf.get() : nullptr;
    const int64_t from = std::max(m_i64ViewStart, offset - offset % 64);
    const int64_t length = std::min(kStageBytes, m_i64ViewEnd - from);
    stage.start = stage.end = 0;
    if (!CopyFromView(from, stage.bytes.get(), length)) return nullptr;
    stage.start = from;
    stage.end = from + length;
    stage.lastUse = ++m_stageClock;
    return stage.bytes.get() + (offset - from);
}

}  // namespace quorvel
