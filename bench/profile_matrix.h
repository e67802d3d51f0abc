// The printer profiles of the pipeline benchmarks: together they select
// every rotation and copy member the host can reach. The host's tests print
// each of them too.
#pragma once

#include <cstdint>
#include <string>

namespace profilematrix {

// One printer profile of the matrix and the job it prints.
struct PipelineCase {
    const char* name;
    int headkind;
    int unit288;
    int direction;
    int reverse;
    int linemode;
    int paired;
    int arrangement;
    int keeporder;
    uint32_t bits;
    uint32_t planes;
    int passes;
    int nozzles;  // printnozzles; 0: the band of the catalogue's pass masks
};

// Every head kind prints with pass masks. The line blocks send 36 bytes of a
// rotated line, the bit-interleaving members 180 bits and the 512-byte
// blocks 64 bytes: their bands are short enough for that.
// 0x2000 stands for every other head kind (1-bit members). Head kind 0x3000
// rotates only 12 of 16 channels, so its channel orders run on 24.
inline constexpr PipelineCase kCases[] = {
    {"k1000_u144_fwd_cols_2bit4p4", 0x1000, 0, 1, 0, 0, 0, 1, 1, 2, 4, 4, 0},
    {"k1000_u144_back_rev_cols_1bit6p8", 0x1000, 0, 0, 1, 0, 0, 1, 1, 1, 6, 8, 0},
    {"k1000_u144_fwd_blocks_paired_2bit6p8", 0x1000, 0, 1, 0, 1, 1, 1, 1, 2, 6, 8, 0},
    {"k1000_u288_fwd_cols_paired_2bit8p2", 0x1000, 1, 1, 0, 0, 1, 1, 1, 2, 8, 2, 0},
    {"k1000_u288_back_blocks_1bit4p4", 0x1000, 1, 0, 0, 1, 0, 1, 1, 1, 4, 4, 18},
    {"k1000_u288_back_rev_cols_1bit8p2", 0x1000, 1, 0, 1, 0, 0, 1, 1, 1, 8, 2, 0},
    {"k3000_u144_fwd_cols_2bit6p2", 0x3000, 0, 1, 0, 0, 0, 1, 1, 2, 6, 2, 0},
    {"k3000_u144_back_blocks_1bit4p4", 0x3000, 0, 0, 0, 1, 0, 1, 1, 1, 4, 4, 0},
    {"k3000_u288_back_rev_cols_paired_1bit8p4", 0x3000, 1, 0, 1, 0, 1, 3, 0, 1, 8, 4, 0},
    {"k3000_u288_fwd_blocks_paired_2bit8p4", 0x3000, 1, 1, 0, 1, 1, 1, 1, 2, 8, 4, 18},
    {"k4000_u144_fwd_pairs_2bit4p4", 0x4000, 0, 1, 0, 0, 0, 1, 1, 2, 4, 4, 44},
    {"k4000_u144_back_rev_blocks_1bit6p2", 0x4000, 0, 0, 1, 1, 0, 1, 1, 1, 6, 2, 45},
    {"k4000_u288_back_blocks_1bit8p2", 0x4000, 1, 0, 0, 1, 0, 1, 1, 1, 8, 2, 45},
    {"k4000_u288_fwd_rev_pairs_2bit6p4", 0x4000, 1, 1, 1, 0, 0, 1, 1, 2, 6, 4, 44},
    {"k2000_u144_fwd_groups_1bit4p4", 0x2000, 0, 1, 0, 0, 0, 1, 1, 1, 4, 4, 0},
    {"k2000_u288_fwd_blocks_1bit6p2", 0x2000, 1, 1, 0, 1, 0, 1, 1, 1, 6, 2, 32},
    {"k1000_u144_fwd_cols_arr3_1bit24p4", 0x1000, 0, 1, 0, 0, 0, 3, 0, 1, 24, 4, 0},
    {"k3000_u144_fwd_cols_arr5_2bit24p2", 0x3000, 0, 1, 0, 0, 0, 5, 0, 2, 24, 2, 0},
};

inline std::string ProfileText(const PipelineCase& c) {
    std::string s =
        "[record]\nheadkind = " + std::to_string(c.headkind) + "\nprintnozzles = " + std::to_string(c.nozzles) + "\n";
    s += "\n[rotate]\nunit288 = " + std::to_string(c.unit288) + "\ndirection = " + std::to_string(c.direction) +
         "\nreverse = " + std::to_string(c.reverse) + "\n";
    s += "\n[copy]\nlinemode = " + std::to_string(c.linemode) + "\npaired = " + std::to_string(c.paired) +
         "\narrangement = " + std::to_string(c.arrangement) + "\nkeeporder = " + std::to_string(c.keeporder) + "\n";
    return s;
}

}  // namespace profilematrix
