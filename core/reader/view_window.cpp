#include "reader/view_window.h"

#include <algorithm>
#include <cerrno>

#include "platform/fault_guard.h"

namespace quorvel {
namespace {

constexpr int32_t kWindowGranules = 1000;
constexpr int64_t kGrowingLookAheadReserve = 0x100000;  // 1 MiB
constexpr int64_t kLargePage = 2 << 20;
constexpr int64_t kMappingReach = int64_t{256} << 20;

int64_t AlignDown(int64_t value, int64_t unit) { return value - value % unit; }

}  // namespace

ViewWindow::Read ViewWindow::Open(int64_t fileSize, uint32_t granularity) {
    Unmap();
    m_i64FileSize = fileSize;
    m_dwGranularity = granularity;
    m_iViewWindow = static_cast<int32_t>(granularity * kWindowGranules);
    const int64_t length = std::min<int64_t>(m_iViewWindow, fileSize);
    if (length <= 0) return Read::kRefused;
    return MapAt(0, length) ? Read::kDone : Read::kMapFailed;
}

void ViewWindow::Unmap() {
    m_view.Unmap();
    m_i64ViewStart = m_i64ViewEnd = m_i64ViewLength = 0;
}

void ViewWindow::Reset() {
    Unmap();
    m_i64FileSize = 0;
    m_iViewWindow = m_iNumberOfBytesToMap = 0;
    m_dwGranularity = 0;
}

// The mapping behind the view reaches from the 2 MiB boundary at or below the
// view's start to at least the one at or above its end, and on to
// kMappingReach: the kernel maps such ranges with large pages (reading
// through small pages is several times slower, each page costing a
// translation miss), and a view that moves inside the mapping costs no system
// call. Only the view's own bytes are ever read; the rest of the mapping may
// lie beyond the end of the file, where a growing file's new bytes appear
// without a fresh mapping.
bool ViewWindow::MapAt(int64_t start, int64_t length) {
    m_i64ViewStart = start;
    m_i64ViewEnd = start;
    m_i64ViewLength = m_iNumberOfBytesToMap = 0;
    if (length <= 0) {
        m_view.Unmap();
        errno = EINVAL;
        return false;
    }
    const bool mapped =
        m_view.Data() != nullptr && start >= m_mapStart && start + length <= m_mapStart + int64_t(m_view.Length());
    if (!mapped) {
        const int64_t mapStart = AlignDown(start, kLargePage);
        const int64_t needed = AlignDown(start + length + kLargePage - 1, kLargePage) - mapStart;
        // Where the address space is short, the view's own range still serves.
        // No access advice is given: on a job in the page cache, WILLNEED,
        // SEQUENTIAL and POPULATE_READ each made a first read of every pass
        // slower (0.60 ms without, 0.64 to 1.15 ms with, 16 MB job).
        if (!m_view.Map(m_file, mapStart, static_cast<size_t>(std::max(needed, kMappingReach))) &&
            !m_view.Map(m_file, mapStart, static_cast<size_t>(needed)))
            return false;
        m_mapStart = mapStart;
    }
    m_i64ViewLength = length;
    m_iNumberOfBytesToMap = static_cast<int32_t>(length);
    m_i64ViewEnd = start + length;
    return true;
}

ViewWindow::Read ViewWindow::Copy(int64_t offset, uint8_t* dst, int64_t bytes) const {
    const uint8_t* src = Bytes(offset, bytes);
    if (src == nullptr) return Read::kRefused;
    return platform::GuardedCopy(dst, src, static_cast<size_t>(bytes)) ? Read::kDone : Read::kFault;
}

ViewWindow::Read ViewWindow::Fetch(int64_t offset, uint8_t* dst, int64_t bytes) {
    if (offset < 0 || bytes < 0 || m_iViewWindow <= 0) return Read::kRefused;
    if (Bytes(offset, bytes) != nullptr) return Copy(offset, dst, bytes);

    int64_t done = 0;
    int64_t nextStart;
    if (offset < m_i64ViewStart || offset > m_i64ViewEnd || m_view.Data() == nullptr) {
        nextStart = AlignDown(offset, m_iViewWindow);
    } else {
        // The block starts in this view and runs past its end.
        done = m_i64ViewEnd - offset;
        if (const Read read = Copy(offset, dst, done); read != Read::kDone) return read;
        nextStart = AlignDown(m_i64ViewEnd, m_dwGranularity);
    }
    while (done < bytes) {
        // Each following view starts where the bytes still missing begin, so
        // a view cut short (end of file, growing file) loses nothing.
        const int64_t length = std::min<int64_t>(m_iViewWindow, m_i64FileSize - nextStart);
        if (!MapAt(nextStart, length)) return Read::kMapFailed;
        const int64_t from = offset + done;
        const int64_t part = std::min(bytes - done, m_i64ViewEnd - from);
        if (part <= 0) return Read::kRefused;
        if (const Read read = Copy(from, dst + done, part); read != Read::kDone) return read;
        done += part;
        nextStart = AlignDown(m_i64ViewEnd, m_dwGranularity);
    }
    return Read::kDone;
}

bool ViewWindow::LookAhead(int64_t offset, int64_t span, bool growing) {
    if (!LookAheadDue(offset, span)) return true;
    const int64_t start = AlignDown(offset, m_dwGranularity);
    int64_t length = std::min<int64_t>(m_iViewWindow, m_i64FileSize - start);
    if (growing) {
        // The host is still writing the file's tail: stay clear of it.
        const int64_t reach = span > m_i64FileSize - offset ? m_i64FileSize : offset + span;
        if (AlignDown(reach, m_dwGranularity) + kGrowingLookAheadReserve >= m_i64FileSize) return true;
        length = std::min<int64_t>(length, m_i64FileSize - m_dwGranularity - start);
    }
    return MapAt(start, length);
}

}  // namespace quorvel
