/*
 * Asks statvfs about the folder, or about the current folder when the name is empty, and
 * multiplies the blocks free to unprivileged callers by the fragment size.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

namespace platform {

std::optional<uint64_t> FreeBytes(const std::string& folder) {
    struct statvfs st {};
    if (statvfs(folder.empty() ? "." : folder.c_str(), &st) != 0) return std::nullopt;
    return uint64_t{st.f_bavail} * st.f_frsize;
}

}  // namespace platform
