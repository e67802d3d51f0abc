// The view window over a job or section file: a read-only view of one
// window of the file that moves as reading advances.
#pragma once

#include <cstdint>

#include "platform/mapped_file.h"

namespace quorvel {

class ViewWindow {
public:
    // How a read from the view ended.
    enum class Read {
        kDone,
        kRefused,    // outside the file or the view, or no view
        kMapFailed,  // a view could not be mapped; errno holds the system error
        kFault,      // the file was cut short under the view
    };

    // The window maps `file`, which its owner opens and closes.
    explicit ViewWindow(const platform::File& file) : m_file(file) {}
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    // Starts over on a freshly opened file of `fileSize` bytes: the window
    // becomes `granularity` x 1000 bytes and the first view is mapped at 0.
    // kRefused for an empty file. A mapping of an earlier file is never
    // reused.
    Read Open(int64_t fileSize, uint32_t granularity);
    // Drops the mapping; the view becomes empty at offset 0.
    void Unmap();
    // Back to the state before the first Open.
    void Reset();
    // The file's size as last measured; views never reach past it.
    void SetFileSize(int64_t size) { m_i64FileSize = size; }

    // The `bytes` bytes at file offset `offset` where they lie wholly inside
    // the view, else null. Reads through the pointer must be guarded: the
    // file may be cut short under the view.
    const uint8_t* Bytes(int64_t offset, int64_t bytes) const {
        if (m_view.Data() == nullptr || bytes < 0 || offset < m_i64ViewStart || offset > m_i64ViewEnd - bytes)
            return nullptr;
        return Address() + (offset - m_i64ViewStart);
    }
    // Copies bytes that lie wholly inside the view.
    Read Copy(int64_t offset, uint8_t* dst, int64_t bytes) const;
    // Copies the `bytes` bytes at file offset `offset`, moving the view over
    // them as needed.
    Read Fetch(int64_t offset, uint8_t* dst, int64_t bytes);

    // True when the rows ahead, `span` bytes beyond `offset`, run past the
    // view and the view does not already end at the end of the file.
    bool LookAheadDue(int64_t offset, int64_t span) const {
        return m_iViewWindow > 0 && offset >= 0 && span > m_i64ViewEnd - offset && m_i64ViewEnd != m_i64FileSize;
    }
    // Moves the view to the granule that holds `offset` when the look-ahead
    // is due; a `growing` file keeps the view clear of its tail. False when
    // a due view could not be mapped (errno set).
    bool LookAhead(int64_t offset, int64_t span, bool growing);

    int64_t Start() const { return m_i64ViewStart; }
    int64_t End() const { return m_i64ViewEnd; }
    int64_t Length() const { return m_i64ViewLength; }
    int32_t BytesToMap() const { return m_iNumberOfBytesToMap; }
    int32_t Window() const { return m_iViewWindow; }
    int64_t FileSize() const { return m_i64FileSize; }
    // File offset of the first byte the mapping behind the view holds.
    int64_t MapStart() const { return m_mapStart; }
    // First byte of the view; null when none.
    const uint8_t* Address() const {
        return m_view.Data() != nullptr ? m_view.Data() + (m_i64ViewStart - m_mapStart) : nullptr;
    }

private:
    bool MapAt(int64_t start, int64_t length);

    const platform::File& m_file;
    platform::View m_view;  // the mapping that holds the current view
    int64_t m_mapStart = 0;
    int64_t m_i64FileSize = 0;
    int32_t m_iViewWindow = 0;
    int32_t m_iNumberOfBytesToMap = 0;
    int64_t m_i64ViewLength = 0;
    int64_t m_i64ViewStart = 0;
    int64_t m_i64ViewEnd = 0;
    uint32_t m_dwGranularity = 0;
};

}  // namespace quorvel
