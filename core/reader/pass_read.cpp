#include "reader/job_reader.h"

namespace quorvel {

// The pass read is not built yet: every read fails.
int JobReader::ReadPass(uint8_t*, int, int, int, int, const uint32_t*, int, int) { return 0; }

}  // namespace quorvel
