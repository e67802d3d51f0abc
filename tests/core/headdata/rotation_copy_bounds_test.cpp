// Random descriptors over buffers of exactly the size they describe: every
// call is either served inside the buffers or refused without a write.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "frame/core_layer.h"
#include "headdata/head_copy.h"
#include "headdata/rotation.h"
#include "support/simd_levels.h"

namespace {

using namespace quorvel;

// Bytes of guard on each side of every Guarded buffer.
constexpr size_t kGuard = 64;
constexpr uint8_t kCanary = 0xA5;

// A buffer of `bytes` bytes with guard bytes on both sides.
struct Guarded {
    std::vector<uint8_t> storage;
    // The guards hold the canary and the body starts as zeros, so both an overrun and an in-bounds
    // write can be detected.
    explicit Guarded(size_t bytes) : storage(bytes + 2 * kGuard, kCanary) {
        std::fill(storage.begin() + kGuard, storage.end() - kGuard, 0);
    }
    uint8_t* data() { return storage.data() + kGuard; }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (storage[i] != kCanary || storage[storage.size() - 1 - i] != kCanary) return false;
        return true;
    }
    // Used only on buffers whose body is still zero, so any nonzero byte means a refused call
    // wrote something.
    bool Untouched() const {
        for (size_t i = kGuard; i + kGuard < storage.size(); ++i)
            if (storage[i] != 0) return false;
        return GuardsIntact();
    }
};

// Both bounds are inclusive.
int Pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// `bytes` bytes that end right before an inaccessible page.
class PageEndBuffer {
public:
    explicit PageEndBuffer(size_t bytes) : m_page(size_t(sysconf(_SC_PAGESIZE))) {
        // The byte count plus one page, rounded up to whole pages. For example, 512 bytes on
        // 4096-byte pages map 8192 bytes: one page of data and one guard page.
        m_mapped = (bytes + 2 * m_page - 1) / m_page * m_page;
        void* p = mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        m_base = static_cast<uint8_t*>(p);
        // The last page becomes inaccessible, so reading even one byte past the buffer faults.
        mprotect(m_base + m_mapped - m_page, m_page, PROT_NONE);
        // The data ends on the last byte before the guard page.
        m_data = m_base + m_mapped - m_page - bytes;
        std::memset(m_data, 0x5A, bytes);
    }
    // Unmaps the whole mapping, including the protected page.
    ~PageEndBuffer() { munmap(m_base, m_mapped); }
    uint8_t* Data() { return m_data; }

private:
    size_t m_page, m_mapped = 0;
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
};

// A 144-line 0x1000 rotation of up to four channels of 32 rows of 64 pixels
// from the given planes.
struct RotationRig {
    // Four channels of 144 output lines of 8 bytes each.
    std::vector<uint8_t> out = std::vector<uint8_t>(4 * 144 * 8);
    // All channels share these zeroed offset, group and state arrays, which is why a rig allows at
    // most four channels.
    int16_t offsets[4] = {};
    uint16_t groups[4] = {};
    int32_t phase[4] = {}, position[4] = {};
    HeadRotateParam d{};

    RotationRig(uint8_t** sources, int channels) {
        d.headkind = 0x1000, d.direction = 1, d.feedmode = 1;
        d.channelcount = channels, d.channelfactor = channels, d.groupcols = 1, d.grouprows = 1;
        d.srcwidth = 64, d.srcrows = 32, d.imagelines = 64, d.outlinebytes = 8, d.groupsize = 1;
        d.stepfactor = 1;
        d.sources = sources, d.destination = out.data();
        d.offsetsfwd = offsets, d.offsetsback = offsets, d.grouplines = groups, d.groupnumbers = groups;
        d.phasestate = phase, d.posstate = position;
    }
};

// Each plane ends at an inaccessible page: the wide kernels read whole
// vectors and must not reach past a plane's last row.
TEST(RotationBounds, ReadsNoFurtherThanTheSourcePlanes) {
    // 64 pixels at 2 bits give ((128 + 31) / 8) & ~3 = 16 bytes per row, so 32 * 16 bytes is
    // exactly 32 rows.
    PageEndBuffer planes[4]{PageEndBuffer(32 * 16), PageEndBuffer(32 * 16), PageEndBuffer(32 * 16),
                            PageEndBuffer(32 * 16)};
    uint8_t* sources[] = {planes[0].Data(), planes[1].Data(), planes[2].Data(), planes[3].Data()};
    RotationRig rig(sources, 4);
    // Every SIMD level must finish the rotation without touching any guard page.
    testsupport::ForEachMachineLevel([&](platform::SimdLevel level) { EXPECT_EQ(RotateHeads(rig.d, level), 1); });
}

