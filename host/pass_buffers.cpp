/*
 * Sizes every buffer of one pass from the plan and points the rotation and copy descriptors into
 * them. The rotation reads each channel's plane from the band's top row, in the widened buffer for
 * an expanding head or the pass buffer otherwise, and writes the head area. The copy then reads
 * that area into the stream. ClearRowPadding zeroes the bits past the job's width in each band row
 * the rotation reads.
 */
#include "host/pass_buffers.h"

#include <algorithm>
#include <cstring>

namespace host {

// The widened buffer is allocated only when the head expands, so SourcePlanes picks it by its
// emptiness.
PassBuffers::PassBuffers(const PassPlan& g, const PrinterProfile& p)
    : m_pass(size_t(g.head.channels) * size_t(g.planeRows) * size_t(g.head.rowBytes)),
      m_wide(g.head.expand ? size_t(g.head.channels) * size_t(g.planeRows) * size_t(g.head.headRowBytes) : 0),
      m_offsets(g.head.channels, 0),
      m_sources(g.head.channels),
      m_zero16(g.head.channels, 0),
      m_groups(g.head.channels, 0),
      m_phase(g.head.channels, 0),
      m_pos(g.head.channels, 0),
      m_heads(size_t(g.head.AreaBytes())),
      m_stream(size_t(g.head.streamBytes)),
      m_rotate(RotateDescriptor(p, g.head)),
      m_copy(CopyDescriptor(p, g.head)),
      m_clearHeads(quorvel::RotationOrsIntoArea(g.head.rotation)),
      m_band(g.band),
      m_usedBits(uint64_t(g.head.width) * std::max(g.head.jobBits, g.head.headBits)),
      m_rowBytes(size_t(g.head.headRowBytes)) {
    // The descriptors hold raw pointers into these vectors, so none of them may be resized after
    // construction.
    m_rotate.sources = m_sources.data();
    // Both offset arrays point at the same zero array, so no channel is shifted either way; line
    // and group numbers likewise share one array.
    m_rotate.offsetsback = m_zero16.data();
    m_rotate.offsetsfwd = m_zero16.data();
    m_rotate.grouplines = m_groups.data();
    m_rotate.groupnumbers = m_groups.data();
    m_rotate.phasestate = m_phase.data();
    m_rotate.posstate = m_pos.data();
    m_rotate.destination = m_heads.data();
    uint8_t* planes = SourcePlanes();
    // Channel c starts c planes in, then skips `top` rows to the band. With planeRows 200, top 10
    // and 180-byte rows, channel 1 starts at (200 + 10) x 180 = 37800.
    for (uint32_t c = 0; c < g.head.channels; ++c)
        m_sources[c] = planes + (size_t(c) * size_t(g.planeRows) + size_t(g.top)) * size_t(g.head.headRowBytes);
    m_copy.source = m_heads.data();
    m_copy.output = m_stream.data();
}

void PassBuffers::ClearRowPadding() {
    // Width 1001 at 1 bit: 125 whole bytes, byte 125 keeps only its top bit (0x80) and the rest of
    // the row is zeroed.
    const size_t whole = size_t(m_usedBits / 8);
    if (whole >= m_rowBytes) return;
    const uint8_t keep = uint8_t(0xFF << (8 - m_usedBits % 8));
    for (uint8_t* plane : m_sources)
        for (int r = 0; r < m_band; ++r) {
            uint8_t* row = plane + size_t(r) * m_rowBytes;
            size_t from = whole;
            if (m_usedBits % 8) row[from++] &= keep;
            std::memset(row + from, 0, m_rowBytes - from);
        }
}

}  // namespace host
