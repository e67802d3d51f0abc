// HeadCopyParam: the descriptor that the host fills for CopyHeadData
// (slot 64). Fields keep their order and widths; 32-bit fields are
// little-endian. Pointers take 4 bytes on a 32-bit build and 8 bytes at
// natural alignment on a 64-bit build; both sets of offsets are pinned below
// (32-bit / 64-bit offset in each comment).
//
// What the library checks before touching memory (the call returns 0):
//   a null descriptor, a null `source` or `output`, more than 32 channels,
//   negative sizes, a stream that would run past `outputbytes`, a channel
//   order or active count that would use a plane beyond `channels`, reads
//   beyond the source described below, and line sizes too small for the
//   member's fixed line layout.
//
// What the library trusts, because the descriptor does not carry it:
//   - `source` holds `channels` planes of `planelines` lines each, L bytes a
//     line: L = `planebytes` rounded up to a multiple of 4 in the column-pair
//     and bit-interleaving members, 48 in the line-block members for 0x1000
//     and 0x3000, `planebytes` in the members for other heads;
//   - `output` holds `outputbytes` bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct HeadCopyParam {
    uint32_t keeporder;    //  0 /   0
    uint8_t paired;        //  4 /   4  1: channel k beside channel k + n/2
    int32_t headkind;      //  8 /   8
    int32_t linemode;      // 12 /  12  1: line-block members
    uint8_t* source;       // 16 /  16
    int32_t planebytes;    // 20 /  24
    int32_t firstline;     // 24 /  28
    int32_t endline;       // 28 /  32
    int32_t planelines;    // 32 /  36
    int32_t groupcount;    // 36 /  40
    int32_t reserved40;    // 40 /  44  host's, not read
    int32_t reserved44;    // 44 /  48  host's, not read
    uint8_t* output;       // 48 /  56
    int32_t channels;      // 52 /  64
    int32_t reserved56;    // 56 /  68  host's, not read
    uint32_t outputbytes;  // 60 /  72  all of it is cleared first
    int32_t chanfactor;    // 64 /  76
    uint32_t passnumber;   // 68 /  80
    uint16_t dumpbits;     // 72 /  84
    int32_t reserved76;    // 76 /  88  host's, not read
    uint8_t arrangement;   // 80 /  92
    uint16_t groupfactor;  // 82 /  94
    uint16_t headfactor;   // 84 /  96
    uint16_t pairstart;    // 86 /  98
    int32_t reserved88;    // 88 / 100  host's, not read
    int32_t reserved92;    // 92 / 104  host's, not read
    uint32_t feedcheck;    // 96 / 108
};

#define QUORVEL_COPY_AT(field, off32, off64) \
    static_assert(offsetof(HeadCopyParam, field) == (sizeof(void*) == 4 ? (off32) : (off64)))
QUORVEL_COPY_AT(keeporder, 0, 0);
QUORVEL_COPY_AT(paired, 4, 4);
QUORVEL_COPY_AT(headkind, 8, 8);
QUORVEL_COPY_AT(linemode, 12, 12);
QUORVEL_COPY_AT(source, 16, 16);
QUORVEL_COPY_AT(planebytes, 20, 24);
QUORVEL_COPY_AT(firstline, 24, 28);
QUORVEL_COPY_AT(endline, 28, 32);
QUORVEL_COPY_AT(planelines, 32, 36);
QUORVEL_COPY_AT(groupcount, 36, 40);
QUORVEL_COPY_AT(output, 48, 56);
QUORVEL_COPY_AT(channels, 52, 64);
QUORVEL_COPY_AT(outputbytes, 60, 72);
QUORVEL_COPY_AT(chanfactor, 64, 76);
QUORVEL_COPY_AT(passnumber, 68, 80);
QUORVEL_COPY_AT(dumpbits, 72, 84);
QUORVEL_COPY_AT(arrangement, 80, 92);
QUORVEL_COPY_AT(groupfactor, 82, 94);
QUORVEL_COPY_AT(headfactor, 84, 96);
QUORVEL_COPY_AT(pairstart, 86, 98);
QUORVEL_COPY_AT(feedcheck, 96, 108);
#undef QUORVEL_COPY_AT
static_assert(sizeof(HeadCopyParam) == (sizeof(void*) == 4 ? 100 : 112));
