// The pass plan of a print: a band of printing lines that moves down the job
// by a feed per pass, and the head data of every pass.
#pragma once

#include <cstdint>
#include <string>

#include "host/head_layout.h"
#include "host/profile.h"
#include "quorvel/job_header.h"

namespace host {

struct PassPlan {
    int band = 0;       // H: printing lines of a pass
    int feed = 0;       // lines the band moves per pass
    int top = 0;        // skip rows above the band
    int planeRows = 0;  // rows of one channel plane in the pass buffer
    int passes = 0;     // passes that cover the job
    HeadLayout head;    // the head data of every pass
    // Job line that band row 0 of pass k prints (negative above the job).
    int64_t FirstLine(int k) const { return int64_t(k) * feed - (band - feed); }
};

// Completes the record from the job where the profile left a value open
// (bits per pixel, the band) and applies a pass count given on the command
// line (0: the profile's). HostError(kExitProfile) when the depths differ.
void FitProfileToJob(PrinterProfile& profile, const JobHeader& header, const std::string& jobName, int passes);

// The plan of a fitted profile; HostError(kExitProfile) when the band does
// not split into the pass count.
PassPlan MakePassPlan(const PrinterProfile& profile, const JobHeader& header);

class Args;

// The value of --passes (0 when not given); HostError(kExitUsage) unless it
// is a pass count the catalogue serves.
int PassCountOption(const Args& args, const std::string& command);

// Pass masks apply when the profile asks for them and a pass shares lines.
inline bool UsesMasks(const PrinterProfile& p) { return p.plan.mask == MaskOp::kRows && p.record.passcount > 1; }

}  // namespace host
