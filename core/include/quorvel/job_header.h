// The 48-byte header at the start of every job file, and the values the job
// reader derives from it.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct JobHeader {
    uint32_t magic;  // "KVRX" marks a 256-byte header area
    uint8_t reserved4[8];
    uint32_t linebytes;  // bytes of one line of one colour plane
    uint32_t height;     // lines per colour plane
    uint32_t width;      // pixels per line
    uint8_t reserved24[4];
    uint32_t colorplanes;  // colour planes in the job
    uint8_t reserved32[16];
};
#pragma pack(pop)

static_assert(sizeof(JobHeader) == 48);
static_assert(offsetof(JobHeader, magic) == 0);
static_assert(offsetof(JobHeader, linebytes) == 12);
static_assert(offsetof(JobHeader, height) == 16);
static_assert(offsetof(JobHeader, width) == 20);
static_assert(offsetof(JobHeader, colorplanes) == 28);

// The bytes "KVRX" read as a little-endian 32-bit word.
inline constexpr uint32_t kJobMagicKVRX = 0x5852564Bu;

// Bytes before the first image line: 256 for a "KVRX" job, else 48.
inline constexpr uint32_t JobHeaderSize(const JobHeader& h) { return h.magic == kJobMagicKVRX ? 256u : 48u; }

// linebytes x 8 / width in unsigned integer division; 0 when width is 0, a
// header that no reader accepts.
inline constexpr uint32_t JobBitsPerPixel(const JobHeader& h) {
    return h.width == 0 ? 0u : static_cast<uint32_t>(uint64_t{h.linebytes} * 8 / h.width);
}

// Bytes of one job line over all planes.
inline constexpr uint64_t JobLineStride(const JobHeader& h) { return uint64_t{h.colorplanes} * h.linebytes; }

// Size of the complete job file (or of all sections together).
inline constexpr uint64_t JobCompleteSize(const JobHeader& h) { return JobLineStride(h) * h.height + JobHeaderSize(h); }
