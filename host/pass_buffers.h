// Everything one pass needs from the host: the pass buffer, the widened
// buffer for a 2-bit head, the rotation area, the stream, and the two
// descriptors that point into them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pass_plan.h"
#include "host/profile.h"
#include "quorvel/head_copy_param.h"
#include "quorvel/head_rotate_param.h"

namespace host {

class PassBuffers {
public:
    PassBuffers(const PassPlan& plan, const PrinterProfile& profile);
    PassBuffers(const PassBuffers&) = delete;
    PassBuffers& operator=(const PassBuffers&) = delete;

    // The planes the rotation reads: the widened ones for a 2-bit head.
    uint8_t* SourcePlanes() { return m_wide.empty() ? m_pass.data() : m_wide.data(); }

    // Clears the pixels past the job's width in every row the rotation
    // reads: the byte-column rotations send whole bytes, and a job's row
    // padding must not reach the heads.
    void ClearRowPadding();

    std::vector<uint8_t> m_pass, m_wide;
    std::vector<uint32_t> m_offsets;
    std::vector<uint8_t*> m_sources;
    std::vector<int16_t> m_zero16;
    std::vector<uint16_t> m_groups;
    std::vector<int32_t> m_phase, m_pos;
    std::vector<uint8_t> m_heads, m_stream;
    HeadRotateParam m_rotate;
    HeadCopyParam m_copy;
    bool m_clearHeads;  // the rotation ORs: the area is cleared before each pass

private:
    int m_band;
    uint64_t m_usedBits;  // bits of a row that hold the job's pixels
    size_t m_rowBytes;    // a row the rotation reads
};

}  // namespace host
