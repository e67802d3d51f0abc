/*
 * Generates a full template set from built-in patterns: thread and wave mask pairs, a cumulative
 * density table, a fog bitmap, and the fog and band cache files of the sample printer. Every
 * writer hands its bytes to one FolderWriter, which creates the parent folders and counts the
 * files; WriteTemplateFolder returns that count and RunTemplates prints it. The fog picture is
 * built once and serves both as the bitmap file and as the source of the SysData masks.
 */
#include "host/templates.h"

#include <cstdio>
#include <cstring>

#include "host/catalogue.h"
#include "host/cli.h"
#include "host/dither.h"
#include "host/job_file.h"
#include "host/pass_masks.h"
#include "host/picture.h"
#include "host/profile.h"

namespace host {
namespace {

class FolderWriter {
public:
    explicit FolderWriter(std::string dir) : m_dir(std::move(dir)) {}
    void Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
        const std::string path = m_dir + "/" + relative;
        // The path always contains '/', because m_dir is joined to the relative name with one.
        MakeFolders(path.substr(0, path.find_last_of('/')));
        WriteFileOrThrow(path, bytes.data(), bytes.size());
        ++m_files;
    }
    int Files() const { return m_files; }

private:
    std::string m_dir;
    int m_files = 0;
};

void WriteThread(FolderWriter& out) {
    for (const ThreadFile& f : ThreadCatalogue()) {
        // Only digit-2 entries drive the loop. Each writes its own pattern, and writes the Inverse
        // under the same entry's digit-1 name, so a digit-1 catalogue entry is never read here.
        if (f.digit != 2) continue;  // each pair is written together
        const std::vector<uint8_t> a = AtBits(SplitMask(f.group, f.lines), f.bits);
        ThreadFile b = f;
        b.digit = 1;
        out.Put("Template/THREAD/" + f.Name(), a);
        out.Put("Template/THREAD/" + b.Name(), Inverse(a));
    }
}

void WriteWave(FolderWriter& out) {
    for (const WaveClass& w : kWaveClasses) {
        const int oneBitBytes = int(quorvel::PackedLineBytes(w.width, 1));
        // Half of the dots in A, the other half in B.
        const std::vector<uint8_t> half = UniformPattern(oneBitBytes * 8, w.lines, 128);
        for (int bits : {1, 2}) {
            const std::vector<uint8_t> a = AtBits(half, bits);
            out.Put("Template/WAVE/" + std::to_string(w.fileA) + "b" + std::to_string(bits) + ".tb", a);
            out.Put("Template/WAVE/" + std::to_string(w.fileB) + "b" + std::to_string(bits) + ".tb", Inverse(a));
        }
    }
}

// Level b keeps about b / 255 of the dots; each level's dots include those
// of every lower level.
void WriteDensity(FolderWriter& out) {
    const size_t blockBytes = size_t(kDensityRows) * 32;
    std::vector<uint8_t> table(size_t(kDensityLevels) * blockBytes);
    std::vector<uint8_t> below(blockBytes, 0);
    for (int level = 0; level < kDensityLevels; ++level) {
        std::vector<uint8_t> dots = UniformPattern(256, kDensityRows, uint8_t(level));
        for (size_t i = 0; i < blockBytes; ++i) {
            // OR-ing in the level below keeps each level a superset of it; level 255 is all dots
            // whatever the pattern gives.
            dots[i] = level == 255 ? 0xFF : uint8_t(dots[i] | below[i]);
            below[i] = dots[i];
        }
        std::memcpy(&table[size_t(level) * blockBytes], dots.data(), blockBytes);
    }
    out.Put("Template/" + DensityFileName(1), table);
    out.Put("Template/" + DensityFileName(2), AtBits(table, 2));
}

// The fog picture: grey rising from the top row to the bottom row.
GreyPicture FogPicture() {
    GreyPicture p;
    p.width = 720;
    p.height = 90;
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        std::memset(&p.pixels[size_t(y) * size_t(p.width)], 255 * y / (p.height - 1), size_t(p.width));
    return p;
}

// Fog masks the cache modes of the fog builder read for the sample printer:
// "<head lines>_s<passes><variant>.data", 2-bit lines of 7200 pixels, as many
// lines as the builder asks for at its default strengths, and the band files.
void WriteSysData(FolderWriter& out, const GreyPicture& fog) {
    const PrinterProfile sample = SampleProfile();
    const int strengths[3] = {50, 80, 100};
    for (int passes : {1, 2, 3, 4, 6, 8, 12, 16}) {
        const int m = sample.record.passmultiple * passes;
        for (int variant = 0; variant < 3; ++variant) {
            // The strength's share of the head lines, rounded down to a multiple of m: strength 50
            // with m = 4 gives 50 * 180 / 100 = 90, then 90 / 4 * 4 = 88. A share smaller than m
            // gives 0 and no file.
            const int lines = strengths[variant] * kSampleFogHeadLines / 100 / m * m;
            if (lines <= 0) continue;
            const std::vector<uint8_t> mask = DitherPicture(ScalePicture(fog, 7200, lines), 2, 1800);
            out.Put("SysData/" + std::to_string(kSampleFogHeadLines) + "_s" + std::to_string(passes) +
                        std::to_string(variant) + ".data",
                    mask);
        }
    }
    const int bandLines = sample.record.nozzlesperrow * sample.record.rowspercolor;
    for (int k = 0; k < 3; ++k) {
        const std::vector<uint8_t> band = UniformPattern(7200, bandLines, uint8_t(64 * (k + 1)));
        out.Put("SysData/" + std::to_string(bandLines) + "_b" + std::to_string(k) + ".data", AtBits(band, 2));
    }
}

}  // namespace

int WriteTemplateFolder(const std::string& dir) {
    FolderWriter out(dir);
    WriteThread(out);
    WriteWave(out);
    const GreyPicture fog = FogPicture();
    out.Put("Template/IMG/fog.bmp", GreyBitmapBytes(fog));
    WriteDensity(out);
    WriteSysData(out, fog);
    return out.Files();
}

int RunTemplates(const Args& args) {
    const int files = WriteTemplateFolder(args.Positional()[0]);
    std::printf("templates: wrote %d files below %s\n", files, args.Positional()[0].c_str());
    return kExitOk;
}

}  // namespace host
