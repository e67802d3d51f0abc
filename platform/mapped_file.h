// Read-only files and mapped views of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The allocation granularity: view offsets are multiples of it.
uint32_t AllocationGranularity();

// An open file descriptor, closed on destruction.
class File {
public:
    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file for reading; on failure returns false and
    // leaves the system error in errno.
    bool OpenRead(const std::string& path, bool sequential = false);
    // Opens an existing file for reading and writing.
    bool OpenReadWrite(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }

    // Current size, or -1 (errno set) when it cannot be measured.
    int64_t Size() const;
    // Reads up to `bytes` at the current position; the count actually read.
    size_t Read(void* dst, size_t bytes);

private:
    int m_fd = -1;
};

// A read-only mapped view of part of a file, unmapped on destruction.
class View {
public:
    View() = default;
    ~View() { Unmap(); }
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Maps `length` bytes at `offset` (a multiple of the granularity); on
    // failure returns false with errno set and the view empty.
    bool Map(const File& file, int64_t offset, size_t length);
    void Unmap();
    const uint8_t* Data() const { return m_data; }
    size_t Length() const { return m_length; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_length = 0;
};

}  // namespace platform
