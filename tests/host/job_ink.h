// The ink a job file holds: its dots counted per plane over a region, for
// tests that compare it with the picture the job was made from.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quorvel/job_header.h"
#include "support/temp_dir.h"

namespace hosttest {

struct JobDots {
    JobHeader header{};
    std::vector<uint8_t> bytes;

    explicit JobDots(const std::string& path) : bytes(testsupport::ReadFile(path)) {
        if (bytes.size() >= sizeof header) std::memcpy(&header, bytes.data(), sizeof header);
    }
    uint32_t Bits() const { return JobBitsPerPixel(header); }

    // Drop level (0..3 at 2 bits, 0..1 at 1 bit) of pixel (x, y) in `plane`.
    uint32_t Level(uint32_t plane, uint32_t x, uint32_t y) const {
        const uint64_t line =
            JobHeaderSize(header) + uint64_t(y) * JobLineStride(header) + uint64_t(plane) * header.linebytes;
        const uint64_t bit = uint64_t(x) * Bits();
        return (bytes[line + bit / 8] >> (8 - Bits() - bit % 8)) & ((1u << Bits()) - 1);
    }

    // Ink of the rectangle [x0, x1) x [y0, y1) as a share of full ink.
    double Ink(uint32_t plane, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        uint64_t sum = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) sum += Level(plane, x, y);
        return double(sum) / ((1u << Bits()) - 1) / (double(x1 - x0) * (y1 - y0));
    }
    double Ink(uint32_t plane) const { return Ink(plane, 0, 0, header.width, header.height); }
};

}  // namespace hosttest
