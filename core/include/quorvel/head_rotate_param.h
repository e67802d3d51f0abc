// HeadRotateParam: the descriptor that the host fills for RotateHeadData
// (slot 61). Fields keep their order and widths; 32-bit fields are
// little-endian. Pointers take 4 bytes on a 32-bit build and 8 bytes at
// natural alignment on a 64-bit build, so the offsets differ between the two
// builds; both are pinned below (32-bit / 64-bit offset in each comment).
//
// What the library checks before touching memory (the call returns 0):
//   a null descriptor, null `sources`, `destination` or offset table, a null
//   source plane of a channel that is rotated, more than 32 channels, negative
//   sizes or a negative `bitoffset`, a zero column step where one is used,
//   bit positions beyond `outlinebytes`, output lines outside the output area,
//   and indexes from `groupnumbers`, `firstgroup` and `grouplines` that leave
//   the tables below.
//
// What the library trusts, because the descriptor does not carry it:
//   - `sources`, `offsetsback`, `offsetsfwd`, `grouplines`, `groupnumbers`,
//     `phasestate` and `posstate` hold `channelcount` entries each;
//   - each source plane holds `srcrows` rows of ((bits x `srcwidth` + 31) / 8)
//     rounded down to a multiple of 4 bytes (bits = 2, or 1 for heads other
//     than 0x1000, 0x3000 and 0x4000);
//   - a line-copy source holds at least `grouplines`[j] + `srcwidth` lines of
//     `outlinebytes` bytes;
//   - `destination` holds one output area per rotated channel:
//     ceil((`lineoffset` + `imagelines`) / U) x U lines of `outlinebytes`
//     bytes, U = 144, or 288 when `unit288` is 1.
#pragma once

#include <cstddef>
#include <cstdint>

struct HeadRotateParam {
    int32_t limitbase;       //   0 /   0
    int32_t groupflag;       //   4 /   4
    int32_t feedmode;        //   8 /   8
    int32_t headkind;        //  12 /  12
    int32_t unit288;         //  16 /  16
    int32_t direction;       //  20 /  20  non-zero: forward pass
    uint8_t** sources;       //  24 /  24  one source plane per channel
    uint8_t* destination;    //  28 /  32  output areas, channel after channel
    int32_t srcwidth;        //  32 /  40
    int32_t srcrows;         //  36 /  44
    int32_t imagelines;      //  40 /  48
    int32_t outlinebytes;    //  44 /  52
    int32_t groupsize;       //  48 /  56
    int32_t bitoffset;       //  52 /  60
    int32_t lineoffset;      //  56 /  64
    uint16_t* grouplines;    //  60 /  72
    int32_t extraoffset;     //  64 /  80
    uint16_t firstgroup;     //  68 /  84
    int32_t stepmode;        //  72 /  88
    int32_t stepphase;       //  76 /  92
    uint8_t stepfactor;      //  80 /  96
    int32_t halvestep;       //  84 / 100
    int32_t halveblock;      //  88 / 104
    int32_t halvecompare;    //  92 / 108
    float halveref;          //  96 / 112
    uint8_t reverse;         // 100 / 116
    int32_t reserved104;     // 104 / 120  host's, not read
    int32_t halfmode;        // 108 / 124
    int32_t* phasestate;     // 112 / 128  written per channel
    int32_t* posstate;       // 116 / 136  written per channel
    int32_t channelcount;    // 120 / 144
    int32_t channelfactor;   // 124 / 148
    int16_t* offsetsback;    // 128 / 152
    int16_t* offsetsfwd;     // 132 / 160
    uint16_t groupcols;      // 136 / 168
    uint16_t grouprows;      // 138 / 170
    int32_t reserved140;     // 140 / 172  host's, not read
    uint16_t* groupnumbers;  // 144 / 176  9 skips the channel
};

#define QUORVEL_ROTATE_AT(field, off32, off64) \
    static_assert(offsetof(HeadRotateParam, field) == (sizeof(void*) == 4 ? (off32) : (off64)))
QUORVEL_ROTATE_AT(limitbase, 0, 0);
QUORVEL_ROTATE_AT(groupflag, 4, 4);
QUORVEL_ROTATE_AT(feedmode, 8, 8);
QUORVEL_ROTATE_AT(headkind, 12, 12);
QUORVEL_ROTATE_AT(unit288, 16, 16);
QUORVEL_ROTATE_AT(direction, 20, 20);
QUORVEL_ROTATE_AT(sources, 24, 24);
QUORVEL_ROTATE_AT(destination, 28, 32);
QUORVEL_ROTATE_AT(srcwidth, 32, 40);
QUORVEL_ROTATE_AT(srcrows, 36, 44);
QUORVEL_ROTATE_AT(imagelines, 40, 48);
QUORVEL_ROTATE_AT(outlinebytes, 44, 52);
QUORVEL_ROTATE_AT(groupsize, 48, 56);
QUORVEL_ROTATE_AT(bitoffset, 52, 60);
QUORVEL_ROTATE_AT(lineoffset, 56, 64);
QUORVEL_ROTATE_AT(grouplines, 60, 72);
QUORVEL_ROTATE_AT(extraoffset, 64, 80);
QUORVEL_ROTATE_AT(firstgroup, 68, 84);
QUORVEL_ROTATE_AT(stepmode, 72, 88);
QUORVEL_ROTATE_AT(stepphase, 76, 92);
QUORVEL_ROTATE_AT(stepfactor, 80, 96);
QUORVEL_ROTATE_AT(halvestep, 84, 100);
QUORVEL_ROTATE_AT(halveblock, 88, 104);
QUORVEL_ROTATE_AT(halvecompare, 92, 108);
QUORVEL_ROTATE_AT(halveref, 96, 112);
QUORVEL_ROTATE_AT(reverse, 100, 116);
QUORVEL_ROTATE_AT(halfmode, 108, 124);
QUORVEL_ROTATE_AT(phasestate, 112, 128);
QUORVEL_ROTATE_AT(posstate, 116, 136);
QUORVEL_ROTATE_AT(channelcount, 120, 144);
QUORVEL_ROTATE_AT(channelfactor, 124, 148);
QUORVEL_ROTATE_AT(offsetsback, 128, 152);
QUORVEL_ROTATE_AT(offsetsfwd, 132, 160);
QUORVEL_ROTATE_AT(groupcols, 136, 168);
QUORVEL_ROTATE_AT(grouprows, 138, 170);
QUORVEL_ROTATE_AT(groupnumbers, 144, 176);
#undef QUORVEL_ROTATE_AT
static_assert(sizeof(HeadRotateParam) == (sizeof(void*) == 4 ? 148 : 184));
