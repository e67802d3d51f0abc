/*
 * Builds job files for tests. MakeHeader fills a zeroed header with the given sizes and, if asked,
 * the KVRX magic. MakeJobBytes sizes a buffer with JobCompleteSize, fills every byte with
 * PatternByte of its offset, then copies the header over the start.
 */
#include "support/job_file.h"

#include <cstring>

namespace testsupport {

JobHeader MakeHeader(uint32_t width, uint32_t height, uint32_t linebytes, uint32_t planes, bool kvrx) {
    JobHeader h{};
    h.magic = kvrx ? kJobMagicKVRX : 0;
    h.width = width;
    h.height = height;
    h.linebytes = linebytes;
    h.colorplanes = planes;
    return h;
}

uint8_t PatternByte(uint64_t offset) { return static_cast<uint8_t>((offset * 2654435761u) >> 13 ^ offset); }

std::vector<uint8_t> MakeJobBytes(const JobHeader& header) {
    std::vector<uint8_t> bytes(JobCompleteSize(header));
    for (uint64_t i = 0; i < bytes.size(); ++i) bytes[i] = PatternByte(i);
    // The header is copied last so it replaces the pattern at the start. Bytes past sizeof header
    // keep their pattern values.
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

CoreDataParam MakeParam() {
    CoreDataParam p{};
    p.bitsperpixel = 1;
    p.passcount = 1;
    p.linefactor = 1;
    return p;
}

}  // namespace testsupport
