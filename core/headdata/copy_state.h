// State that the head-data copy keeps between calls.
#pragma once

#include <cstdint>

struct HeadCopyParam;

namespace quorvel {

struct CopyState {
    uint32_t shiftEnable = 0;                   // the record's shiftenable
    int32_t paired = 0;                         // 1 when the descriptor asked for paired output
    const HeadCopyParam* descriptor = nullptr;  // the last descriptor
};

}  // namespace quorvel
