#include "host/catalogue.h"

#include <cstdio>
#include <unordered_map>

#include "host/job_file.h"

namespace host {
namespace {

const char* const kVariants[] = {"", "_r1", "_r2"};
const char* const kSets[] = {"", "_c1", "_c2"};

// Group -> lines for each variant; 0 where the variant has no such group.
struct GroupLines {
    int group;
    int lines[3];  // plain, _r1, _r2
};
const GroupLines kGroups[] = {
    {2, {180, 180, 180}}, {3, {120, 150, 0}}, {4, {92, 132, 0}}, {6, {60, 120, 0}},
    {8, {40, 120, 176}},  {12, {24, 96, 0}},  {16, {16, 96, 0}},
};

// Pass count -> group for each variant (the rows the library chooses by).
struct PassGroups {
    int passcount;
    int group[3];
};
const PassGroups kPassGroups[] = {
    {1, {2, 2, 2}},   {2, {2, 2, 2}},   {3, {3, 3, 2}},    {4, {4, 4, 2}},
    {6, {6, 6, 2}},   {8, {8, 8, 8}},   {12, {12, 12, 2}}, {16, {16, 16, 8}},
};

int LinesOf(int group, int variant) {
    for (const auto& g : kGroups)
        if (g.group == group) return g.lines[variant];
    return 0;
}

int VariantIndex(int templatevariant) { return templatevariant == 0 ? 0 : templatevariant == 2 ? 2 : 1; }

}  // namespace

const WaveClass kWaveClasses[3] = {{96, 16, 2, 1}, {144, 24, 4, 3}, {192, 32, 6, 5}};

int WaveLineBytes(int width, int bits) { return (width * bits + 31) / 32 * 4; }

std::string ThreadFile::Name() const {
    return std::to_string(group) + "P" + std::to_string(bits) + "_" + std::to_string(digit) + variant + set + ".tb";
}

const std::vector<ThreadFile>& ThreadCatalogue() {
    static const std::vector<ThreadFile> catalogue = [] {
        std::vector<ThreadFile> files;
        for (const char* set : kSets)
            for (int v = 0; v < 3; ++v)
                for (const auto& g : kGroups)
                    if (g.lines[v] != 0)
                        for (int bits : {1, 2})
                            for (int digit : {1, 2}) files.push_back({g.group, bits, digit, kVariants[v], set, g.lines[v]});
        return files;
    }();
    return catalogue;
}

std::optional<ThreadPair> ThreadPairFor(const CoreDataParam& r, int set) {
    if (r.headkind != 0x1000 || (r.bitsperpixel != 1 && r.bitsperpixel != 2)) return std::nullopt;
    const int variant = VariantIndex(r.templatevariant);
    int group = 0;
    int fileVariant = variant;
    if (r.rowspercolor == 1) {
        // The single-row heads have their own rows; their _r2 files are the _r1 ones.
        group = variant == 0 && r.passcount != 16 ? 12 : 16;
        if (variant == 2) fileVariant = 1;
    } else {
        for (const auto& p : kPassGroups)
            if (p.passcount == r.passcount) group = p.group[variant];
    }
    if (group == 0) return std::nullopt;
    const std::string setSuffix = set == 3 ? "_c1" : set == 4 ? "_c2" : "";
    const int lines = LinesOf(group, fileVariant);
    const ThreadFile a{group, r.bitsperpixel, 2, kVariants[fileVariant], setSuffix, lines};
    ThreadFile b = a;
    b.digit = 1;
    return ThreadPair{a, b};
}

namespace {

// The catalogue's file of that name; null when there is none.
const ThreadFile* FindThreadFile(const std::string& name) {
    static const std::unordered_map<std::string, const ThreadFile*> byName = [] {
        std::unordered_map<std::string, const ThreadFile*> names;
        for (const ThreadFile& f : ThreadCatalogue()) names.emplace(f.Name(), &f);
        return names;
    }();
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

}  // namespace

std::optional<std::vector<std::string>> DescribeTemplateFile(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const int64_t size = FileSize(path);
    auto sized = [&](const std::string& what, int64_t lines, int64_t lineBytes, int64_t width) {
        const int64_t need = lines * lineBytes;
        return std::vector<std::string>{
            what,
            "width           " + std::to_string(width) + " pixels",
            "lines           " + std::to_string(lines),
            "bytes per line  " + std::to_string(lineBytes),
            "file size       " + std::to_string(size) + " bytes" +
                (size >= need ? " (complete)" : " (short: " + std::to_string(need) + " bytes needed)")};
    };
    if (const ThreadFile* found = FindThreadFile(name); found != nullptr) {
        const ThreadFile& f = *found;
        return sized("pass mask " + std::string(f.digit == 2 ? "A" : "B") + ", group " + std::to_string(f.group) +
                             ", " + std::to_string(f.bits) + " bit", f.lines, f.LineBytes(), 64);
    }
    for (const WaveClass& w : kWaveClasses)
        for (int bits : {1, 2})
            for (int file : {w.fileA, w.fileB})
                if (name == std::to_string(file) + "b" + std::to_string(bits) + ".tb")
                    return sized(std::string("wave mask ") + (file == w.fileA ? "A" : "B") + ", " + std::to_string(bits) + " bit",
                                 w.lines, WaveLineBytes(w.width, bits), w.width);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0 && size >= 54) {
        const std::vector<uint8_t> b = ReadWholeFile(path);
        auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
        const int bits = b[28] | b[29] << 8;
        return std::vector<std::string>{
            "bitmap picture",
            "width           " + std::to_string(int32_t(u32(18))) + " pixels",
            "height          " + std::to_string(int32_t(u32(22))) + " lines",
            "bits per pixel  " + std::to_string(bits) +
                (bits == 8 && u32(18) % 4 == 0 ? " (usable as the fog picture)" : " (not usable as the fog picture: 8 bits and a width of a multiple of 4 needed)")};
    }
    for (int bits : {1, 2})
        if (name == DensityFileName(bits))
            return sized("density template, " + std::to_string(kDensityLevels) + " levels of " + std::to_string(kDensityRows) +
                             " rows, " + std::to_string(bits) + " bit",
                         int64_t{kDensityLevels} * kDensityRows, DensityRowBytes(bits), DensityRowBytes(bits) * 8 / bits);
    return std::nullopt;
}

}  // namespace host
