// The pass-data operations with random geometry over buffers exactly as large
// as their documented contracts say, each ending against a guard page: an
// operation must refuse the request or stay inside.
#include <cstdlib>

#include "fuzz_input.h"
#include "guarded_buffer.h"
#include "headdata/expand.h"
#include "headdata/feather.h"
#include "headdata/line_geometry.h"
#include "headdata/pass_mask.h"

namespace {

using namespace quorvel;

void Expand(FuzzInput& in) {
    const uint8_t level = in.Take<uint8_t>();
    const int blocks = in.Range(-1, 3), lines = in.Range(-1, 8), width = in.Range(-8, 700);
    const size_t rows = size_t(blocks > 0 ? blocks : 0) * size_t(lines > 0 ? lines : 0);
    const int w = width > 0 ? width : 0;
    GuardedBuffer src(rows * size_t(PackedLineBytes(w, 1)), 0xA5);
    GuardedBuffer dst(rows * size_t(PackedLineBytes(w, 2)));
    ExpandTo2Bit(level, blocks, src.Data(), dst.Data(), lines, width);
}

// Seeds the C random generator from the input, so the same input repeats the same run. The ratio
// spans -0.10 to 1.10, reaching past both ends of 0 to 1.
void Feather(FuzzInput& in) {
    srand(in.Take<uint32_t>());
    const int lines = in.Range(-1, 4), lineBytes = in.Range(1790, 1900);
    const double ratio = double(in.Range(-10, 110)) / 100.0;
    const size_t bytes = size_t(lines > 0 ? lines : 0) * size_t(lineBytes);
    GuardedBuffer mask(bytes), inverse(bytes);
    BuildFeatherMaskPair(mask.Data(), inverse.Data(), lines, lineBytes, ratio);
}

// Every field can fall below its usable range (top and bottom -2, height -2, passcount -1), so the
// operations meet negative rows.
BandRows RandomRows(FuzzInput& in) {
    BandRows rows;
    rows.bits = in.Range(0, 3);
    rows.top = in.Range(-2, 20);
    rows.bottom = in.Range(-2, 20);
    rows.height = in.Range(-2, 96);
    rows.passcount = in.Range(-1, 8);
    return rows;
}

void Strips(FuzzInput& in) {
    // Braced initialisation reads its values from the input left to right, so each input always
    // maps to the same geometry.
    TemplateGeometry geometry{in.Range(0, 256), in.Range(0, 48), in.Range(0, 64)};
    const BandRows rows = RandomRows(in);
    StripRequest request{in.Range(-1, 30), in.Range(-1, 9), bool(in.Take<uint8_t>() & 1), bool(in.Take<uint8_t>() & 1),
                         bool(in.Take<uint8_t>() & 1)};
    // The host's copies: double height for the second half, and at times the
    // 16 padding lines of wave copies.
    geometry.copyLines = geometry.lines * (request.secondHalf ? 2 : 1) + (in.Take<uint8_t>() & 1 ? 16 : 0);
    const int ringLines = in.Range(0, 128), lineBytes = in.Range(0, 96);
    GuardedBuffer band(size_t(ringLines) * size_t(lineBytes), 0xFF);
    // The masks are sized from copyLines, not lines. For example, 10 lines for the second half
    // with padding give 36 lines of lineBytes each.
    const size_t maskBytes = size_t(geometry.copyLines) * size_t(geometry.lineBytes);
    GuardedBuffer a(maskBytes, 0x0F), b(maskBytes, 0xF0);
    // The band ring points into the 0xFF band, whose size is exactly ringLines times lineBytes.
    BandRing ring{band.Data(), ringLines, lineBytes, in.Range(-1, 3), in.Range(-5, 200)};
    ApplyStripMasks(a.Data(), b.Data(), geometry, rows, ring, request);
}

void Cyclic(FuzzInput& in) {
    const int width = in.Range(0, 256), lines = in.Range(-1, 48), maskLineBytes = in.Range(0, 64);
    // A negative line count sizes both masks at zero bytes, while the raw count still reaches the
    // call.
    const size_t maskBytes = size_t(lines > 0 ? lines : 0) * size_t(maskLineBytes);
    GuardedBuffer a(maskBytes, 0x3C), b(maskBytes, 0xC3);
    const BandRows rows = RandomRows(in);
    const int ringLines = in.Range(0, 128), lineBytes = in.Range(0, 96);
    GuardedBuffer band(size_t(ringLines) * size_t(lineBytes), 0xFF);
    // Unlike in Strips, the last ring field is always 0 here.
    BandRing ring{band.Data(), ringLines, lineBytes, in.Range(-1, 3), 0};
    CyclicMasks masks{a.Data(), b.Data(), width, lines, maskLineBytes};
    ApplyCyclicMasks(masks, rows, ring, in.Range(-5, 100), in.Take<uint8_t>() & 1, in.Take<uint8_t>() & 2);
}

void Fog(FuzzInput& in) {
    const int blocks = in.Range(-1, 3), lines = in.Range(-1, 6), lineBytes = in.Range(-1, 4000);
    const size_t fogLines = size_t(lines > 0 ? lines : 0);
    // Each fog line holds kFogLineBytes bytes, whatever lineBytes the data uses.
    GuardedBuffer fog(fogLines * kFogLineBytes, 0x55);
    GuardedBuffer data(size_t(blocks > 0 ? blocks : 0) * fogLines * size_t(lineBytes > 0 ? lineBytes : 0));
    ApplyFogMaskLines(fog.Data(), blocks, data.Data(), lines, lineBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    // An empty input yields 0 here and in every later field, which sends it to Expand with zero
    // sizes.
    switch (in.Take<uint8_t>() % 5) {
    case 0: Expand(in); break;
    case 1: Feather(in); break;
    case 2: Strips(in); break;
    case 3: Cyclic(in); break;
    case 4: Fog(in); break;
    }
    return 0;
}
