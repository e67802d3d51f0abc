/*
 * Keeps CPU seconds and byte counts for each stage. A StageClock adds its bytes when it is built
 * and the thread CPU time that passed when it is destroyed, so a stage is timed by scoping one
 * around it.
 */
#include "host/stage_clock.h"

#include <time.h>

namespace host {
namespace {

// Indexed by Stage, so the order must stay that of the enum.
const char* const kStageNames[kStageCount] = {"read", "mask", "expand", "rotate", "copy", "write", "decode", "count"};

// CPU seconds of the calling thread.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

StageTimes NewStageTimes() {
    StageTimes t;
    for (int i = 0; i < kStageCount; ++i) t[size_t(i)].name = kStageNames[i];
    return t;
}

void AddStageTimes(StageTimes& total, const StageTimes& worker) {
    for (size_t i = 0; i < total.size(); ++i) {
        total[i].seconds += worker[i].seconds;
        total[i].bytes += worker[i].bytes;
    }
}

StageClock::StageClock(StageTime& stage, uint64_t bytes) : m_stage(stage), m_start(ThreadCpuSeconds()) {
    m_stage.bytes += bytes;
}

StageClock::~StageClock() { m_stage.seconds += ThreadCpuSeconds() - m_start; }

}  // namespace host
