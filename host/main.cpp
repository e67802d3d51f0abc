// quorvel-host: stands in for the print server and drives the core module.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/library.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: quorvel-host demo-job FILE   write a small 1-bit job file\n"
                 "       quorvel-host size FILE       open a job and print its readable size\n");
    return 2;
}

int WriteDemoJob(const char* path) {
    JobHeader header{};
    header.width = 800;
    header.linebytes = 100;
    header.height = 64;
    header.colorplanes = 4;
    std::vector<char> bytes(JobCompleteSize(header), 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    for (size_t i = JobHeaderSize(header); i < bytes.size(); ++i) bytes[i] = char(i * 37 >> 3);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "quorvel-host: cannot write %s\n", path);
        return 1;
    }
    std::printf("wrote %s: %u x %u pixels, %u planes\n", path, header.width, header.height,
                header.colorplanes);
    return 0;
}

int ShowSize(const char* path) {
    host::CoreLibrary library(host::DefaultLibraryPath());
    if (!library.Loaded()) {
        std::fprintf(stderr, "quorvel-host: %s\n", library.Error().c_str());
        return 1;
    }
    CCoreModuleVirtual* core = library.Create();
    if (core == nullptr) {
        std::fprintf(stderr, "quorvel-host: the core module made no object\n");
        return 1;
    }
    CoreDataParam param{};
    core->SetCoreDataParam(&param);
    const int opened = core->OpenJob(path);
    uint64_t readable = 0;
    const int known = core->GetJobDataSize(&readable);
    core->CloseJob();
    library.Destroy(core);
    if (!known) {
        std::fprintf(stderr, "quorvel-host: %s: not a readable job file\n", path);
        return 1;
    }
    std::printf("%s: %llu bytes readable%s\n", path, static_cast<unsigned long long>(readable),
                opened ? "" : " (no density template)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    const std::string verb = argv[1];
    if (verb == "demo-job") return WriteDemoJob(argv[2]);
    if (verb == "size") return ShowSize(argv[2]);
    return Usage();
}
