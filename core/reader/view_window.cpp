// The view window over the job file: a read-only mapping of one window that
// moves as reading advances.
#include <algorithm>
#include <cerrno>

#include "platform/fault_guard.h"
#include "reader/job_reader.h"

namespace quorvel {
namespace {

constexpr int64_t kGrowingLookAheadReserve = 0x100000;  // 1 MiB
constexpr int64_t kLargePage = 2 << 20;
constexpr int64_t kMappingReach = int64_t{256} << 20;

int64_t AlignDown(int64_t value, int64_t unit) { return value - value % unit; }

}  // namespace

// The mapping behind the view reaches from the 2 MiB boundary at or below the
// view's start to at least the one at or above its end, and on to
// kMappingReach: the kernel maps such ranges with large pages (reading
// through small pages is several times slower, each page costing a
// translation miss), and a view that moves inside the mapping costs no system
// call. Only the view's own bytes are ever read; the rest of the mapping may
// lie beyond the end of the file, where a growing file's new bytes appear
// without a fresh mapping.
bool JobReader::MapViewAt(int64_t start, int64_t length) {
    m_i64ViewStart = start;
    m_i64ViewEnd = start;
    m_i64ViewLength = m_iNumberOfBytesToMap = 0;
    if (length <= 0) {
        m_view.Unmap();
        errno = EINVAL;
        return false;
    }
    const bool mapped = m_view.Data() != nullptr && start >= m_i64MapStart &&
                        start + length <= m_i64MapStart + int64_t(m_view.Length());
    if (!mapped) {
        const int64_t mapStart = AlignDown(start, kLargePage);
        const int64_t needed = AlignDown(start + length + kLargePage - 1, kLargePage) - mapStart;
        // Where the address space is short, the view's own range still serves.
        // No access advice is given: on a job in the page cache, WILLNEED,
        // SEQUENTIAL and POPULATE_READ each made a first read of every pass
        // slower (0.60 ms without, 0.64 to 1.15 ms with, 16 MB job).
        if (!m_view.Map(m_hFile, mapStart, static_cast<size_t>(std::max(needed, kMappingReach))) &&
            !m_view.Map(m_hFile, mapStart, static_cast<size_t>(needed)))
            return false;
        m_i64MapStart = mapStart;
    }
    m_i64ViewLength = length;
    m_iNumberOfBytesToMap = static_cast<int32_t>(length);
    m_i64ViewEnd = start + length;
    return true;
}

const uint8_t* JobReader::ViewAddress() const {
    return m_view.Data() != nullptr ? m_view.Data() + (m_i64ViewStart - m_i64MapStart) : nullptr;
}

const uint8_t* JobReader::ViewBytes(int64_t offset, int64_t bytes) const {
    if (m_view.Data() == nullptr || bytes < 0 || offset < m_i64ViewStart || offset > m_i64ViewEnd - bytes)
        return nullptr;
    return ViewAddress() + (offset - m_i64ViewStart);
}

bool JobReader::CopyFromView(int64_t fileOffset, uint8_t* dst, int64_t bytes) {
    const uint8_t* src = ViewBytes(fileOffset, bytes);
    if (src == nullptr) return false;
    if (platform::GuardedCopy(dst, src, static_cast<size_t>(bytes))) return true;
    m_bViewFault = true;  // the file was cut short under the view
    return false;
}

bool JobReader::FetchLine(int64_t offset) {
    const int64_t bytes = m_jobHeader.linebytes;
    // A header handed in after the open may name longer lines than the
    // buffer holds.
    if (!m_pLineBuf || bytes > m_lineBufBytes || offset < 0 || m_iViewWindow <= 0) return false;
    uint8_t* const dst = m_pLineBuf.get();

    if (ViewBytes(offset, bytes) != nullptr) return CopyFromView(offset, dst, bytes);

    int64_t done = 0;
    int64_t nextStart;
    if (offset < m_i64ViewStart || offset > m_i64ViewEnd || m_view.Data() == nullptr) {
        nextStart = AlignDown(offset, m_iViewWindow);
    } else {
        // The block starts in this view and runs past its end.
        done = m_i64ViewEnd - offset;
        if (!CopyFromView(offset, dst, done)) return false;
        nextStart = AlignDown(m_i64ViewEnd, m_dwGranularity);
    }
    while (done < bytes) {
        // Each following view starts where the bytes still missing begin, so
        // a view cut short (end of file, growing file) loses nothing.
        const int64_t length = std::min<int64_t>(m_iViewWindow, m_i64FileSize - nextStart);
        if (!MapViewAt(nextStart, length)) {
            m_dwLastError = static_cast<uint32_t>(errno);
            return false;
        }
        const int64_t from = offset + done;
        const int64_t part = std::min(bytes - done, m_i64ViewEnd - from);
        if (part <= 0 || !CopyFromView(from, dst + done, part)) return false;
        done += part;
        nextStart = AlignDown(m_i64ViewEnd, m_dwGranularity);
    }
    return true;
}

bool JobReader::LookAheadDue(int64_t offset, int64_t span) const {
    return m_iViewWindow > 0 && offset >= 0 && span > m_i64ViewEnd - offset &&
           m_i64ViewEnd != m_i64FileSize;
}

void JobReader::LookAhead(int64_t offset, int64_t span) {
    if (!LookAheadDue(offset, span)) return;
    const int64_t start = AlignDown(offset, m_dwGranularity);
    int64_t length = std::min<int64_t>(m_iViewWindow, m_i64FileSize - start);
    if (m_bGrowingFile) {
        // The host is still writing the file's tail: stay clear of it.
        const int64_t reach = span > m_i64FileSize - offset ? m_i64FileSize : offset + span;
        if (AlignDown(reach, m_dwGranularity) + kGrowingLookAheadReserve >= m_i64FileSize) return;
        length = std::min<int64_t>(length, m_i64FileSize - m_dwGranularity - start);
    }
    if (!MapViewAt(start, length)) m_dwLastError = static_cast<uint32_t>(errno);
}

}  // namespace quorvel
