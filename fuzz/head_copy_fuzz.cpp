// The copy with a random descriptor. The source holds `channels` planes of
// `planelines` lines of the member's line size and the output `outputbytes`
// bytes, each ending against a guard page. The copy must refuse (0, with the
// output untouched) or stay inside. Size fields take the edges of their
// types now and then; where the source they describe is larger than can be
// made, `planelines` is lowered until it can be, the other fields keeping
// their edges.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "guarded_buffer.h"
#include "headdata/head_copy.h"
#include "no_debug_bitmaps.h"

namespace {

constexpr uint8_t kOutputFill = 0xC6;
constexpr int64_t kMaxSourceBytes = int64_t{64} << 20;
constexpr int32_t kHeads[] = {0x1000, 0x3000, 0x4000, 0x2000};
constexpr uint8_t kArrangements[] = {0, 1, 3, 5, 7, 8, 9, 2};

// Bytes of one plane line: 48 in the line blocks of 0x1000 and 0x3000, the
// plane bytes for other heads, otherwise the plane bytes rounded up to 4.
int64_t LineBytes(const HeadCopyParam& d) {
    const bool family13 = d.headkind == 0x1000 || d.headkind == 0x3000;
    if (family13 && d.linemode == 1) return 48;
    if (!family13 && d.headkind != 0x4000) return d.planebytes;
    return (int64_t{d.planebytes} + 3) & ~int64_t{3};
}

// Source bytes that tell their positions apart, made once for the largest
// source the fields allow rather than byte by byte for every input.
const uint8_t* SourcePattern(size_t bytes) {
    static std::vector<uint8_t> pattern;
    for (size_t i = pattern.size(); i < bytes; ++i) pattern.push_back(uint8_t(i * 37 + 11));
    return pattern.data();
}

HeadCopyParam RandomFields(FuzzInput& in) {
    HeadCopyParam d{};
    d.headkind = kHeads[in.Range(0, 3)];
    d.linemode = in.Range(0, 2);
    d.paired = uint8_t(in.Range(0, 2));
    d.channels = in.Range(-1, 33);
    d.planebytes = in.Field<int32_t>(-1, 600);
    d.firstline = in.Field<int32_t>(-1, 40);
    d.endline = in.Field<int32_t>(-1, 80);
    d.planelines = in.Field<int32_t>(-1, 80);
    d.groupcount = in.Field<int32_t>(-1, 9);
    d.chanfactor = in.Field<int32_t>(-1, 33);
    d.groupfactor = in.Field<uint16_t>(0, 3);
    d.headfactor = in.Field<uint16_t>(0, 3);
    d.pairstart = in.Field<uint16_t>(0, 33);
    d.arrangement = kArrangements[in.Range(0, 7)];
    d.keeporder = uint32_t(in.Range(0, 1));
    d.feedcheck = uint32_t(in.Range(5, 6));
    d.dumpbits = uint16_t(in.Range(1, 2));
    d.passnumber = in.Take<uint8_t>();
    d.outputbytes = uint32_t(in.Range(0, 1 << 17));
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    HeadCopyParam d = RandomFields(in);
    const int64_t planeLine = std::max<int64_t>(int64_t{std::max(d.channels, 0)} * LineBytes(d), 1);
    if (__int128{std::max(d.planelines, 0)} * planeLine > kMaxSourceBytes)
        d.planelines = int32_t(kMaxSourceBytes / planeLine);
    const size_t sourceBytes =
        size_t(int64_t{std::max(d.channels, 0)} * std::max(d.planelines, 0) * std::max<int64_t>(LineBytes(d), 0));
    GuardedBuffer source{sourceBytes};
    if (sourceBytes > 0) std::memcpy(source.Data(), SourcePattern(sourceBytes), sourceBytes);
    GuardedBuffer output(d.outputbytes, kOutputFill);
    const uint8_t nulls = in.Range(0, 15) == 0 ? in.Take<uint8_t>() : 0;
    d.source = nulls & 1 ? nullptr : source.Data();
    d.output = nulls & 2 ? nullptr : output.Data();

    if (quorvel::CopyHeads(d) == 0 && !output.Holds(kOutputFill)) abort();
    return 0;
}
