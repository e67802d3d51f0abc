// Working storage of one rotation or copy call. The slot that runs the call
// under its fault guard owns it outside the guard: a fault leaves a kernel
// without running destructors, and whatever the kernel had allocated itself
// would be lost. The storage goes when the slot returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace quorvel {

class HeadScratch {
public:
    // What a part of the storage is for; each use has its own.
    enum Use { kStrip, kSpans, kWorkingArea, kBlankPlane, kThinnedRow, kUses };

    // Storage for `count` objects of T (trivial types only), contents
    // undefined; earlier storage of the same use is replaced when smaller.
    template <class T>
    T* Take(Use use, size_t count) {
        static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        Area& a = m_areas[use];
        const size_t bytes = count * sizeof(T);
        if (a.bytes < bytes || !a.data) {
            a.data = std::make_unique_for_overwrite<unsigned char[]>(bytes == 0 ? 1 : bytes);
            a.bytes = bytes;
        }
        T* items = reinterpret_cast<T*>(a.data.get());
        for (size_t i = 0; i < count; ++i) ::new (static_cast<void*>(items + i)) T;
        return std::launder(items);
    }

private:
    struct Area {
        std::unique_ptr<unsigned char[]> data;
        size_t bytes = 0;
    };
    Area m_areas[kUses];
};

}  // namespace quorvel
