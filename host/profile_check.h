// The check of a printer profile against a job before the first pass: every
// combination that the library would refuse or misplace, or whose pass masks
// would not print every dot exactly once, is refused with the keys, the job's
// size and the rule. `print` runs it, and `profile --check JOB` alone.
#pragma once

#include <optional>
#include <string>

#include "host/pass_masks.h"
#include "host/pass_plan.h"
#include "host/profile.h"
#include "quorvel/job_header.h"

namespace host {

// The pass masks a print of the profile applies: the catalogue pair that
// head kind 0x1000 loads from `home`, or the host's own for the other head
// kinds; nullopt when the print applies none. HostError(kExitTemplates) when
// a catalogue file is missing or short.
std::optional<PassMasks> PassMasksFor(const PrinterProfile& profile, const PassPlan& plan, const std::string& home);

// HostError(kExitProfile) naming the keys, the job and the rule when the
// profile cannot print the job dot for dot; `masks` as PassMasksFor gives.
void CheckProfileForJob(const PrinterProfile& profile, const PassPlan& plan, const JobHeader& header,
                        const std::string& jobName, const std::optional<PassMasks>& masks);

// Everything a print decides before its first pass.
struct PrintSetup {
    JobHeader header{};
    PrinterProfile profile;
    std::string home;  // the template folder
    PassPlan plan;
    std::optional<PassMasks> masks;
};

// Reads the job's header and the profile (empty or missing: the sample
// printer), fits the profile to the job with `passes` (0: the profile's),
// finds the template folder (`home`, else $QUORVEL_HOME) and checks that
// the profile prints the job dot for dot; `command` names the caller in
// messages. HostError with the exit code of the first failure.
PrintSetup PreparePrint(const std::string& job, const std::string& profile, int passes, const std::string& home,
                        const std::string& command);

}  // namespace host
