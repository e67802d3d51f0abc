// `quorvel-host print --json`: the print's summary as one JSON object, for
// scripts and monitoring.
#pragma once

#include <string>

#include "host/print.h"

namespace host {

// The summary of `result` as one JSON object (no trailing newline).
std::string PrintResultJson(const PrintResult& result);

}  // namespace host
