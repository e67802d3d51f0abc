// Slots of the operations on pass data: expansion, feathering, pass masks and
// line composition. Not built yet: each reports failure (0).
#include "frame/core_layer.h"

namespace quorvel {

int CQuorvelCoreLayer::ApplyThreadMask(const uint8_t*, const uint8_t*, uint8_t*, int, int, int,
                                       int, int, int, int, int) {
    return 0;
}
int CQuorvelCoreLayer::ApplyThreadMaskOffset(const uint8_t*, const uint8_t*, uint8_t*, int, int,
                                             int, int, int, int, int, int, int) {
    return 0;
}
int CQuorvelCoreLayer::ApplyThreadMaskShifted(const uint8_t*, const uint8_t*, int, uint8_t*, int,
                                              int, int, int, int, int, int, int) {
    return 0;
}
int CQuorvelCoreLayer::ApplyThreadMaskShifted2(const uint8_t* maskA, const uint8_t* maskB,
                                               int phase, uint8_t* band, int bandLines,
                                               int lineBytes, int lineStep, int ignored,
                                               int lineOffset, int half, int applyA, int applyB) {
    return ApplyThreadMaskShifted(maskA, maskB, phase, band, bandLines, lineBytes, lineStep,
                                  ignored, lineOffset, half, applyA, applyB);
}
int CQuorvelCoreLayer::ApplyFogMask(const uint8_t*, int, int, uint8_t*, int, int, int, int) {
    return 0;
}
int CQuorvelCoreLayer::ApplyPassMaskRows(const uint8_t*, const uint8_t*, int, int, int, int,
                                         uint8_t*, int, int, int, int, int, int, int, int) {
    return 0;
}
int CQuorvelCoreLayer::ApplyPassMaskRows2(const uint8_t* maskA, const uint8_t* maskB,
                                          int maskWidth, int ignored1, int maskLines,
                                          int maskLineBytes, uint8_t* band, int bandLines,
                                          int lineBytes, int lineStep, int ignored2,
                                          int startOffset, int ignored3, int applyA, int applyB) {
    return ApplyPassMaskRows(maskA, maskB, maskWidth, ignored1, maskLines, maskLineBytes, band,
                             bandLines, lineBytes, lineStep, ignored2, startOffset, ignored3,
                             applyA, applyB);
}
int CQuorvelCoreLayer::ApplyPassMaskRowsAlt(const uint8_t*, const uint8_t*, int, int, int, int,
                                            uint8_t*, int, int, int, int, int, int, int, int) {
    return 0;
}
int CQuorvelCoreLayer::ComposeStripeColumns(const uint8_t*, int, int, uint8_t*, int, int,
                                            const int16_t*, int, int, int, int, int) {
    return 0;
}
int CQuorvelCoreLayer::ExpandTo2Bit(uint8_t, int, const uint8_t*, uint8_t*, int, int) { return 0; }
int CQuorvelCoreLayer::BuildFeatherMaskPair(uint8_t*, uint8_t*, int, int, double) { return 0; }
int CQuorvelCoreLayer::ShiftPassLines(uint8_t*, int, int, int, int, int, int, int) { return 0; }
int CQuorvelCoreLayer::SplitColorData(const uint8_t*, uint8_t**, uint8_t**, int, int,
                                      const uint16_t*, int, int, int, int, int, int, int, int) {
    return 0;
}

}  // namespace quorvel
