// The geometry rules a print server and the core module share: packed line
// sizes, the output channels of a pass read, the pass counts with pass
// masks, the pass-mask catalogue, and per head kind the rotation and copy
// members with the sizes of their output. The library applies these rules;
// a host sizes its buffers and descriptors with the same functions, so the
// two never disagree.
#pragma once

#include <cstdint>
#include <limits>

#include "quorvel/core_data_param.h"

namespace quorvel {

// Bytes of one line of `pixels` pixels at `bits` bits per pixel: the bits
// rounded up to whole 32-bit words. Callers pass 32-bit counts, so the 64-bit
// product cannot overflow.
inline constexpr int64_t PackedLineBytes(int64_t pixels, int64_t bits) {
    return ((pixels * bits + 31) / 8) & ~int64_t{3};
}

// a x b when both are non-negative and the product stays below half the
// largest offset (so a sum of two such products cannot overflow either); -1
// otherwise.
inline constexpr int64_t CheckedProduct(int64_t a, int64_t b) {
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 2;
    if (a < 0 || b < 0) return -1;
    if (a != 0 && b > kLimit / a) return -1;
    return a * b;
}

// Output channels of a pass read of a job with `planes` colour planes.
inline constexpr int64_t PassChannelCount(const CoreDataParam& p, int64_t planes) {
    if (!p.extrachannels) return planes;
    if (p.channelmode == 0 && planes - 1 == p.colorcount) return p.extrachannelcount - 1 + planes;
    if (planes <= p.channeltotal) return p.channeltotal;
    return planes;
}

// Pass counts the pass-mask catalogue serves.
inline constexpr int kPassCounts[] = {1, 2, 3, 4, 6, 8, 12, 16};

inline constexpr bool IsPassCount(int64_t passes) {
    for (const int p : kPassCounts)
        if (p == passes) return true;
    return false;
}

// ---- The ".tb" pass-mask catalogue ----------------------------------------

// One choice of the catalogue: the number the file names start with, the
// mask lines, and the variant suffix ("", "_r1" or "_r2").
struct ThreadTemplateChoice {
    int group;
    int lines;
    const char* suffix;
};

// A pass count and its choice for each variant column (plain, _r1, _r2).
// passCount 0 stands for every other pass count.
struct ThreadCatalogueRow {
    int passCount;
    ThreadTemplateChoice byVariant[3];
};

// Heads with one nozzle row per colour; tested before the pass-count rows.
inline constexpr ThreadCatalogueRow kThreadSingleRowRows[] = {
    {16, {{16, 16, ""}, {16, 96, "_r1"}, {16, 96, "_r1"}}},
    {0, {{12, 24, ""}, {16, 96, "_r1"}, {16, 96, "_r1"}}},
};

inline constexpr ThreadCatalogueRow kThreadPassCountRows[] = {
    {1, {{2, 180, ""}, {2, 180, "_r1"}, {2, 180, "_r2"}}},  {2, {{2, 180, ""}, {2, 180, "_r1"}, {2, 180, "_r2"}}},
    {3, {{3, 120, ""}, {3, 150, "_r1"}, {2, 180, "_r2"}}},  {4, {{4, 92, ""}, {4, 132, "_r1"}, {2, 180, "_r2"}}},
    {6, {{6, 60, ""}, {6, 120, "_r1"}, {2, 180, "_r2"}}},   {8, {{8, 40, ""}, {8, 120, "_r1"}, {8, 176, "_r2"}}},
    {12, {{12, 24, ""}, {12, 96, "_r1"}, {2, 180, "_r2"}}}, {16, {{16, 16, ""}, {16, 96, "_r1"}, {8, 176, "_r2"}}},
};

// Only this head kind reads ".tb" pass masks.
inline constexpr int32_t kThreadMaskHeadKind = 0x1000;

// Variant 0 is plain, 2 is "_r2", every other value counts as "_r1".
inline constexpr int ThreadVariantColumn(int templatevariant) {
    return templatevariant == 0 ? 0 : templatevariant == 2 ? 2 : 1;
}

// The catalogue's choice for the record's `rowspercolor`, `passcount` and
// `templatevariant`; group 0 when the pass count has no template.
inline constexpr ThreadTemplateChoice ChooseThreadTemplate(int rowsPerColor, int passCount, int variant) {
    const int column = ThreadVariantColumn(variant);
    if (rowsPerColor == 1)
        for (const ThreadCatalogueRow& row : kThreadSingleRowRows)
            if (row.passCount == passCount || row.passCount == 0) return row.byVariant[column];
    for (const ThreadCatalogueRow& row : kThreadPassCountRows)
        if (row.passCount == passCount) return row.byVariant[column];
    return {0, 0, ""};
}

// Set suffix of the loader's set argument: "_c1", "_c2" or "".
inline constexpr const char* ThreadSetSuffix(int set) { return set == 3 ? "_c1" : set == 4 ? "_c2" : ""; }

// Bytes of a 64-pixel ".tb" mask line.
inline constexpr int kThreadMaskWidth = 64;
inline constexpr int ThreadMaskLineBytes(int bits) { return int(PackedLineBytes(kThreadMaskWidth, bits)); }

// ---- Head kinds: rotation and copy members ---------------------------------

enum class RotationMember {
    kPlaneSplitLowFirst,   // 2-bit pixels in two bit planes, least significant bit first
    kPlaneSplitHighFirst,  // the same, most significant bit first
    kOneBitMirrored,       // 1-bit rows, halves exchanged, bits from the end of the line
    kTwoBitByteColumns,    // bytes of four 2-bit pixels, one byte per source row
    kOneBitByteColumns,    // bytes of eight 1-bit pixels, one byte per source row
};

enum class CopyMember {
    kColumnPairs,           // two bytes of each channel in turn
    kColumnPairs3000,       // the same in the 0x3000 channel order
    kBitInterleavedPairs,   // channel pairs merged bit by bit, then two bytes in turn
    kColumnGroups,          // two bytes of each channel and column group
    kLineBlocks,            // 180 bytes of each channel every four 48-byte lines
    kLineBlocks3000,        // the same in the 0x3000 channel order
    kBitInterleavedBlocks,  // bit-merged channel pairs, whole lines
    kBlocks512,             // 512 bytes of each channel, 4096-byte blocks
};

// What a head kind selects; `kind` 0 stands for every kind not listed.
struct HeadKindTraits {
    int32_t kind;
    int headBits;              // bits per pixel the heads fire
    RotationMember rotate144;  // unit288 != 1
    RotationMember rotate288;  // unit288 == 1
    CopyMember columns;        // linemode != 1
    CopyMember blocks;         // linemode == 1
};

inline constexpr HeadKindTraits kHeadKinds[] = {
    {0x1000, 2, RotationMember::kPlaneSplitLowFirst, RotationMember::kTwoBitByteColumns, CopyMember::kColumnPairs,
     CopyMember::kLineBlocks},
    {0x3000, 2, RotationMember::kPlaneSplitLowFirst, RotationMember::kTwoBitByteColumns, CopyMember::kColumnPairs3000,
     CopyMember::kLineBlocks3000},
    {0x4000, 2, RotationMember::kPlaneSplitHighFirst, RotationMember::kPlaneSplitHighFirst,
     CopyMember::kBitInterleavedPairs, CopyMember::kBitInterleavedBlocks},
    {0, 1, RotationMember::kOneBitMirrored, RotationMember::kOneBitByteColumns, CopyMember::kColumnGroups,
     CopyMember::kBlocks512},
};

inline constexpr const HeadKindTraits& HeadKindTraitsOf(int32_t kind) {
    for (const HeadKindTraits& t : kHeadKinds)
        if (t.kind == kind) return t;
    return kHeadKinds[3];
}

inline constexpr RotationMember RotationMemberOf(int32_t kind, int32_t unit288) {
    return unit288 == 1 ? HeadKindTraitsOf(kind).rotate288 : HeadKindTraitsOf(kind).rotate144;
}

inline constexpr CopyMember CopyMemberOf(int32_t kind, int32_t linemode) {
    return linemode == 1 ? HeadKindTraitsOf(kind).blocks : HeadKindTraitsOf(kind).columns;
}

inline constexpr bool IsByteColumns(RotationMember m) {
    return m == RotationMember::kTwoBitByteColumns || m == RotationMember::kOneBitByteColumns;
}

// The byte-column members store whole bytes, the others OR bits into the
// output area, which the host clears before each pass.
inline constexpr bool RotationOrsIntoArea(RotationMember m) { return !IsByteColumns(m); }

// ---- Rotation geometry -----------------------------------------------------

inline constexpr int32_t RotationUnit(int32_t unit288) { return unit288 == 1 ? 288 : 144; }

// Channels the rotation fills: channelfactor x groupcols x grouprows, which
// head kind 0x3000 lowers to 12 for 16 channels, and for 24 channels to 6
// (below 12, with limitbase 0) or 12 (12 to 16).
inline constexpr int64_t RotationChannelLimit(int32_t headkind, int64_t channelcount, int32_t limitbase,
                                              int64_t product) {
    if (headkind != 0x3000) return product;
    if (channelcount == 16 && product >= 12) return 12;
    if (channelcount == 24 && product < 12 && limitbase == 0) return 6;
    if (channelcount == 24 && product >= 12 && product <= 16) return 12;
    return product;
}

// Lines of one channel's output area: lineoffset + imagelines rounded up to
// whole units; -1 when a value is negative or the unit is not positive.
inline constexpr int64_t RotationAreaLines(int64_t lineoffset, int64_t imagelines, int64_t unit) {
    if (lineoffset < 0 || imagelines < 0 || unit <= 0) return -1;
    return (lineoffset + imagelines + unit - 1) / unit * unit;
}

// Output lines of the first and the last column of the image in the
// 144-line bit members without a column step: the start is lineoffset +
// extraoffset, plus the padding to whole units when the pass is forward
// with `reverse` 0 or backward with `reverse` set; a forward pass puts
// column i on start + o + i, a backward one on start + imagelines - i - o - 1.
struct LineSpan {
    int64_t first;
    int64_t last;
};

inline constexpr LineSpan RotatedColumnLines144(bool forward, bool reverse, int64_t lineoffset, int64_t extraoffset,
                                                int64_t imagelines, int64_t srcwidth, int64_t o) {
    constexpr int64_t kUnit = 144;
    const int64_t pad = (imagelines + kUnit - 1) / kUnit * kUnit - imagelines;
    const int64_t start = lineoffset + extraoffset + (forward != reverse ? pad : 0);
    if (forward) return {start + o, start + o + srcwidth - 1};
    return {start + imagelines - (srcwidth - 1) - o - 1, start + imagelines - o - 1};
}

// Bits of one output line that `rows` source rows fill after `bitoffset`
// bits: two bit planes, one bit per row, or one byte per row.
inline constexpr int64_t RotatedLineBits(RotationMember m, int64_t rows, int64_t bitoffset) {
    switch (m) {
    case RotationMember::kPlaneSplitLowFirst:
    case RotationMember::kPlaneSplitHighFirst: return bitoffset + 2 * rows;
    case RotationMember::kOneBitMirrored: return bitoffset + rows;
    case RotationMember::kTwoBitByteColumns:
    case RotationMember::kOneBitByteColumns: return 8 * rows;
    }
    return 0;
}

// ---- Copy geometry -----------------------------------------------------------

// The line-block members of 0x1000 and 0x3000 read each plane as 48-byte
// lines and take the first 180 bytes of every four; the 512-byte blocks
// take eight 64-byte lines of each channel, eight channels to a block.
inline constexpr int kLineBlockLineBytes = 48;
inline constexpr int kLineBlockBytes = 180;
inline constexpr int kLineBlockLines = 4;
inline constexpr int kBlock512LineBytes = 64;
inline constexpr int kBlock512Lines = 8;
inline constexpr int kBlock512Bytes = 512;
inline constexpr int kBlock512Channels = 8;
// The bit-interleaving members merge 32 planes into 16 and take 45 bytes of
// each merged line (the first 23 bytes of each of two planes, bit by bit).
inline constexpr int kMergedPlanes = 16;
inline constexpr int kMergedLineBytes = 45;

// The copy's `planebytes` for rotated lines that hold `dataBits` bits, and
// the rotation's output line size that goes with it; -1 when the member
// cannot send such lines whole.
//  - Column pairs start odd lines at column 1 and end them with byte 0 of
//    the next line, so a line of an even number of columns never sends its
//    byte 0: the copy takes an odd number of columns, whose pairs then run on
//    across the lines, inside a line rounded up to 32 bits.
//  - Column groups send two bytes at a time: an even number of columns.
//  - The line blocks read 48-byte lines and send 180 bytes of every four, so
//    only the first 36 bytes of a line reach every block; the 512-byte blocks
//    read 64-byte lines.
//  - The bit-interleaving members merge the first 23 bytes of each line and
//    send 45 bytes of each merged line: the first 180 bits of every line.
struct CopyLines {
    int64_t planebytes;
    int64_t outlinebytes;
};

inline constexpr int64_t kLineBlockSentBytes = kLineBlockBytes - (kLineBlockLines - 1) * kLineBlockLineBytes;
inline constexpr int64_t kInterleavedReadBytes = 23;
inline constexpr int64_t kInterleavedSentBits = 4 * kMergedLineBytes;

inline constexpr CopyLines CopyLinesFor(CopyMember m, int64_t dataBits) {
    if (dataBits <= 0) return {-1, -1};
    const int64_t dataBytes = (dataBits + 7) / 8;
    switch (m) {
    case CopyMember::kColumnPairs:
    case CopyMember::kColumnPairs3000: {
        const int64_t columns = dataBytes | 1;
        return {columns, PackedLineBytes(columns, 8)};
    }
    case CopyMember::kColumnGroups: {
        const int64_t bytes = PackedLineBytes(dataBits, 1);
        return {bytes, bytes};
    }
    case CopyMember::kLineBlocks:
    case CopyMember::kLineBlocks3000:
        if (dataBytes > kLineBlockSentBytes) return {-1, -1};
        return {kLineBlockLineBytes, kLineBlockLineBytes};
    case CopyMember::kBlocks512:
        if (dataBytes > kBlock512LineBytes) return {-1, -1};
        return {kBlock512LineBytes, kBlock512LineBytes};
    case CopyMember::kBitInterleavedPairs:
    case CopyMember::kBitInterleavedBlocks: {
        if (dataBits > kInterleavedSentBits) return {-1, -1};
        const int64_t bytes = PackedLineBytes(kInterleavedReadBytes, 8);
        return {bytes, bytes};
    }
    }
    return {-1, -1};
}

// Channels a copy member can take; the 512-byte blocks have room for eight
// in a block and the bit-interleaving members merge at most 32.
inline constexpr int64_t CopyMaxChannels(CopyMember m) {
    switch (m) {
    case CopyMember::kBlocks512: return kBlock512Channels;
    case CopyMember::kBitInterleavedPairs:
    case CopyMember::kBitInterleavedBlocks: return 2 * kMergedPlanes;
    default: return 32;
    }
}

// Bytes of the stream one copy writes for `channels` planes of `lines`
// lines of `planebytes` bytes; -1 when a value is out of range.
inline constexpr int64_t CopyStreamBytes(CopyMember m, int64_t channels, int64_t lines, int64_t planebytes,
                                         bool paired) {
    if (channels <= 0 || lines < 0 || planebytes <= 0) return -1;
    switch (m) {
    case CopyMember::kColumnPairs:
    case CopyMember::kColumnPairs3000:
    case CopyMember::kColumnGroups: return CheckedProduct(CheckedProduct(channels, lines), planebytes);
    case CopyMember::kBitInterleavedPairs:
    case CopyMember::kBitInterleavedBlocks: {
        // Even lines take the pairs from column 0 (23 of them), odd lines
        // from column 1 (22).
        const int64_t pairs = (lines + 1) / 2 * ((kMergedLineBytes + 1) / 2) + lines / 2 * (kMergedLineBytes / 2);
        return CheckedProduct(pairs, 2 * kMergedPlanes);
    }
    case CopyMember::kLineBlocks:
    case CopyMember::kLineBlocks3000:
        return CheckedProduct(CheckedProduct(lines / kLineBlockLines, channels), kLineBlockBytes * (paired ? 2 : 1));
    case CopyMember::kBlocks512:
        return CheckedProduct(lines / kBlock512Lines, int64_t{kBlock512Bytes} * kBlock512Channels);
    }
    return -1;
}

}  // namespace quorvel
