// The library's head data checked against the virtual printer before a
// print: one pass of random dots goes through the rotation and the copy with
// the print's own descriptors and is read back as the heads would fire it.
// A profile whose dots do not come back as they went in is refused before
// its first pass.
#pragma once

#include "host/pass_plan.h"
#include "host/profile.h"
#include "quorvel/core_module.h"

namespace host {

// HostError(kExitProfile) naming the profile's keys, the descriptors and the
// first dot that did not come back; `core` has the profile's record set.
void ProbeHeadData(CCoreModuleVirtual* core, const PrinterProfile& profile, const PassPlan& plan,
                   const std::string& job);

}  // namespace host
