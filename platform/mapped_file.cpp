/*
 * Wraps a POSIX descriptor for opening, sizing and reading a file, and maps read-only shared views
 * of it. The offset of a view must be a multiple of the page size.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

uint32_t AllocationGranularity() {
    static const uint32_t granularity = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    return granularity;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor already held before taking over the other one, which is left at -1
        // so that its own Close does nothing.
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool File::OpenRead(const std::string& path, bool sequential) {
    Close();
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return false;
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // A directory can be opened read-only, so it is refused here; errno is set after Close so
        // the caller sees EISDIR or fstat's error.
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        Close();
        errno = err;
        return false;
    }
    // Only a hint; its result is ignored.
    if (sequential) posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool File::OpenReadWrite(const std::string& path) {
    Close();
    m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return m_fd >= 0;
}

void File::Close() {
    if (m_fd >= 0) {
        // errno survives the close, so a caller can still report the error that led to closing.
        const int saved = errno;
        ::close(m_fd);
        errno = saved;
        m_fd = -1;
    }
}

int64_t File::Size() const {
    struct stat st {};
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (fstat(m_fd, &st) != 0) return -1;
    return st.st_size;
}

size_t File::Read(void* dst, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        // Continues after EINTR and short reads; a total below `bytes` means end of file or an
        // error.
        const ssize_t n = ::read(m_fd, static_cast<uint8_t*>(dst) + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool View::Map(const File& file, int64_t offset, size_t length) {
    Unmap();
    // With 4096-byte pages, offset 8192 maps and offset 100 fails with EINVAL.
    if (length == 0 || offset < 0 || offset % AllocationGranularity() != 0) {
        errno = EINVAL;
        return false;
    }
    void* p = mmap(nullptr, length, PROT_READ, MAP_SHARED, file.Descriptor(), offset);
    if (p == MAP_FAILED) return false;
    m_data = static_cast<const uint8_t*>(p);
    m_length = length;
    return true;
}

void View::Unmap() {
    if (m_data != nullptr) munmap(const_cast<uint8_t*>(m_data), m_length);
    m_data = nullptr;
    m_length = 0;
}

}  // namespace platform
