// Slots of the operations on pass data: expansion, feathering, pass masks and
// line composition. The strip masks take their geometry from the template
// set; everything else comes from the record and the arguments.
//
// Every operation here reads or writes the host's buffers, whose sizes it
// has to trust; each call runs under one fault guard (the mask operations
// hold theirs inside, around the walk), so that a buffer shorter than the
// host says ends the call with 0 instead of the print server.
#include "frame/core_layer.h"
#include "headdata/composition.h"
#include "headdata/expand.h"
#include "headdata/feather.h"
#include "headdata/pass_mask.h"
#include "platform/fault_guard.h"

namespace quorvel {
namespace {

// Packs the band arguments into one ring value. The thread mask slots pass the host's lineOffset;
// the pass mask slots pass 0 and give their start as startOffset instead.
BandRing Ring(uint8_t* band, int bandLines, int lineBytes, int lineStep, int lineOffset) {
    return {.band = band, .lines = bandLines, .lineBytes = lineBytes, .step = lineStep, .offset = lineOffset};
}

// Each int flag becomes a bool by testing against zero, so any nonzero value turns strip A, strip
// B or the second half on.
StripRequest Strips(int half, int phase, int applyA, int applyB, int secondHalf) {
    return {.half = half, .phase = phase, .applyA = applyA != 0, .applyB = applyB != 0, .secondHalf = secondHalf != 0};
}

// The strip masks follow the template (or fog pair) loaded last; the host's
// mask copies hold the lines the template set hands out for it.
TemplateGeometry GeometryOf(CQuorvelCoreLayer& layer) {
    // Read afresh on each call, so loading another template between two mask calls changes the
    // geometry the second call uses. Before any template is loaded these are whatever the template
    // set reports for its empty state.
    return {.width = layer.GetTemplateWidth(),
            .lines = layer.GetTemplateLines(),
            .lineBytes = layer.GetTemplateLineBytes(),
            .copyLines = layer.Templates().GetMaskCopyLines()};
}

}  // namespace

int CQuorvelCoreLayer::ApplyThreadMask(const uint8_t* maskA, const uint8_t* maskB, uint8_t* band, int bandLines,
                                       int lineBytes, int lineStep, int, int lineOffset, int half, int applyA,
                                       int applyB) {
    // BandRowsOf reads the record copy, so if SetCoreDataParam never succeeded the band rows come
    // from a zeroed record.
    return ApplyStripMasks(maskA, maskB, GeometryOf(*this), BandRowsOf(m_param),
                           Ring(band, bandLines, lineBytes, lineStep, lineOffset), Strips(half, 0, applyA, applyB, 0));
}
// Same as ApplyThreadMask except that the host's secondHalf flag is passed through.
int CQuorvelCoreLayer::ApplyThreadMaskOffset(const uint8_t* maskA, const uint8_t* maskB, uint8_t* band, int bandLines,
                                             int lineBytes, int lineStep, int, int lineOffset, int half, int applyA,
                                             int applyB, int secondHalf) {
    return ApplyStripMasks(maskA, maskB, GeometryOf(*this), BandRowsOf(m_param),
                           Ring(band, bandLines, lineBytes, lineStep, lineOffset),
                           Strips(half, 0, applyA, applyB, secondHalf));
}
// Same as ApplyThreadMask except that the host's phase replaces 0.
int CQuorvelCoreLayer::ApplyThreadMaskShifted(const uint8_t* maskA, const uint8_t* maskB, int phase, uint8_t* band,
                                              int bandLines, int lineBytes, int lineStep, int, int lineOffset, int half,
                                              int applyA, int applyB) {
    return ApplyStripMasks(maskA, maskB, GeometryOf(*this), BandRowsOf(m_param),
                           Ring(band, bandLines, lineBytes, lineStep, lineOffset),
                           Strips(half, phase, applyA, applyB, 0));
}
int CQuorvelCoreLayer::ApplyThreadMaskShifted2(const uint8_t* maskA, const uint8_t* maskB, int phase, uint8_t* band,
                                               int bandLines, int lineBytes, int lineStep, int ignored, int lineOffset,
                                               int half, int applyA, int applyB) {
    // Every argument, the unused one included, goes straight to ApplyThreadMaskShifted.
    return ApplyThreadMaskShifted(maskA, maskB, phase, band, bandLines, lineBytes, lineStep, ignored, lineOffset, half,
                                  applyA, applyB);
}
int CQuorvelCoreLayer::ApplyFogMask(const uint8_t* fog, int blocks, int, uint8_t* data, int lines, int lineBytes, int,
                                    int) {
    // The mask walk gets neither m_param nor the template geometry; three host arguments are
    // dropped.
    return ApplyFogMaskLines(fog, blocks, data, lines, lineBytes);
}
int CQuorvelCoreLayer::ApplyPassMaskRows(const uint8_t* maskA, const uint8_t* maskB, int maskWidth, int, int maskLines,
                                         int maskLineBytes, uint8_t* band, int bandLines, int lineBytes, int lineStep,
                                         int, int startOffset, int, int applyA, int applyB) {
    // Unlike the strip masks, the cyclic masks take width, lines and line bytes from the host's
    // arguments, not from the template set.
    const CyclicMasks masks{.a = maskA, .b = maskB, .width = maskWidth, .lines = maskLines, .lineBytes = maskLineBytes};
    return ApplyCyclicMasks(masks, BandRowsOf(m_param), Ring(band, bandLines, lineBytes, lineStep, 0), startOffset,
                            applyA != 0, applyB != 0);
}
int CQuorvelCoreLayer::ApplyPassMaskRows2(const uint8_t* maskA, const uint8_t* maskB, int maskWidth, int ignored1,
                                          int maskLines, int maskLineBytes, uint8_t* band, int bandLines, int lineBytes,
                                          int lineStep, int ignored2, int startOffset, int ignored3, int applyA,
                                          int applyB) {
    // Forwards unchanged, so this slot and ApplyPassMaskRows give the same result.
    return ApplyPassMaskRows(maskA, maskB, maskWidth, ignored1, maskLines, maskLineBytes, band, bandLines, lineBytes,
                             lineStep, ignored2, startOffset, ignored3, applyA, applyB);
}
int CQuorvelCoreLayer::ApplyPassMaskRowsAlt(const uint8_t* maskA, const uint8_t* maskB, int maskLines,
                                            int maskLineBytes, int maskWidth, int ignored1, uint8_t* band,
                                            int bandLines, int lineBytes, int lineStep, int ignored2, int startOffset,
                                            int ignored3, int applyA, int applyB) {
    // Alt receives maskLines, maskLineBytes and maskWidth in that order; they are put back into
    // ApplyPassMaskRows' order here, so a swap in this call would misread the masks.
    return ApplyPassMaskRows(maskA, maskB, maskWidth, ignored1, maskLines, maskLineBytes, band, bandLines, lineBytes,
                             lineStep, ignored2, startOffset, ignored3, applyA, applyB);
}
int CQuorvelCoreLayer::ComposeStripeColumns(const uint8_t* src, int width, int blockLines, uint8_t* dst, int blocks,
                                            int stripeCount, const int16_t* stripeStart, int sides, int stripeWidth,
                                            int margin, int passIndex, int lastPass) {
    // Built on the stack and captured by reference; that holds because GuardedCall runs the lambda
    // before returning.
    const StripeLayout layout{.width = width,
                              .blockLines = blockLines,
                              .blocks = blocks,
                              .stripeCount = stripeCount,
                              .stripeStart = stripeStart,
                              .sides = sides,
                              .stripeWidth = stripeWidth,
                              .margin = margin,
                              .passIndex = passIndex,
                              .lastPass = lastPass};
    // The namespace qualification is needed: inside the class an unqualified ComposeStripeColumns
    // names this member, and the call would recurse instead of reaching the kernel. The same
    // applies to the guarded calls below.
    return platform::GuardedCall([&] { return quorvel::ComposeStripeColumns(m_param, src, dst, layout); });
}
int CQuorvelCoreLayer::ExpandTo2Bit(uint8_t level, int blocks, const uint8_t* src, uint8_t* dst, int lines, int width) {
    // Uses only its arguments; no record field or template geometry is read.
    return platform::GuardedCall([&] { return quorvel::ExpandTo2Bit(level, blocks, src, dst, lines, width); });
}
int CQuorvelCoreLayer::BuildFeatherMaskPair(uint8_t* mask, uint8_t* inverse, int lines, int lineBytes, double ratio) {
    return platform::GuardedCall([&] { return quorvel::BuildFeatherMaskPair(mask, inverse, lines, lineBytes, ratio); });
}
int CQuorvelCoreLayer::ShiftPassLines(uint8_t* planes, int planeLines, int lineBytes, int planeLimit, int planeCount,
                                      int tailPlanes, int firstPlane, int passIndex) {
    return platform::GuardedCall([&] {
        // Unlike expansion and feathering, the line shift reads the record copy, so its result
        // depends on the last accepted SetCoreDataParam.
        return quorvel::ShiftPassLines(m_param, planes, planeLines, lineBytes, planeLimit, planeCount, tailPlanes,
                                       firstPlane, passIndex);
    });
}
int CQuorvelCoreLayer::SplitColorData(const uint8_t* src, uint8_t** parts, uint8_t** out, int lineBytes, int forward,
                                      const uint16_t* partRows, int columns, int colors, int passIndex, int dumpWidth,
                                      int pairMode, int alternate, int, int planeMode) {
    // The thirteenth argument is unnamed in the definition and does not reach the request, so
    // alternateAlso has no effect.
    const SplitRequest request{.lineBytes = lineBytes,
                               .forward = forward,
                               .partRows = partRows,
                               .columns = columns,
                               .colors = colors,
                               .passIndex = passIndex,
                               .dumpWidth = dumpWidth,
                               .pairMode = pairMode,
                               .alternate = alternate,
                               .planeMode = planeMode};
    return platform::GuardedCall([&] { return quorvel::SplitColorData(m_param, src, parts, out, request); });
}

}  // namespace quorvel
