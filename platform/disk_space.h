#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Bytes free for the caller on the volume that holds `folder`; empty when
// the folder cannot be examined.
std::optional<uint64_t> FreeBytes(const std::string& folder);

}  // namespace platform
