// Reading the template set's files below the base folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The base folder joined with a path below it, e.g. "Template/THREAD/2P1_2.tb".
std::string BaseFolderPath(const std::string& below);

// Reads exactly `bytes` bytes from the start of a mask file into dst. The
// file is opened for reading and writing, so a read-only file (no write
// permission bit at all) counts as missing, also for root, whom the system
// would let write it. Bytes beyond `bytes` are ignored; false when the file
// cannot be opened or is shorter.
bool ReadMaskFile(const std::string& path, uint8_t* dst, size_t bytes);

// The whole of a system-data file; nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

}  // namespace quorvel
