// State that the head-data copy keeps between calls.
#pragma once

#include <cstdint>

namespace quorvel {

struct CopyState {
    uint32_t word = 0;
    int32_t flag = 0;
    void* pointer = nullptr;
};

}  // namespace quorvel
