// The core data parameter record: the host's one description of printer,
// heads and job. The layout is an interface between host and library, so
// every offset is pinned below. Bytes named reserved* belong to the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
// Packing to 1 removes every implicit pad, so each field lies at the offset in its comment and
// each gap is an explicit reserved* member; adding, widening or moving a field shifts everything
// after it and trips the asserts below.
struct CoreDataParam {
    uint8_t passmultiple;  // 0
    uint8_t phasecount;    // 1
    uint8_t phasemode;     // 2
    uint8_t reserved3;
    uint32_t heightdouble;  // 4
    uint32_t linerounding;  // 8
    uint32_t halfheight;    // 12
    uint16_t headkind;      // 16
    uint8_t waveextra;      // 18
    uint8_t reserved19;
    uint16_t bitsperpixel;  // 20
    uint16_t reserved22;
    uint16_t dpiclass;         // 24
    uint16_t rowspercolor;     // 26
    uint16_t nozzlesperrow;    // 28
    uint16_t colorcount;       // 30
    int32_t passcount;         // 32
    uint16_t templatevariant;  // 36
    int16_t fogpercent0;       // 38
    int16_t fogpercent1;       // 40
    int16_t fogpercent2;       // 42
    uint16_t topskip;          // 44
    uint16_t bottomskip;       // 46
    uint16_t printnozzles;     // 48
    uint8_t stripepattern;     // 50
    uint8_t reserved51;
    uint16_t shiftmode;  // 52
    uint16_t reserved54;
    uint32_t shiftenable;        // 56
    uint32_t extrachannels;      // 60
    int16_t shiftlast;           // 64
    uint16_t splitstart[33];     // 66, ends before 132
    uint32_t marginenable;       // 132
    uint16_t bottommargin;       // 136
    uint16_t topmargin;          // 138
    uint32_t fullline;           // 140
    uint16_t extrachannelcount;  // 144
    uint16_t extrachannelskip;   // 146
    uint32_t interleaved;        // 148
    uint32_t flipvertical;       // 152
    uint8_t linefactor;          // 156
    uint8_t reserved157[3];
    uint32_t channelmode;  // 160
    uint8_t mirror;        // 164
    uint8_t reserved165[3];
    int32_t channeltotal;  // 168
    // The byte at 172 is the interleave mode; in interleaved mode the int32 at
    // 172 + 4k (k >= 1) is the line offset of phase k, which overlays the
    // start offsets below. Read it with StepOffset().
    uint8_t interleavemode;  // 172
    uint8_t reserved173[3];
    // In interleaved mode this word also reads as StepOffset(1), since 172 + 4 x 1 = 176;
    // startoffset3 and startoffset4 likewise are phases 2 and 3.
    int32_t startoffset2;  // 176
    int32_t startoffset3;  // 180
    int32_t startoffset4;  // 184
    uint8_t startselect;   // 188
    uint8_t reserved189[3];
    float resolution;        // 192
    uint32_t densityenable;  // 196
    // Eight doubles take 64 bytes, 200 through 263, which puts extradensity at 264.
    double density[8];       // 200
    double extradensity;     // 264
    // These 56 bytes carry the offset from 272 up to 328.
    uint8_t reserved272[56];
    uint32_t regionenable;  // 328
    int32_t regionleft;     // 332
    int32_t regiontop;      // 336
    int32_t regionright;    // 340
    int32_t regionbottom;   // 344
    int32_t horcount;       // 348
    double horgap;          // 352
    int32_t vercount;       // 360
    // Four bytes hold vergap at 368, a multiple of 8, where packing alone would put it at 364.
    uint8_t reserved364[4];
    double vergap;          // 368
    int32_t jobmode;        // 376
    uint32_t sectionlines;  // 380

