// The printer profile: an INI file with every field of the core data
// parameter record by its name ([record]), the pass plan ([plan]) and the
// settings of the rotation and copy descriptors ([rotate], [copy]). A
// missing file means the built-in sample printer.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "quorvel/core_data_param.h"

namespace host {

class Args;

enum class MaskOp { kNone, kRows };

struct PassPlanSettings {
    MaskOp mask = MaskOp::kRows;  // applied when the pass count is above 1
    int templateSet = 0;          // argument of LoadThreadTemplate
    int dropLevel = 3;            // level of ExpandTo2Bit for 1-bit jobs
};

struct RotateSettings {
    int unit288 = 0;
    int direction = 1;
    int reverse = 0;
    int bitoffset = 0;
    int extraoffset = 0;
};

struct CopySettings {
    int linemode = 0;
    int paired = 0;
    int arrangement = 1;
    int keeporder = 1;
    int feedcheck = 0;
};

struct PrinterProfile {
    std::string source;  // the file, or "sample printer"
    CoreDataParam record{};
    std::set<std::string> given;  // record keys the file set
    PassPlanSettings plan;
    RotateSettings rotate;
    CopySettings copy;
};

// "1, 2, 3, 4, 6, 8, 12 or 16": the pass counts the catalogue serves.
std::string PassCountsText();

// The built-in sample printer.
PrinterProfile SampleProfile();

// Reads `path` over the sample printer's values; a path that does not exist
// gives the sample printer. HostError(kExitProfile) names the file, line and
// key of an unknown section or key or a bad value.
PrinterProfile LoadProfile(const std::string& path);

// `quorvel-host profile`: the profile as text, or with --check JOB the
// check print runs before its first pass.
int RunProfile(const Args& args);

// The profile as INI text (every key the loader knows, with its value).
std::string ProfileText(const PrinterProfile& profile);

}  // namespace host
