#include "headdata/pass_mask.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "headdata/line_geometry.h"
#include "headdata/pass_mask_kernels.h"
#include "platform/fault_guard.h"
#include "platform/simd_level.h"

namespace quorvel {
namespace kernels {

void AndRepeatedPlain(uint8_t* line, int64_t lineBytes, const uint8_t* a, const uint8_t* b, int64_t chunk) {
    AndRepeatedLoop(line, lineBytes, a, b, chunk);
}
void AndBroadcastPlain(uint8_t* line, int64_t lineBytes, const uint8_t* tile) {
    AndBroadcastLoop(line, lineBytes, tile);
}

}  // namespace kernels

namespace {

using kernels::AndBytes;
using AndRepeatedFn = void (*)(uint8_t*, int64_t, const uint8_t*, const uint8_t*, int64_t);
using AndBroadcastFn = void (*)(uint8_t*, int64_t, const uint8_t*);

constexpr platform::LevelKernel<AndRepeatedFn> kAndRepeatedKernels[] = {
    {platform::SimdLevel::Plain, kernels::AndRepeatedPlain},
#if QUORVEL_X86_KERNELS
    {platform::SimdLevel::Avx2, kernels::AndRepeatedAvx2},
#endif
};
constexpr platform::LevelKernel<AndBroadcastFn> kAndBroadcastKernels[] = {
    {platform::SimdLevel::Plain, kernels::AndBroadcastPlain},
#if QUORVEL_X86_KERNELS
    {platform::SimdLevel::Avx2, kernels::AndBroadcastAvx2},
#endif
};

void AndRepeated(uint8_t* line, int64_t lineBytes, const uint8_t* a, const uint8_t* b, int64_t chunk) {
    platform::PickKernel(kAndRepeatedKernels)(line, lineBytes, a, b, chunk);
}
void AndBroadcast(uint8_t* line, int64_t lineBytes, const uint8_t* tile) {
    platform::PickKernel(kAndBroadcastKernels)(line, lineBytes, tile);
}

// ANDs band lines with mask lines repeated every `period` bytes. A mask line
// is laid out as a tile whose length is a multiple of both the period and 8
// bytes, so the band is always ANDed in whole words; a period that is itself
// a wide multiple of 8 with no shift is used in place.
class PeriodicAnd {
    static constexpr int64_t kBroadcastBytes = 32;

public:
    PeriodicAnd(int64_t period, int64_t shift, int64_t lineBytes)
        : m_period(period), m_shift(shift % period), m_lineBytes(lineBytes) {
        constexpr int64_t kMinChunk = 256;
        m_direct = period % 8 == 0 && m_shift == 0 && period >= kMinChunk;
        m_chunk = period * (8 / std::gcd(period, int64_t{8}));
        m_broadcast = kBroadcastBytes % period == 0;
        if (m_broadcast) m_chunk = kBroadcastBytes;
        else if (!m_direct && m_chunk < kMinChunk) m_chunk *= (kMinChunk + m_chunk - 1) / m_chunk;
        m_tileBytes = m_direct ? 0 : m_broadcast ? kBroadcastBytes : std::min(m_chunk, lineBytes);
        m_tile.resize(static_cast<size_t>(m_tileBytes));
        m_scratch.resize(m_tile.size());
    }

    bool Direct() const { return m_direct; }
    int64_t TileBytes() const { return m_tileBytes; }

    // Lays out mask line a, ANDed with mask line b when given, as a tile of
    // TileBytes() bytes.
    void LayOutPair(const uint8_t* a, const uint8_t* b, uint8_t* tile) {
        if (m_tileBytes == 0) return;  // lines of no bytes: nothing to lay out
        LayOut(a, tile);
        if (!b) return;
        LayOut(b, m_scratch.data());
        AndBytes(tile, m_scratch.data(), nullptr, m_tileBytes);
    }

    // line &= the tile repeated across the line.
    void ApplyTile(uint8_t* line, const uint8_t* tile) const {
        if (m_broadcast) AndBroadcast(line, m_lineBytes, tile);
        else AndRepeated(line, m_lineBytes, tile, nullptr, m_chunk);
    }

