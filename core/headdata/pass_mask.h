// Pass masks ANDed into the pass band: the leading and trailing strips of a
// band (a template pair, or a fog pair with its own geometry), the whole band
// with a cyclic mask, and a fog mask applied line by line.
//
// A mask line is narrower than a band line and repeats across it: band byte
// j takes mask byte (j + shift) mod P, P being the mask period in bytes.
// A set mask bit lets the data bit through.
//
// The sizes of the host's buffers are trusted, but not blindly: each
// operation walks them under one fault guard, so that a buffer shorter than
// its sizes say ends the call with 0 (the lines masked so far kept) instead
// of the process.
#pragma once

#include <cstdint>

#include "quorvel/core_data_param.h"

namespace quorvel {

// Values of the parameter record that place the masks in a band, in lines.
struct BandRows {
    int bits = 0;       // bits per pixel
    int top = 0;        // non-printing lines at the top of the head
    int bottom = 0;     // non-printing lines at the bottom of the head
    int height = 0;     // head height H
    int passcount = 0;  // H mod passcount lines are left over after the passes
};

BandRows BandRowsOf(const CoreDataParam& param);

// The host's band as a ring: logical line L is stored at physical line
// (offset + step x L) mod lines. The band's size is trusted: it holds
// lines x lineBytes bytes.
struct BandRing {
    uint8_t* band = nullptr;
    int lines = 0;
    int lineBytes = 0;
    int step = 0;
    int offset = 0;
};

// Geometry of the template pair the strip operations apply, as the template
// set reports it. Each mask copy is trusted to hold `copyLines` lines of
// `lineBytes` bytes: the template's lines, 16 more for padded WAVE copies,
// twice as many for double-height fog copies.
struct TemplateGeometry {
    int width = 0;  // pixels; the period P is width x bits / 8 bytes
    int lines = 0;
    int lineBytes = 0;
    int copyLines = 0;
};

struct StripRequest {
    int half = 0;             // strip height is 2 x half lines
    int phase = 0;            // horizontal phase: the mask moves by width / passcount per step
    bool applyA = false;      // mask A over the first printing lines
    bool applyB = false;      // mask B over the last lines before the bottom margin
    bool secondHalf = false;  // use the lower half of double-height mask copies
};

// The leading and trailing strips. Returns 1, also when half < 1 or the bit
// depth is neither 1 nor 2 (nothing masked). Returns 0 before touching the
// band for: a null band or a null mask that is to be applied, a pass count
// below 1, a negative phase, a strip taller than the mask copies hold (from
// line `lines` on for the second half), a mask period that does not fit the
// mask lines, or a line that falls before the ring.
int ApplyStripMasks(const uint8_t* maskA, const uint8_t* maskB, const TemplateGeometry& geometry, const BandRows& rows,
                    const BandRing& ring, const StripRequest& request);

// A mask pair repeated over the whole band: every maskLines lines vertically
// and every width x bits / 8 bytes horizontally. The mask buffers are
// trusted to hold lines x lineBytes bytes each.
struct CyclicMasks {
    const uint8_t* a = nullptr;
    const uint8_t* b = nullptr;
    int width = 0;
    int lines = 0;
    int lineBytes = 0;
};

// ANDs the masks into logical lines top + startOffset .. top + H - m - 1 of
// the band (ring offset not used). Returns 1; 0 for a null band or needed
// mask, a pass count below 1, an empty mask, a period that does not fit the
// mask lines, or a line that falls before the ring.
int ApplyCyclicMasks(const CyclicMasks& masks, const BandRows& rows, const BandRing& ring, int startOffset, bool applyA,
                     bool applyB);

// Line k of every block of `lines` lines is ANDed with fog line k (1800
// bytes a line, period 1800). Trusted: `fog` holds lines fog lines and
// `data` blocks x lines lines of lineBytes bytes. Returns 1; 0 for null
// buffers or negative counts.
constexpr int kFogLineBytes = 1800;
int ApplyFogMaskLines(const uint8_t* fog, int blocks, uint8_t* data, int lines, int lineBytes);

}  // namespace quorvel