    // Line offset of interleave phase k (the int32 at 172 + 4k); 0 for a k
    // whose word would lie outside the record.
    int32_t StepOffset(int k) const {
        // For k = 1 this is 176 (startoffset2). The largest k accepted is 52, whose word is bytes
        // 380 to 383, the last four of the 384-byte record; k = 4 reads 188, across startselect
        // and its reserved bytes.
        const std::size_t at = 172 + 4 * static_cast<std::size_t>(k);
        // The || tests k < 1 first, so for a negative k the wrapped unsigned offset never decides
        // the result.
        if (k < 1 || at + 4 > sizeof(CoreDataParam)) return 0;
        int32_t v;
        // memcpy copies the four bytes wherever they fall in the packed record, so no aligned
        // int32 access or type-punned pointer is used, and the word comes back in native byte
        // order.
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(this) + at, 4);
        return v;
    }
};
#pragma pack(pop)

// 384 is the offset of sectionlines, 380, plus its 4 bytes, so nothing follows the last field.
static_assert(sizeof(CoreDataParam) == 384);
// Each named field's offset is checked at compile time; the reserved* members are not listed,
// their places being fixed by the checked neighbours on each side.
#define QUORVEL_AT(field, off) static_assert(offsetof(CoreDataParam, field) == (off))
QUORVEL_AT(passmultiple, 0);
QUORVEL_AT(phasecount, 1);
QUORVEL_AT(phasemode, 2);
QUORVEL_AT(heightdouble, 4);
QUORVEL_AT(linerounding, 8);
QUORVEL_AT(halfheight, 12);
QUORVEL_AT(headkind, 16);
QUORVEL_AT(waveextra, 18);
QUORVEL_AT(bitsperpixel, 20);
QUORVEL_AT(dpiclass, 24);
QUORVEL_AT(rowspercolor, 26);
QUORVEL_AT(nozzlesperrow, 28);
QUORVEL_AT(colorcount, 30);
QUORVEL_AT(passcount, 32);
QUORVEL_AT(templatevariant, 36);
QUORVEL_AT(fogpercent0, 38);
QUORVEL_AT(fogpercent1, 40);
QUORVEL_AT(fogpercent2, 42);
QUORVEL_AT(topskip, 44);
QUORVEL_AT(bottomskip, 46);
QUORVEL_AT(printnozzles, 48);
QUORVEL_AT(stripepattern, 50);
QUORVEL_AT(shiftmode, 52);
QUORVEL_AT(shiftenable, 56);
QUORVEL_AT(extrachannels, 60);
QUORVEL_AT(shiftlast, 64);
QUORVEL_AT(splitstart, 66);
QUORVEL_AT(marginenable, 132);
QUORVEL_AT(bottommargin, 136);
QUORVEL_AT(topmargin, 138);
QUORVEL_AT(fullline, 140);
QUORVEL_AT(extrachannelcount, 144);
QUORVEL_AT(extrachannelskip, 146);
QUORVEL_AT(interleaved, 148);
QUORVEL_AT(flipvertical, 152);
QUORVEL_AT(linefactor, 156);
QUORVEL_AT(channelmode, 160);
QUORVEL_AT(mirror, 164);
QUORVEL_AT(channeltotal, 168);
QUORVEL_AT(interleavemode, 172);
QUORVEL_AT(startoffset2, 176);
QUORVEL_AT(startoffset3, 180);
QUORVEL_AT(startoffset4, 184);
QUORVEL_AT(startselect, 188);
QUORVEL_AT(resolution, 192);
QUORVEL_AT(densityenable, 196);
QUORVEL_AT(density, 200);
QUORVEL_AT(extradensity, 264);
QUORVEL_AT(regionenable, 328);
QUORVEL_AT(regionleft, 332);
QUORVEL_AT(regiontop, 336);
QUORVEL_AT(regionright, 340);
QUORVEL_AT(regionbottom, 344);
QUORVEL_AT(horcount, 348);
QUORVEL_AT(horgap, 352);
QUORVEL_AT(vercount, 360);
QUORVEL_AT(vergap, 368);
QUORVEL_AT(jobmode, 376);
QUORVEL_AT(sectionlines, 380);
#undef QUORVEL_AT
