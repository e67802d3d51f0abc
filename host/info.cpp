// `quorvel-host info FILE`: a job header with its derived values, the pages
// of a TIFF picture, or the geometry of a template file; as text or, with
// --json, as one JSON object.
#include "host/info.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/catalogue.h"
#include "host/cli.h"
#include "host/job_file.h"
#include "host/tiff_picture.h"

namespace host {
namespace {

using Json = nlohmann::ordered_json;

void PrintLines(const std::string& title, const std::vector<std::string>& lines) {
    std::printf("%s\n", title.c_str());
    for (const auto& line : lines) std::printf("  %s\n", line.c_str());
}

void PrintJson(const Json& object) { std::printf("%s\n", object.dump(2).c_str()); }

// Section files skip the file size and completeness fields, because a section holds only part of
// the job.
Json JobJson(const std::string& path, const JobHeader& h, bool section) {
    char magic[16];
    // Any magic other than KVRX is shown as eight hex digits.
    std::snprintf(magic, sizeof magic, "0x%08X", h.magic);
    Json j = {{"file", path},
              {"kind", section ? "section" : "job"},
              {"magic", h.magic == kJobMagicKVRX ? "KVRX" : magic},
              {"header_size", JobHeaderSize(h)},
              {"width", h.width},
              {"height", h.height},
              {"linebytes", h.linebytes},
              {"colorplanes", h.colorplanes},
              {"bits_per_pixel", JobBitsPerPixel(h)},
              {"line_stride", JobLineStride(h)},
              {"complete_size", JobCompleteSize(h)}};
    if (!section) {
        const int64_t size = FileSize(path);
        j["file_size"] = size;
        // A missing file, size -1, counts as incomplete.
        j["complete"] = size >= 0 && uint64_t(size) == JobCompleteSize(h);
    }
    return j;
}

Json TiffJson(const std::string& path, const std::vector<TiffPage>& pages, const std::string& refused) {
    Json list = Json::array();
    for (const TiffPage& p : pages) {
        Json page = {{"width", p.width}, {"height", p.height},          {"kind", p.kind},
                     {"bits", p.bits},   {"samples", p.samples},        {"separate_planes", p.separate},
                     {"tiled", p.tiled}, {"compression", p.compression}};
        // Missing resolution or tiling becomes JSON null, so every page object has the same keys.
        page["resolution"] = p.hasResolution ? Json{{"x", p.xres}, {"y", p.yres}, {"unit", p.unit}} : Json(nullptr);
        page["tile"] = p.tiled ? Json{{"width", p.tileWidth}, {"length", p.tileLength}} : Json(nullptr);
        list.push_back(page);
    }
    // readable is true exactly when refused is empty.
    return {{"file", path}, {"kind", "tiff"}, {"pages", list}, {"readable", refused.empty()}, {"refused", refused}};
}

void ShowTiff(const std::string& path, bool json) {
    std::string refused;
    const std::vector<TiffPage> pages = DescribeTiff(path, refused);
    if (json) {
        PrintJson(TiffJson(path, pages, refused));
    } else {
        std::vector<std::string> lines;
        for (size_t i = 0; i < pages.size(); ++i)
            lines.push_back("page " + std::to_string(i + 1) + ": " + pages[i].text);
        PrintLines(path + ": TIFF file, " + std::to_string(pages.size()) + (pages.size() == 1 ? " page" : " pages"),
                   lines);
    }
    // The pages are printed first; only then does a refusal fail the command with kExitInput.
    if (!refused.empty()) throw HostError(kExitInput, refused);
}

}  // namespace

int RunInfo(const Args& args) {
    const std::string path = args.Positional()[0];
    const bool json = args.Has("json");
    // FileSize returns -1 on any stat failure, reported here as no such file.
    if (FileSize(path) < 0) throw HostError(kExitInput, path + ": no such file");
    // The kinds are tried in order: template, then TIFF, and only a file that is neither is read
    // as a job header.
    if (const auto described = DescribeTemplateFile(path)) {
        if (json) PrintJson({{"file", path}, {"kind", "template"}, {"description", *described}});
        else PrintLines(path + ": template file", *described);
        return kExitOk;
    }
    if (LooksLikeTiff(path)) {
        ShowTiff(path, json);
        return kExitOk;
    }
    const JobHeader header = ReadJobHeader(path);
    // A path containing "~section", the suffix SectionFileName adds, is taken as a section file.
    const bool section = path.find("~section") != std::string::npos;
    if (json) PrintJson(JobJson(path, header, section));
    else
        PrintLines(path + (section ? ": section file of a job" : ": job file"),
                   DescribeJob(header, section ? -1 : FileSize(path)));
    // The description is printed before the checks, so a bad header is still shown before the
    // error; a section's header is checked, but not its size.
    CheckJobHeader(header, path);
    if (!section) CheckJobFile(path);
    return kExitOk;
}

}  // namespace host
