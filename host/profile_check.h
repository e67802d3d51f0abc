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

}  // namespace host