// Planes shorter than their descriptors say, through the slots: the call
// faults inside a kernel that holds working storage (the wide plane split's
// strip, the bit interleave's working area) and ends with 0. The storage
// belongs to the slot, so the fault loses none of it (the sanitizer build's
// leak check sees it otherwise).
TEST(RotationBounds, SlotsFaultingInsideAKernelWithWorkingStorageEndWithZero) {
    CQuorvelCoreLayer layer;
    // Row 16 of the 32 described rows lies in the inaccessible page, so the kernel reaches it
    // partway through.
    PageEndBuffer shortPlane(16 * 16);  // 16 of the 32 rows described
    uint8_t* sources[] = {shortPlane.Data()};
    RotationRig rig(sources, 1);
    EXPECT_EQ(layer.RotateHeadData(&rig.d, 0, 0), 0);

    // The descriptor below describes 2 * 4 * 24 = 192 source bytes, but only 96 are mapped.
    PageEndBuffer shortSource(2 * 2 * 24);  // 2 of the 4 lines of each plane described
    std::vector<uint8_t> stream(4096);
    HeadCopyParam c{};
    c.headkind = 0x4000, c.planebytes = 24, c.endline = 3, c.planelines = 4, c.channels = 2;
    c.chanfactor = 2, c.groupfactor = 1, c.headfactor = 1, c.arrangement = 1, c.dumpbits = 1;
    c.source = shortSource.Data(), c.output = stream.data(), c.outputbytes = uint32_t(stream.size());
    EXPECT_EQ(layer.CopyHeadData(&c), 0);
    std::vector<uint8_t> whole(2 * 4 * 24);
    c.source = whole.data();
    EXPECT_EQ(layer.CopyHeadData(&c), 1);  // the same descriptor over the whole source
}

TEST(RotationBounds, RandomDescriptorsStayInsideOrAreRefused) {
    std::mt19937 rng(2024);
    int served = 0, refused = 0;
    for (int run = 0; run < 4000; ++run) {
        HeadRotateParam d{};
        // One of four head kinds per run, each picked with equal chance.
        const int heads[] = {0x1000, 0x3000, 0x4000, 0x2000};
        d.headkind = heads[Pick(rng, 0, 3)];
        d.unit288 = Pick(rng, 0, 1);
        d.direction = Pick(rng, 0, 1);
        d.reverse = static_cast<uint8_t>(Pick(rng, 0, 1));
        d.stepmode = Pick(rng, 0, 1);
        d.stepfactor = static_cast<uint8_t>(Pick(rng, 0, 4));
        // The range includes -1, so negative phases are also tried.
        d.stepphase = Pick(rng, -1, 4);
        d.halfmode = Pick(rng, 0, 1);
        // feedmode is 5 in about a quarter of the runs and 0 otherwise.
        d.feedmode = Pick(rng, 0, 1) * 5 * Pick(rng, 0, 1);
        d.srcwidth = Pick(rng, 0, 20);
        d.srcrows = Pick(rng, 0, 20);
        d.imagelines = Pick(rng, 0, 80);
        d.outlinebytes = Pick(rng, 0, 8);
        d.lineoffset = Pick(rng, -10, 20);
        d.extraoffset = Pick(rng, -5, 5);
        d.bitoffset = Pick(rng, 0, 20);
        d.groupsize = Pick(rng, 0, 4);
        d.firstgroup = static_cast<uint16_t>(Pick(rng, 0, 9));
        d.channelcount = Pick(rng, 0, 4);
        d.channelfactor = Pick(rng, 0, 4);
        d.groupcols = static_cast<uint16_t>(Pick(rng, 1, 2));
        d.grouprows = 1;

        const int n = d.channelcount;
        // Source rows take 2 bits per pixel, rounded down to a multiple of 4 bytes after adding 31
        // bits. For example, width 20 gives (40 + 31) / 8 = 8 bytes, and width 0 gives 0.
        const int64_t rowBytes = ((2 * int64_t{d.srcwidth} + 31) / 8) & ~int64_t{3};
        std::vector<int16_t> fwd(n), back(n);
        std::vector<uint16_t> lines(n), groups(n);
        std::vector<int32_t> phase(n), pos(n);
        for (int j = 0; j < n; ++j) {
            fwd[j] = static_cast<int16_t>(Pick(rng, -10, 40));
            back[j] = static_cast<int16_t>(Pick(rng, -10, 40));
            lines[j] = static_cast<uint16_t>(Pick(rng, 0, 5));
            groups[j] = static_cast<uint16_t>(Pick(rng, 0, 9));
        }
        // Each plane as large as both readings of it need: srcrows rows, or
        // grouplines + srcwidth lines of the line copy.
        const int64_t planeBytes = std::max<int64_t>(d.srcrows * rowBytes, (5 + int64_t{d.srcwidth}) * d.outlinebytes);
        std::vector<Guarded> planes;
        std::vector<uint8_t*> sources;
        for (int j = 0; j < n; ++j) {
            planes.emplace_back(static_cast<size_t>(planeBytes));
            for (int64_t b = 0; b < planeBytes; ++b) planes.back().data()[b] = static_cast<uint8_t>(rng());
        }
        for (auto& p : planes) sources.push_back(p.data());
        const int64_t unit = d.unit288 == 1 ? 288 : 144;
        // The output area is lineoffset + imagelines rounded up to a whole unit, and never below
        // 0. For example, offset 20 and 80 lines with unit 144 give 144 lines, while offset -10
        // and 5 lines give 0.
        const int64_t areaLines = std::max<int64_t>(0, (d.lineoffset + d.imagelines + unit - 1) / unit * unit);
        // The destination is exactly that area for every channel, so any write beyond it hits a
        // guard.
        Guarded dest(static_cast<size_t>(areaLines * d.outlinebytes * n));
        d.sources = sources.data();
        d.destination = dest.data();
        d.offsetsfwd = fwd.data();
        d.offsetsback = back.data();
        d.grouplines = lines.data();
        d.groupnumbers = groups.data();
        d.phasestate = phase.data();
        d.posstate = pos.data();

        // The guards are checked whatever the result; a refusal must also leave the zero body
        // alone.
        const int result = RotateHeads(d);
        ASSERT_TRUE(dest.GuardsIntact()) << "run " << run;
        if (result == 0) {
            ASSERT_TRUE(dest.Untouched()) << "run " << run;
            ++refused;
        } else {
            ++served;
        }
    }
    // Both bounds make sure the random draws exercise the served path and the refused path.
    EXPECT_GT(served, 500);
    EXPECT_GT(refused, 100);
}

