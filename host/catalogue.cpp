/*
 * Builds the list of pass-mask files from the two shared choice tables and answers questions about
 * template files by name. DistinctChoices feeds ThreadCatalogue, whose static vector
 * FindThreadFile indexes by Name(), so both are built on first use and the map's pointers stay
 * valid for the life of the program. ThreadPairFor picks one mask pair for a record.
 * DescribeTemplateFile tries a file name as a pass mask, a wave mask, a bitmap and a density
 * template, in that order.
 */
#include "host/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "host/job_file.h"

namespace host {
namespace {

// Every choice of the shared table once, in table order.
std::vector<quorvel::ThreadTemplateChoice> DistinctChoices() {
    std::vector<quorvel::ThreadTemplateChoice> choices;
    auto add = [&](const auto& rows) {
        for (const quorvel::ThreadCatalogueRow& row : rows)
            for (const quorvel::ThreadTemplateChoice& c : row.byVariant) {
                // Deduplication is a linear scan by group and suffix, so each choice keeps the
                // place of its first appearance; the suffix is compared as text through
                // std::string.
                const bool known = std::any_of(choices.begin(), choices.end(), [&](const auto& k) {
                    return k.group == c.group && std::string(k.suffix) == c.suffix;
                });
                if (!known) choices.push_back(c);
            }
    };
    add(quorvel::kThreadPassCountRows);
    add(quorvel::kThreadSingleRowRows);
    return choices;
}

}  // namespace

// Each row is width, lines, fileA, fileB; in the first class mask A is file 2 and mask B is file
// 1.
const WaveClass kWaveClasses[3] = {{96, 16, 2, 1}, {144, 24, 4, 3}, {192, 32, 6, 5}};

// For example group 4, bits 2, digit 1, variant "_r1" and an empty set suffix give "4P2_1_r1.tb".
std::string ThreadFile::Name() const {
    return std::to_string(group) + "P" + std::to_string(bits) + "_" + std::to_string(digit) + variant + set + ".tb";
}

const std::vector<ThreadFile>& ThreadCatalogue() {
    static const std::vector<ThreadFile> catalogue = [] {
        std::vector<ThreadFile> files;
        // The catalogue holds 3 sets x 2 bit depths x 2 digits = 12 files for each distinct
        // choice, ordered by set, then choice, bits and digit.
        for (const int set : {0, 3, 4})
            for (const quorvel::ThreadTemplateChoice& c : DistinctChoices())
                for (int bits : {1, 2})
                    for (int digit : {1, 2})
                        files.push_back({c.group, bits, digit, c.suffix, quorvel::ThreadSetSuffix(set), c.lines});
        return files;
    }();
    return catalogue;
}

std::optional<ThreadPair> ThreadPairFor(const CoreDataParam& r, int set) {
    // Only the thread-mask head kind at 1 or 2 bits per pixel reads these files.
    if (r.headkind != quorvel::kThreadMaskHeadKind || (r.bitsperpixel != 1 && r.bitsperpixel != 2)) return std::nullopt;
    const quorvel::ThreadTemplateChoice c =
        quorvel::ChooseThreadTemplate(r.rowspercolor, r.passcount, r.templatevariant);
    // A choice of group 0 means the pass count has no template.
    if (c.group == 0) return std::nullopt;
    // Mask A carries digit 2 and mask B digit 1; every other field is shared, so B is A with the
    // digit changed.
    const ThreadFile a{c.group, r.bitsperpixel, 2, c.suffix, quorvel::ThreadSetSuffix(set), c.lines};
    ThreadFile b = a;
    b.digit = 1;
    return ThreadPair{a, b};
}

namespace {

// The catalogue's file of that name; null when there is none.
const ThreadFile* FindThreadFile(const std::string& name) {
    static const std::unordered_map<std::string, const ThreadFile*> byName = [] {
        std::unordered_map<std::string, const ThreadFile*> names;
        // emplace keeps the first file when two names coincide; the pointers point into the static
        // catalogue, which is never changed.
        for (const ThreadFile& f : ThreadCatalogue()) names.emplace(f.Name(), &f);
        return names;
    }();
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

}  // namespace

std::optional<std::vector<std::string>> DescribeTemplateFile(const std::string& path) {
    // Without a '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole path is the
    // name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const int64_t size = FileSize(path);
    auto sized = [&](const std::string& what, int64_t lines, int64_t lineBytes, int64_t width) {
        // need is the byte count the geometry asks for; a file at least that long is reported
        // complete, a shorter one is reported with that count.
        const int64_t need = lines * lineBytes;
        return std::vector<std::string>{
            what, "width           " + std::to_string(width) + " pixels", "lines           " + std::to_string(lines),
            "bytes per line  " + std::to_string(lineBytes),
            "file size       " + std::to_string(size) + " bytes" +
                (size >= need ? " (complete)" : " (short: " + std::to_string(need) + " bytes needed)")};
    };
    if (const ThreadFile* found = FindThreadFile(name); found != nullptr) {
        const ThreadFile& f = *found;
        // The width shown for pass masks is a fixed 64 pixels, whatever the bit depth.
        return sized("pass mask " + std::string(f.digit == 2 ? "A" : "B") + ", group " + std::to_string(f.group) +
                         ", " + std::to_string(f.bits) + " bit",
                     f.lines, f.LineBytes(), 64);
    }
    for (const WaveClass& w : kWaveClasses)
        for (int bits : {1, 2})
            for (int file : {w.fileA, w.fileB})
                if (name == std::to_string(file) + "b" + std::to_string(bits) + ".tb")
                    return sized(std::string("wave mask ") + (file == w.fileA ? "A" : "B") + ", " +
                                     std::to_string(bits) + " bit",
                                 w.lines, quorvel::PackedLineBytes(w.width, bits), w.width);
    // The 54-byte minimum covers the header offsets read below, up to byte 29; fields are
    // little-endian, with width at 18, height at 22 and bits per pixel at 28, and width and height
    // are shown as signed.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0 && size >= 54) {
        const std::vector<uint8_t> b = ReadWholeFile(path);
        auto u32 = [&](size_t at) {
            return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
        };
        const int bits = b[28] | b[29] << 8;
        return std::vector<std::string>{
            "bitmap picture", "width           " + std::to_string(int32_t(u32(18))) + " pixels",
            "height          " + std::to_string(int32_t(u32(22))) + " lines",
            "bits per pixel  " + std::to_string(bits) +
                (bits == 8 && u32(18) % 4 == 0
                     ? " (usable as the fog picture)"
                     : " (not usable as the fog picture: 8 bits and a width of a multiple of 4 needed)")};
    }
    // Both density files work out to 256 x 256 = 65536 rows and a width of 256 pixels: 32 bytes x
    // 8 / 1 bit, or 64 x 8 / 2 bits.
    for (int bits : {1, 2})
        if (name == DensityFileName(bits))
            return sized("density template, " + std::to_string(kDensityLevels) + " levels of " +
                             std::to_string(kDensityRows) + " rows, " + std::to_string(bits) + " bit",
                         int64_t{kDensityLevels} * kDensityRows, DensityRowBytes(bits),
                         DensityRowBytes(bits) * 8 / bits);
    return std::nullopt;
}

}  // namespace host
