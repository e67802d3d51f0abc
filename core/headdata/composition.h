// Composition of pass lines: stripe columns beside the image, line shifts of
// colour planes, and the split of pass data into colour parts and head lines.
#pragma once

#include <cstdint>

#include "quorvel/core_data_param.h"

namespace quorvel {

// The byte written into stripe columns on line `line` of a block, by bit
// depth and the record's stripe pattern; 0xFF for combinations without a
// pattern.
uint8_t StripePatternByte(int bits, int pattern, int line);

struct StripeLayout {
    int width = 0;        // image pixels per source line
    int blockLines = 0;   // lines of one colour block
    int blocks = 0;       // colour blocks, at most stripeCount
    int stripeCount = 0;  // entries of stripeStart, at most 32
    const int16_t* stripeStart = nullptr;
    int sides = 0;        // 2: stripes on the left, 1: on the right
    int stripeWidth = 0;  // pixels, taken as 16-bit unsigned
    int margin = 0;       // gap pixels between image and stripes
    int passIndex = 0;
    int lastPass = 0;
};

// Copies the printing lines of every block into wider destination lines and
// adds one stripe column per block on the chosen sides; in the first and
// last passes a stripe covers only the lines the image covers.
//
// Trusted (the host passes no sizes): `src` holds blocks x blockLines lines
// of PackedLineBytes(width, bits) bytes and `dst` as many lines of the
// widened line bytes (image plus stripes and gap on each chosen side).
// Returns 1; 0 for null buffers, negative counts, stripeCount above 32,
// blocks above stripeCount, a missing stripe table, a bit depth or pass
// count below 1, or sizes beyond the address range.
int ComposeStripeColumns(const CoreDataParam& param, const uint8_t* src, uint8_t* dst, const StripeLayout& layout);

// Moves the printing band (H lines from the top skip) of the planes the
// record's shift fields select by the distances they select, clearing the
// lines left behind, then dumps every plane as a debug bitmap.
//
// Trusted: `planes` holds planeCount planes of planeLines x lineBytes bytes.
// Returns the last dump's result (1 when nothing was dumped, as with shift
// mode 1); 0 before anything moves when a selected plane or line lies
// outside the planes, or for a null buffer or negative counts.
int ShiftPassLines(const CoreDataParam& param, uint8_t* planes, int planeLines, int lineBytes, int planeLimit,
                   int planeCount, int tailPlanes, int firstPlane, int passIndex);

struct SplitRequest {
    int lineBytes = 0;                   // bytes of one pass line
    int forward = 0;                     // 0: head lines in reverse column order
    const uint16_t* partRows = nullptr;  // pairing form: source part pair per output
    int columns = 0;                     // pixel columns turned into head lines
    int colors = 0;
    int passIndex = 0;
    int dumpWidth = 0;  // pixels per line of the part dumps
    int pairMode = 0;
    int alternate = 0;
    int planeMode = 0;  // non-zero: pairing form instead of head lines
};

// Cuts the pass data into colour parts by the record's rows per colour and
// turns them into head lines (one line per pixel column) or, in the pairing
// form, into half-width outputs; dumps each stage.
//
// Trusted: `src` holds the colour blocks the split reads; parts[0] and
// out[0] start runs of lineBytes x N x P and twice as many bytes (N nozzles
// per row, P = colors x rowspercolor / 2); parts[i] hold N lines of
// lineBytes bytes; out[i] hold columns head lines (or N half-width rows in
// the pairing form). Returns 1; 0 for null tables or entries, negative
// counts, columns beyond the part lines, head lines too short for both bit
// planes, an output beyond the record's 33 start columns, or a part pair
// beyond the parts.
int SplitColorData(const CoreDataParam& param, const uint8_t* src, uint8_t** parts, uint8_t** out,
                   const SplitRequest& request);

}  // namespace quorvel
