// Job files built by tests: a header and lines whose bytes tell where they
// came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/core_data_param.h"
#include "quorvel/job_header.h"

namespace testsupport {

JobHeader MakeHeader(uint32_t width, uint32_t height, uint32_t linebytes, uint32_t planes, bool kvrx = false);

// The byte at `offset` of a job file from MakeJobBytes: a pattern that
// differs between neighbouring bytes, lines and planes.
uint8_t PatternByte(uint64_t offset);

// Header area (48 or 256 bytes) followed by height x planes x linebytes
// bytes of PatternByte(offset).
std::vector<uint8_t> MakeJobBytes(const JobHeader& header);

// A record with the fields every job needs zeroed.
CoreDataParam MakeParam();

}  // namespace testsupport
