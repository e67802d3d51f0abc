// The clocks of the pass loop: wall time of the print and its loop, and each
// stage's CPU time and bytes in the thread that runs it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "host/print.h"

namespace host {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d);

// The stages of the pass loop, in their order; each worker keeps its own
// and the print adds them up at the end.
enum Stage { kRead, kMask, kExpand, kRotate, kCopy, kWrite, kDecode, kCount, kStageCount };
using StageTimes = std::array<StageTime, kStageCount>;

// Named stages, all at zero.
StageTimes NewStageTimes();

// Adds one worker's times and bytes to the total.
void AddStageTimes(StageTimes& total, const StageTimes& worker);

// Times one stage in the calling thread's CPU time: stage times stay honest
// when several threads run stages at once.
class StageClock {
public:
    StageClock(StageTime& stage, uint64_t bytes);
    ~StageClock();
    StageClock(const StageClock&) = delete;
    StageClock& operator=(const StageClock&) = delete;

private:
    StageTime& m_stage;
    double m_start;
};

}  // namespace host
