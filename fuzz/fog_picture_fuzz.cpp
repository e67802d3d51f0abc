// The fog picture reader and its scaling to mask sizes.
#include <vector>

#include "scratch_dir.h"
#include "templates/fog_picture.h"
#include "write_bytes.h"

// Each input becomes a scratch file read back as a grey picture; rejected inputs end the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchDir() + "/fog.bmp";
    WriteBytes(path, data, size);
    const auto picture = quorvel::ReadGreyPicture(path);
    if (!picture) return 0;
    // Any other pixel count aborts, so the fuzzer reports it.
    if (picture->pixels.size() != size_t(picture->width) * size_t(picture->height)) abort();
    // Scaling then runs into four sizes, from one pixel to 360 × 2.
    for (const auto [width, lines] : {std::pair{1, 1}, {7, 3}, {64, 90}, {360, 2}}) {
        std::vector<uint8_t> target(size_t(width) * size_t(lines));
        quorvel::ScalePicture(*picture, target.data(), width, lines);
    }
    return 0;
}