    // line &= mask line a (and b, when given), repeated across the line.
    void Apply(uint8_t* line, const uint8_t* a, const uint8_t* b) {
        if (m_direct) return AndRepeated(line, m_lineBytes, a, b, m_chunk);
        LayOutPair(a, b, m_tile.data());
        ApplyTile(line, m_tile.data());
    }

private:
    // Tile byte k is mask byte (k + shift) mod period: one rotated period,
    // then copies of it, 8 bytes at a time once a whole period lies behind.
    void LayOut(const uint8_t* maskLine, uint8_t* t) const {
        const int64_t size = m_tileBytes;
        const int64_t tail = std::min(size, m_period - m_shift);
        std::memcpy(t, maskLine + m_shift, static_cast<size_t>(tail));
        std::memcpy(t + tail, maskLine, static_cast<size_t>(std::min(size - tail, m_shift)));
        int64_t k = std::min(size, m_period);
        if (m_period >= 8)
            for (; k + 8 <= size; k += 8) std::memcpy(t + k, t + k - m_period, 8);
        for (; k < size; ++k) t[k] = t[k - m_period];
    }

    int64_t m_period;
    int64_t m_shift;
    int64_t m_lineBytes;
    int64_t m_chunk = 0;
    int64_t m_tileBytes = 0;
    bool m_direct = false;
    bool m_broadcast = false;  // the period divides 32 bytes: one tile fills a vector register
    std::vector<uint8_t> m_tile, m_scratch;
};

// Reading `used` mask lines of `lineBytes` bytes, each up to `period` bytes
// into the line, stays inside a buffer of `lines` lines.
bool MaskReadsFit(int64_t used, int64_t period, int64_t lineBytes, int64_t lines) {
    if (used <= 0) return true;
    if (period < 1 || lineBytes < 0 || lines < 0) return false;
    return (used - 1) * lineBytes + period <= lines * lineBytes;
}

bool RingUsable(const BandRing& ring) {
    return ring.band != nullptr && ring.lines >= 1 && ring.lineBytes >= 0 &&
           CheckedProduct(ring.lines, ring.lineBytes) >= 0;
}

// Logical lines first .. last map to physical lines by a linear rule, so
// they all lie inside the ring exactly when both ends do (a negative
// remainder would address lines before the band).
bool RingRangeValid(const BandRing& ring, int64_t first, int64_t last) {
    return ring.offset + ring.step * first >= 0 && ring.offset + ring.step * last >= 0;
}

uint8_t* RingLine(const BandRing& ring, int64_t logical) {
    const int64_t physical = (ring.offset + ring.step * logical) % ring.lines;
    return ring.band + physical * ring.lineBytes;
}

int64_t LeftoverLines(const BandRows& rows) { return rows.height % rows.passcount; }

}  // namespace

BandRows BandRowsOf(const CoreDataParam& param) {
    BandRows rows;
    rows.bits = param.bitsperpixel;
    rows.top = RecordProduct(param.topskip, param.rowspercolor);
    rows.bottom = RecordProduct(param.bottomskip, param.rowspercolor);
    rows.height = RecordProduct(param.printnozzles, param.rowspercolor);
    rows.passcount = param.passcount;
    return rows;
}

int ApplyStripMasks(const uint8_t* maskA, const uint8_t* maskB, const TemplateGeometry& geometry, const BandRows& rows,
                    const BandRing& ring, const StripRequest& request) {
    if (ring.band == nullptr) return 0;
    if (request.half < 1) return 1;
    if (rows.passcount < 1 || request.phase < 0) return 0;
    if (rows.bits != 1 && rows.bits != 2) return 1;

    const int64_t strip = 2 * int64_t{request.half};
    const int64_t period = int64_t{geometry.width} * rows.bits / 8;
    // The strips read mask lines 0 .. S - 1, or from line `lines` on in the
    // lower half of double-height copies.
    const int64_t firstMaskLine = request.secondHalf ? geometry.lines : 0;
    if (!MaskReadsFit(strip, period, geometry.lineBytes, int64_t{geometry.copyLines} - firstMaskLine)) return 0;
    if (!RingUsable(ring)) return 0;

    const int64_t firstA = rows.top;
    const int64_t firstB = ring.lines - LeftoverLines(rows) - rows.bottom - strip;
    if (request.applyA && (maskA == nullptr || !RingRangeValid(ring, firstA, firstA + strip - 1))) return 0;
    if (request.applyB && (maskB == nullptr || !RingRangeValid(ring, firstB, firstB + strip - 1))) return 0;

    const int64_t R = geometry.lineBytes;
    if (maskA) maskA += firstMaskLine * R;
    if (maskB) maskB += firstMaskLine * R;
    const int64_t shift =
        static_cast<int64_t>(static_cast<uint32_t>(geometry.width) / static_cast<uint32_t>(rows.passcount)) *
        (request.phase % rows.passcount) * rows.bits / 8;
    PeriodicAnd masker(period, shift, ring.lineBytes);
    // The host's masks and band are walked under one guard: a buffer shorter
    // than its sizes ends the call with 0, the lines masked so far kept.
    auto strips = [&]() noexcept {
        if (request.applyA)
            for (int64_t i = 0; i < strip; ++i) masker.Apply(RingLine(ring, firstA + i), maskA + R * i, nullptr);
        if (request.applyB)
            for (int64_t i = 0; i < strip; ++i) masker.Apply(RingLine(ring, firstB + i), maskB + R * i, nullptr);
    };
    return platform::Guarded(strips) ? 1 : 0;
}

int ApplyCyclicMasks(const CyclicMasks& masks, const BandRows& rows, const BandRing& ring, int startOffset, bool applyA,
                     bool applyB) {
    if (ring.band == nullptr || rows.passcount < 1) return 0;
    const int64_t first = int64_t{rows.top} + startOffset;
    const int64_t end = int64_t{rows.top} + rows.height - LeftoverLines(rows);
    if (end <= first || (!applyA && !applyB)) return 1;

    const int64_t period = int64_t{masks.width} * rows.bits / 8;
    const int64_t count = end - first;
    if (masks.lines < 1) return 0;
    if (!MaskReadsFit(std::min<int64_t>(count, masks.lines), period, masks.lineBytes, masks.lines)) return 0;
    if ((applyA && masks.a == nullptr) || (applyB && masks.b == nullptr)) return 0;
    BandRing whole = ring;
    whole.offset = 0;
    if (!RingUsable(whole) || !RingRangeValid(whole, first, end - 1)) return 0;

    // Masks A and B walk the same lines with the same counter; AND is
    // commutative, so one sweep with both gives the same band as two. The
    // mask lines repeat down the band, so each is laid out once.
    PeriodicAnd masker(period, 0, whole.lineBytes);
    const uint8_t* primary = applyA ? masks.a : masks.b;
    const uint8_t* secondary = applyA && applyB ? masks.b : nullptr;
    const int64_t used = std::min<int64_t>(count, masks.lines);
    constexpr int64_t kTileCacheBytes = int64_t{8} << 20;
    // The tiles are allocated before the guard: a fault in the host's
    // buffers leaves the walk without running destructors.
    std::vector<uint8_t> tiles;
    if (!masker.Direct() && used * masker.TileBytes() <= kTileCacheBytes)
        tiles.resize(static_cast<size_t>(used * masker.TileBytes()));
    auto sweep = [&]() noexcept {
        if (!tiles.empty()) {
            for (int64_t r = 0; r < used; ++r)
                masker.LayOutPair(primary + r * masks.lineBytes, secondary ? secondary + r * masks.lineBytes : nullptr,
                                  tiles.data() + r * masker.TileBytes());
            for (int64_t c = 0; c < count; ++c)
                masker.ApplyTile(RingLine(whole, first + c), tiles.data() + (c % masks.lines) * masker.TileBytes());
            return;
        }
        for (int64_t c = 0; c < count; ++c) {
            const int64_t at = (c % masks.lines) * masks.lineBytes;
            masker.Apply(RingLine(whole, first + c), primary + at, secondary ? secondary + at : nullptr);
        }
    };
    return platform::Guarded(sweep) ? 1 : 0;
}

int ApplyFogMaskLines(const uint8_t* fog, int blocks, uint8_t* data, int lines, int lineBytes) {
    if (fog == nullptr || data == nullptr || blocks < 0 || lines < 0 || lineBytes < 0) return 0;
    const int64_t total = CheckedProduct(blocks, lines);
    if (total < 0 || CheckedProduct(total, lineBytes) < 0) return 0;
    PeriodicAnd masker(kFogLineBytes, 0, lineBytes);
    auto sweep = [&]() noexcept {
        for (int64_t t = 0; t < total; ++t)
            masker.Apply(data + t * lineBytes, fog + (t % lines) * kFogLineBytes, nullptr);
    };
    return platform::Guarded(sweep) ? 1 : 0;
}

}  // namespace quorvel
