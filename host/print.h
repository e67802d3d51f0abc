// `quorvel-host print`: drives the core module through a whole job, pass by
// pass, into a head stream file, as a print server does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/coverage.h"
#include "host/delivery.h"

namespace host {

class Args;

int RunPrint(const Args& args);

struct PrintOptions {
    std::string job;
    std::string profile;  // empty or missing: the sample printer
    std::string home;     // the library's base folder (QUORVEL_HOME)
    std::string out = "print-out";
    std::string library;  // libQuorvelSell.so; empty: beside the build
    Delivery delivery = Delivery::kFile;
    uint32_t sectionLines = 0;  // sections mode; 0: the profile's or 64
    int passes = 0;             // overrides the profile's passcount
    bool coverage = true;
    bool previews = true;
    std::vector<int> previewPasses;  // passes written as pictures after masking
    bool progress = false;
    bool writeStream = true;
    double lockWait = 30.0;  // seconds to wait for the server lock
    int threads = 0;         // threads of the pass loop; 0: one per core
};

struct StageTime {
    const char* name = "";
    double seconds = 0;
    uint64_t bytes = 0;
};

struct PrintResult {
    std::string headline;                                  // what was printed with which printer
    uint32_t width = 0, height = 0, planes = 0, bits = 0;  // the job
    int passCount = 0;                                     // the pass plan: passes per band position
    int band = 0;                                          // lines of a pass
    int feed = 0;                                          // lines the band moves per pass
    int passes = 0;                                        // passes that cover the job
    int threads = 1;                                       // threads of the pass loop
    uint64_t bytesIn = 0;                                  // image bytes of the job
    uint64_t bytesOut = 0;                                 // bytes of the head stream
    double seconds = 0;                                    // the whole pass loop, wall time
    double printSeconds = 0;                               // the whole print: checks, pass loop, coverage and previews
    double memoryBandwidth = 0;                            // memcpy bytes per second, same run
    std::vector<StageTime> stages;                         // CPU time of each stage, all threads
    // Head-stream bytes per second over memcpy's.
    double HeadDataShare() const;
    std::string streamPath;
    std::string logPath;
    int logRecords = 0;
    std::optional<CoverageReport> coverage;
    std::vector<std::string> previews;
    std::string Summary() const;
};

// Runs the print; HostError on every failure.
PrintResult Print(const PrintOptions& options);

}  // namespace host
