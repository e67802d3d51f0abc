// Runs cases at every processor level this machine has: the kernels of
// each level against the plain level (or against a model), one trace per
// level so a failure names it.
#pragma once

#include <gtest/gtest.h>

#include "platform/simd_level.h"

namespace testsupport {

// body(level) at every level this processor runs, lowest first.
template <class Body>
void ForEachMachineLevel(Body body) {
    for (platform::SimdLevel level : platform::kSimdLevels) {
        if (!platform::LevelRuns(level)) continue;
        SCOPED_TRACE(std::string("level ") + platform::SimdLevelName(level));
        body(level);
    }
}

// run(level) at every level above plain gives what it gives at plain.
template <class Run>
void ExpectSameAtEveryLevel(Run run) {
    const auto plain = run(platform::SimdLevel::Plain);
    ForEachMachineLevel([&](platform::SimdLevel level) {
        if (level != platform::SimdLevel::Plain) {
            EXPECT_EQ(run(level), plain);
        }
    });
}

}  // namespace testsupport
