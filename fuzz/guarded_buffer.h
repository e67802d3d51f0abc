// A buffer whose last byte sits right before an inaccessible page, so that a
// write or read one byte past it faults at once. Under AddressSanitizer the
// bytes of the page in front of it are poisoned too, so that a step back
// before the first byte is reported as well.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define QUORVEL_GUARD_POISON 1
#endif
#endif

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t bytes, uint8_t fill = 0) : m_bytes(bytes) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t usable = (bytes + page - 1) / page * page;
        m_mapped = usable + page;
        void* p = mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) abort();
        m_base = static_cast<uint8_t*>(p);
        if (mprotect(m_base + usable, page, PROT_NONE) != 0) abort();
        m_data = m_base + usable - bytes;
        std::memset(m_data, fill, bytes);
#ifdef QUORVEL_GUARD_POISON
        ASAN_POISON_MEMORY_REGION(m_base, size_t(m_data - m_base));
#endif
    }
    ~GuardedBuffer() {
#ifdef QUORVEL_GUARD_POISON
        ASAN_UNPOISON_MEMORY_REGION(m_base, size_t(m_data - m_base));
#endif
        munmap(m_base, m_mapped);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    uint8_t* Data() { return m_data; }
    size_t Size() const { return m_bytes; }
    // True when every byte still holds `fill`: the first one does, and each
    // equals the one after it. A compare rather than a loop of the target's
    // own, which coverage instrumentation would slow down byte by byte.
    bool Holds(uint8_t fill) const {
        return m_bytes == 0 || (m_data[0] == fill && std::memcmp(m_data, m_data + 1, m_bytes - 1) == 0);
    }

private:
    size_t m_bytes;
    size_t m_mapped = 0;
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
};
