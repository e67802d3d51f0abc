// The host's printer profile reader. A profile is either refused with a
// HostError carrying the profile exit code and naming the file, or read
// whole: the profile text it gives back reads again to the same record and
// settings, and passes every check a second time.
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/cli.h"
#include "host/profile.h"
#include "scratch_dir.h"
#include "write_bytes.h"

namespace {

host::PrinterProfile LoadOrRefuse(const std::string& path, bool& refused) {
    refused = false;
    try {
        return host::LoadProfile(path);
    } catch (const host::HostError& e) {
        if (e.Code() != host::kExitProfile || std::string(e.what()).rfind(path, 0) != 0) abort();
        refused = true;
        return {};
    }
}

bool SameSettings(const host::PrinterProfile& a, const host::PrinterProfile& b) {
    return std::memcmp(&a.record, &b.record, sizeof a.record) == 0 && a.plan.mask == b.plan.mask &&
           a.plan.templateSet == b.plan.templateSet && a.plan.dropLevel == b.plan.dropLevel &&
           std::memcmp(&a.rotate, &b.rotate, sizeof a.rotate) == 0 && std::memcmp(&a.copy, &b.copy, sizeof a.copy) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchDir() + "/profile.ini";
    WriteBytes(path, data, size);
    bool refused = false;
    const host::PrinterProfile profile = LoadOrRefuse(path, refused);
    if (refused) return 0;

    const std::string again = ScratchDir() + "/again.ini";
    const std::string text = host::ProfileText(profile);
    WriteBytes(again, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const host::PrinterProfile reread = LoadOrRefuse(again, refused);
    if (refused || !SameSettings(profile, reread)) abort();
    return 0;
}
