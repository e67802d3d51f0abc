// A host buffer that ends where an inaccessible page begins, standing for a
// buffer shorter than the sizes the host hands in with it: the first access
// past its end faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace testsupport {

class PageEndBuffer {
public:
    explicit PageEndBuffer(size_t bytes, uint8_t fill = 0) : m_bytes(bytes) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_mapped = ((bytes + page - 1) / page + 1) * page;
        void* p = mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap");
        m_base = static_cast<uint8_t*>(p);
        if (mprotect(m_base + m_mapped - page, page, PROT_NONE) != 0) throw std::runtime_error("mprotect");
        m_data = m_base + m_mapped - page - bytes;
        std::memset(m_data, fill, bytes);
    }
    ~PageEndBuffer() { munmap(m_base, m_mapped); }
    PageEndBuffer(const PageEndBuffer&) = delete;
    PageEndBuffer& operator=(const PageEndBuffer&) = delete;

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_bytes; }

private:
    size_t m_bytes;
    size_t m_mapped = 0;
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
};

}  // namespace testsupport
