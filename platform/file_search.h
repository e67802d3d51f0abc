// Finding and deleting the files that belong to one stem.
//
// A stem is a path like "/jobs/a.prn"; its files are named "a.prn" + prefix
// + anything + suffix in the stem's folder. The stem is compared literally,
// so characters like '*', '?' or '[' in it never widen the match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Full paths of the files named stem + prefix + X + suffix (X may be empty),
// sorted by name.
std::vector<std::string> FindStemFiles(const std::string& stem, std::string_view prefix, std::string_view suffix);

// Deletes each file, pausing `pauseMs` milliseconds after each deletion
// attempt; returns how many were deleted.
int DeleteFiles(const std::vector<std::string>& paths, int pauseMs);

bool FileExists(const std::string& path);

}  // namespace platform
