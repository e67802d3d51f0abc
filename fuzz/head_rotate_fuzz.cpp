// The rotation with a random descriptor. Every buffer is exactly as large as
// the descriptor's contract says and ends against a guard page; the tables
// the descriptor does not size hold `channelcount` entries on the checked
// heap. The rotation must refuse (0, with the output untouched) or stay
// inside.
//
// Size fields take the edges of their types now and then; an input whose
// planes or output would be larger than can be made is passed over (the
// unit tests refuse such descriptors).
//
// The last bytes of the input pick the kernel level (the best this
// processor has when they run out); a rotation by a vector level is done
// again at the plain level, which must give the same lines and state.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "guarded_buffer.h"
#include "headdata/rotation.h"
#include "no_debug_bitmaps.h"
#include "quorvel/head_geometry.h"

namespace {

constexpr uint8_t kOutputFill = 0x5A;
constexpr __int128 kMaxBufferBytes = int64_t{64} << 20;
constexpr int32_t kHeads[] = {0x1000, 0x3000, 0x4000, 0x2000};

int64_t CeilToUnit(int64_t v, int64_t unit) {
    const int64_t q = v >= 0 ? (v + unit - 1) / unit : -((-v) / unit);
    return q * unit;
}

// Channels the rotation visits: stop at 12 in two 0x3000 modes, otherwise
// at the channel limit factor x columns x rows with its 0x3000 adjustments.
int64_t RotatedChannels(const HeadRotateParam& d) {
    int64_t limit = int64_t{d.channelfactor} * d.groupcols * d.grouprows;
    if (d.headkind == 0x3000) {
        if (d.channelcount == 16 && limit >= 12) limit = 12;
        else if (d.channelcount == 24 && limit < 12 && d.limitbase == 0) limit = 6;
        else if (d.channelcount == 24 && limit >= 12 && limit <= 16) limit = 12;
    }
    const bool twelve = d.headkind == 0x3000 && (((d.feedmode == 5 || d.feedmode == 6) && d.groupflag != 0) ||
                                                 (d.halfmode != 0 && d.feedmode == 0));
    return std::max<int64_t>(0, std::min<int64_t>(d.channelcount, twelve ? 12 : limit));
}

bool LineCopies(const HeadRotateParam& d) {
    const bool family13 = d.headkind == 0x1000 || d.headkind == 0x3000;
    return family13 && d.unit288 != 1 && d.halfmode != 0 && d.feedmode == 0;
}

platform::SimdLevel PickLevel(FuzzInput& in) {
    using platform::SimdLevel;
    constexpr SimdLevel kOthers[] = {SimdLevel::Plain, SimdLevel::Avx2, SimdLevel::Avx2Gfni};
    const int pick = in.Range(0, 3);
    return pick == 0 ? platform::ProcessorLevel() : kOthers[pick - 1];
}

HeadRotateParam RandomFields(FuzzInput& in) {
    HeadRotateParam d{};
    d.headkind = kHeads[in.Range(0, 3)];
    d.unit288 = in.Range(0, 2);
    d.direction = in.Range(0, 1);
    d.reverse = uint8_t(in.Range(0, 1));
    d.halfmode = in.Range(0, 1);
    d.feedmode = in.Range(0, 6);
    d.groupflag = in.Range(0, 1);
    d.limitbase = in.Range(0, 1);
    d.channelcount = in.Range(-1, 33);
    d.channelfactor = in.Field<int32_t>(-1, 32);
    d.groupcols = in.Field<uint16_t>(0, 4);
    d.grouprows = in.Field<uint16_t>(0, 4);
    d.srcwidth = in.Field<int32_t>(-1, 300);
    d.srcrows = in.Field<int32_t>(-1, 96);
    d.imagelines = in.Field<int32_t>(-1, 700);
    d.outlinebytes = in.Field<int32_t>(-1, 48);
    d.lineoffset = in.Field<int32_t>(-300, 300);
    d.extraoffset = in.Field<int32_t>(-300, 300);
    d.bitoffset = in.Field<int32_t>(-1, 400);
    d.groupsize = in.Field<int32_t>(-1, 8);
    d.firstgroup = in.Field<uint16_t>(0, 10);
    d.stepmode = in.Range(0, 1);
    d.stepphase = in.Field<int32_t>(-2, 9);
    d.stepfactor = uint8_t(in.Range(0, 9));
    d.halvestep = in.Range(0, 1);
    d.halveblock = in.Range(0, 1);
    d.halvecompare = in.Range(0, 9);
    d.halveref = float(in.Range(-4, 12)) / 2.0f;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    HeadRotateParam d = RandomFields(in);
    const size_t entries = size_t(std::max(d.channelcount, 0));
    std::vector<int16_t> fwd(entries), back(entries);
    std::vector<uint16_t> groupLines(entries), groupNumbers(entries);
    std::vector<int32_t> phase(entries), position(entries);
    for (size_t j = 0; j < entries; ++j) {
        fwd[j] = int16_t(in.Range(-300, 300));
        back[j] = int16_t(in.Range(-300, 300));
        groupLines[j] = uint16_t(in.Range(0, 40));
        groupNumbers[j] = uint16_t(in.Range(0, 10));
    }

    // Planes: srcrows rows of the 32-bit aligned row size; a line copy reads
    // grouplines + srcwidth lines of outlinebytes instead.
    const bool twoBit = d.headkind == 0x1000 || d.headkind == 0x3000 || d.headkind == 0x4000;
    const int64_t width = std::max(d.srcwidth, 0);
    const int64_t rowBytes = quorvel::PackedLineBytes(width, twoBit ? 2 : 1);
    __int128 describedPlane = __int128{std::max(d.srcrows, 0)} * rowBytes;
    if (LineCopies(d) && entries > 0) {
        const int64_t lines = *std::max_element(groupLines.begin(), groupLines.end()) + width;
        describedPlane = std::max(describedPlane, __int128{lines} * std::max(d.outlinebytes, 0));
    }
    const int64_t unit = d.unit288 == 1 ? 288 : 144;
    const int64_t areaLines = std::max<int64_t>(0, CeilToUnit(int64_t{d.lineoffset} + d.imagelines, unit));
    const __int128 describedOutput = __int128{RotatedChannels(d)} * areaLines * std::max(d.outlinebytes, 0);
    if (describedPlane > kMaxBufferBytes || describedOutput > kMaxBufferBytes) return 0;
    const size_t planeBytes = size_t(describedPlane);
    const size_t outputBytes = size_t(describedOutput);
    const uint32_t missingPlanes = in.Range(0, 7) == 0 ? in.Take<uint32_t>() : 0;
    std::vector<std::unique_ptr<GuardedBuffer>> planes;
    std::vector<uint8_t*> sources(entries);
    for (size_t j = 0; j < entries; ++j) {
        if (missingPlanes >> (j % 32) & 1) continue;
        planes.push_back(std::make_unique<GuardedBuffer>(planeBytes, uint8_t(0x93 + j)));
        sources[j] = planes.back()->Data();
    }

    GuardedBuffer output(outputBytes, kOutputFill);

    // Now and then a table the host forgot.
    const uint8_t nulls = in.Range(0, 7) == 0 ? in.Take<uint8_t>() : 0;
    d.sources = nulls & 1 ? nullptr : sources.data();
    d.destination = nulls & 2 ? nullptr : output.Data();
    d.offsetsfwd = nulls & 4 ? nullptr : fwd.data();
    d.offsetsback = nulls & 8 ? nullptr : back.data();
    d.grouplines = nulls & 16 ? nullptr : groupLines.data();
    d.groupnumbers = nulls & 32 ? nullptr : groupNumbers.data();
    d.phasestate = nulls & 64 ? nullptr : phase.data();
    d.posstate = nulls & 128 ? nullptr : position.data();

    const std::vector<int32_t> phaseBefore = phase, positionBefore = position;
    // Thinned byte columns write their rows back: the second rotation starts
    // from the planes as they were.
    std::vector<std::vector<uint8_t>> planesBefore;
    for (const auto& p : planes) planesBefore.emplace_back(p->Data(), p->Data() + p->Size());
    const platform::SimdLevel level = PickLevel(in);
    if (quorvel::RotateHeads(d, level) == 0) {
        if (!output.Holds(kOutputFill)) abort();
        return 0;
    }
    if (level == platform::SimdLevel::Plain || d.destination == nullptr) return 0;

    const std::vector<int32_t> phaseAfter = phase, positionAfter = position;
    phase = phaseBefore;
    position = positionBefore;
    for (size_t k = 0; k < planes.size(); ++k)
        if (!planesBefore[k].empty()) std::memcpy(planes[k]->Data(), planesBefore[k].data(), planesBefore[k].size());
    GuardedBuffer words(output.Size(), kOutputFill);
    d.destination = words.Data();
    if (quorvel::RotateHeads(d, platform::SimdLevel::Plain) == 0) abort();
    if (std::memcmp(words.Data(), output.Data(), output.Size()) != 0) abort();
    if (phase != phaseAfter || position != positionAfter) abort();
    return 0;
}