TEST(CopyBounds, RandomDescriptorsStayInsideOrAreRefused) {
    std::mt19937 rng(99);
    int served = 0, refused = 0;
    for (int run = 0; run < 4000; ++run) {
        HeadCopyParam d{};
        const int heads[] = {0x1000, 0x3000, 0x4000, 0x2000};
        d.headkind = heads[Pick(rng, 0, 3)];
        d.linemode = Pick(rng, 0, 1);
        d.paired = static_cast<uint8_t>(Pick(rng, 0, 1));
        // In a quarter of the runs channels is any count from 0 to 34, otherwise an even count
        // from 0 to 32.
        d.channels = Pick(rng, 0, 3) == 0 ? Pick(rng, 0, 34) : 2 * Pick(rng, 0, 16);
        d.planebytes = Pick(rng, 0, 3) == 0 ? Pick(rng, 0, 30) : 24;
        d.firstline = Pick(rng, 0, 5);
        d.endline = Pick(rng, 0, 16);
        d.planelines = Pick(rng, 0, 16);
        d.groupcount = Pick(rng, 0, 3);
        d.chanfactor = Pick(rng, 0, 16);
        d.groupfactor = static_cast<uint16_t>(Pick(rng, 0, 2));
        d.headfactor = static_cast<uint16_t>(Pick(rng, 0, 2));
        d.pairstart = static_cast<uint16_t>(Pick(rng, 0, 20));
        const uint8_t arrangements[] = {1, 3, 5, 7, 8, 9};
        d.arrangement = arrangements[Pick(rng, 0, 5)];
        d.keeporder = static_cast<uint32_t>(Pick(rng, 0, 1));
        d.feedcheck = static_cast<uint32_t>(Pick(rng, 5, 6));
        d.dumpbits = 1;
        // Each plane line is at least 48 bytes, otherwise planebytes rounded up to a multiple of
        // 4.
        const int64_t lineBytes = std::max<int64_t>(48, (d.planebytes + 3) & ~3);
        const int64_t channels = std::max(0, d.channels);
        Guarded source(static_cast<size_t>(channels * d.planelines * lineBytes));
        // Only the body gets random bytes; the guards keep the canary.
        for (size_t b = kGuard; b + kGuard < source.storage.size(); ++b)
            source.storage[b] = static_cast<uint8_t>(rng());
        // Most runs give 40000 output bytes, and a quarter give up to 9000, so short outputs are
        // tried too.
        d.outputbytes = static_cast<uint32_t>(Pick(rng, 0, 3) == 0 ? Pick(rng, 0, 9000) : 40000);
        Guarded output(d.outputbytes);
        // The output body is set to 0x11 so a refused call can be shown to have written nothing.
        std::fill(output.data(), output.data() + d.outputbytes, uint8_t{0x11});
        d.source = source.data();
        d.output = output.data();

        const int result = CopyHeads(d);
        ASSERT_TRUE(output.GuardsIntact()) << "run " << run;
        if (result == 0) {
            for (uint32_t b = 0; b < d.outputbytes; ++b) ASSERT_EQ(output.data()[b], 0x11) << run;
            ++refused;
        } else {
            ++served;
        }
    }
    EXPECT_GT(served, 500);
    EXPECT_GT(refused, 100);
}

}  // namespace
