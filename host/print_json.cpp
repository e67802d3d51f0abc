/*
 * Turns a PrintResult into indented JSON for `print --json`. PrintResultJson builds one object
 * from the result's fields, with helpers for the stage list and the coverage report. A missing
 * stream path or coverage report becomes null.
 */
#include "host/print_json.h"

#include <nlohmann/json.hpp>

#include "platform/simd_level.h"

namespace host {
namespace {

using nlohmann::json;

// One object per stage, in the order of r.stages; cpu_seconds is that stage's time summed over all
// threads.
json StagesJson(const PrintResult& r) {
    json stages = json::array();
    for (const StageTime& st : r.stages)
        stages.push_back({{"name", st.name}, {"cpu_seconds", st.seconds}, {"bytes", st.bytes}});
    return stages;
}

json CoverageJson(const CoverageReport& c) {
    // "promise" names the rule the coverage check held the dots to, from everyPass.
    return {{"promise", c.everyPass ? "every covering pass" : "exactly once"},
            {"dots", c.dots},
            {"once", c.once},
            {"more_than_once", c.multiple},
            {"never", c.never},
            {"wrong_drop_size", c.wrongSize},
            {"stray", c.stray},
            {"exact", c.Exact()},
            {"where", c.where}};
}

}  // namespace

std::string PrintResultJson(const PrintResult& r) {
    json j = {
        {"headline", r.headline},
        {"job", {{"width", r.width}, {"height", r.height}, {"planes", r.planes}, {"bits", r.bits}}},
        {"pass_plan", {{"pass_count", r.passCount}, {"band_lines", r.band}, {"feed_lines", r.feed}}},
        {"passes", r.passes},
        {"threads", r.threads},
        {"kernels", platform::SimdLevelName(platform::ActiveLevel())},
        {"bytes_in", r.bytesIn},
        {"bytes_out", r.bytesOut},
        {"wall_seconds", r.seconds},
        {"print_wall_seconds", r.printSeconds},
        {"stages", StagesJson(r)},
        {"memory_bandwidth_bytes_per_second", r.memoryBandwidth},
        {"head_data_share_of_memory_bandwidth", r.HeadDataShare()},
        {"stream", r.streamPath.empty() ? json(nullptr) : json(r.streamPath)},
        {"log", {{"path", r.logPath}, {"records", r.logRecords}}},
        {"coverage", r.coverage ? CoverageJson(*r.coverage) : json(nullptr)},
        {"previews", r.previews},
    };
    // Indents by two spaces and adds no trailing newline.
    return j.dump(2);
}

}  // namespace host
