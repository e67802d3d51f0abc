// A job file with a random parameter record: the record is the input's first
// 384 bytes, the job file the rest.
#include <cstring>

#include "frame/core_layer.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CoreDataParam param{};
    const size_t recordBytes = size < sizeof param ? size : sizeof param;
    std::memcpy(&param, data, recordBytes);
    param.jobmode = 0;  // a job the reader neither splits into sections nor deletes
    MemoryFile job(data + recordBytes, size - recordBytes);

    quorvel::CQuorvelCoreLayer core;
    core.SetCoreDataParam(&param);
    core.OpenJob(job.Path().c_str());
    uint64_t readable = 0;
    core.GetJobDataSize(&readable);
    quorvel::JobReader& reader = core.Reader();
    for (const int64_t offset : {int64_t(48), int64_t(readable) / 2, int64_t(readable) - 1})
        reader.FetchLine(offset);
    core.CloseJob();
    return 0;
}
