// What a print shows as text: the progress bar while the passes are written
// and the summary at the end (PrintResult::Summary).
#pragma once

#include <cstdint>

namespace host {

// Redraws the progress bar on standard error: `done` of `total` passes
// written in `seconds`, `bytes` of the job through.
void ShowProgress(int done, int total, double seconds, uint64_t bytes);

}  // namespace host
