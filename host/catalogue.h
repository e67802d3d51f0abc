// The template files the library reads below the base folder, as the host
// writes and checks them: the ".tb" pass-mask catalogue, the WAVE masks, the
// density templates and the fog picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/core_data_param.h"
#include "quorvel/head_geometry.h"

namespace host {

// One ".tb" file: group, bit depth, mask digit (2 = mask A, 1 = mask B),
// variant and set suffixes, and its size.
struct ThreadFile {
    int group;
    int bits;
    int digit;
    std::string variant;  // "", "_r1" or "_r2"
    std::string set;      // "", "_c1" or "_c2"
    int lines;
    std::string Name() const;
    int LineBytes() const { return quorvel::ThreadMaskLineBytes(bits); }
};

// All 192 names of the catalogue, made once.
const std::vector<ThreadFile>& ThreadCatalogue();

// The pair LoadThreadTemplate(set) picks for a record, or nullopt when the
// record's pass count has no template (or the head kind reads none).
struct ThreadPair {
    ThreadFile a;
    ThreadFile b;
};
std::optional<ThreadPair> ThreadPairFor(const CoreDataParam& record, int set);

// WAVE mask files: size classes with width, lines and the file numbers of
// masks A and B.
struct WaveClass {
    int width;
    int lines;
    int fileA;
    int fileB;
};
extern const WaveClass kWaveClasses[3];

// Density template geometry by job bits per pixel.
constexpr int kDensityLevels = 256;
constexpr int kDensityRows = 256;
inline int DensityRowBytes(int bits) { return bits == 1 ? 32 : 64; }
inline std::string DensityFileName(int bits) { return bits == 1 ? "Density_1.tpl" : "Density_2.tpl"; }

// Describes a template file for `info` from its name and size; nullopt
// when the name is not one of the template files.
std::optional<std::vector<std::string>> DescribeTemplateFile(const std::string& path);

}  // namespace host
