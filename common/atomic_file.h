// Whole-file saves that never leave a half-written file behind.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Writes `bytes` into a new file beside `path`, flushes it to disk and renames
// it over `path`. Returns false, with the old file left whole, when the target
// is read-only (no write permission bit) or not a regular file, or when any
// create, write, flush, close or rename fails. A symbolic link is followed, so
// the file it names is replaced and the link stays. A new file gets the
// permissions of 0666 less the umask; an existing one keeps its own.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// Whether WriteFileAtomically may replace (or create) `path`: the target is a
// writable regular file or does not exist yet, and its folder takes new
// files. A save of several files asks this before writing the first one.
bool CanWriteAtomically(const std::string& path);

}  // namespace quorvel
