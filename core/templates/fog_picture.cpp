/*
 * Reads the 8-bit grey fog picture from disk, checks its headers and scales it by nearest
 * neighbour into a caller's buffer of targetWidth x targetLines bytes. LoadFogPicture chains the
 * two; a missing or refused picture makes it return false with the target left untouched.
 */
#include "templates/fog_picture.h"

#include "templates/template_files.h"

namespace quorvel {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kPixelsAt = kFileHeaderBytes + kInfoHeaderBytes + 1024;

int32_t Read32(const uint8_t* p) {
    uint32_t v = 0;
    // Assembles four bytes little-endian, the first byte lowest.
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<int32_t>(v);
}

// Source index for each target index along one axis.
std::vector<int> NearestIndices(int source, int target) {
    std::vector<int> indices(size_t(target > 0 ? target : 0), 0);
    if (target <= 1) return indices;
    // Maps the first and last target index onto the first and last source index: source 100,
    // target 50 gives ratio 99 / 49, so index 49 reads 99.
    const double ratio = double(source - 1) / double(target - 1);
    for (int i = 0; i < target; ++i) {
        const int at = static_cast<int>(i * ratio);
        indices[size_t(i)] = at < source ? at : source - 1;
    }
    return indices;
}

}  // namespace

std::optional<GreyPicture> ReadGreyPicture(const std::string& path) {
    auto file = ReadWholeFile(path);
    // Checking the size first keeps the header reads below inside the file.
    if (!file || file->size() < kPixelsAt) return std::nullopt;
    const uint8_t* info = file->data() + kFileHeaderBytes;
    GreyPicture picture;
    picture.width = Read32(info + 4);
    picture.height = Read32(info + 8);
    const int bits = info[14] | (info[15] << 8);
    if (bits != 8 || picture.width <= 0 || picture.height <= 0 || picture.width % 4 != 0) return std::nullopt;
    const size_t bytes = size_t(picture.width) * size_t(picture.height);
    // The file is at least kPixelsAt bytes here, so the subtraction cannot wrap.
    if (file->size() - kPixelsAt < bytes) return std::nullopt;
    picture.pixels.assign(file->begin() + kPixelsAt, file->begin() + kPixelsAt + bytes);
    return picture;
}

void ScalePicture(const GreyPicture& picture, uint8_t* target, int targetWidth, int targetLines) {
    const std::vector<int> rows = NearestIndices(picture.height, targetLines);
    const std::vector<int> columns = NearestIndices(picture.width, targetWidth);
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint8_t* source = picture.pixels.data() + size_t(rows[i]) * size_t(picture.width);
        // Target rows lie packed, targetWidth bytes apart, with no padding.
        uint8_t* out = target + i * columns.size();
        for (size_t j = 0; j < columns.size(); ++j) out[j] = source[columns[j]];
    }
}

bool LoadFogPicture(uint8_t* target, int targetWidth, int targetLines) {
    const auto picture = ReadGreyPicture(BaseFolderPath("Template/IMG/fog.bmp"));
    if (!picture) return false;
    ScalePicture(*picture, target, targetWidth, targetLines);
    return true;
}

}  // namespace quorvel
