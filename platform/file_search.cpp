/*
 * Lists one folder with readdir and keeps the names that start with the stem's base plus prefix
 * and end with suffix, using plain string comparison. Files are then deleted one at a time with a
 * pause after each.
 */
#include "platform/file_search.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

std::vector<std::string> FindStemFiles(const std::string& stem, std::string_view prefix, std::string_view suffix) {
    const auto slash = stem.find_last_of('/');
    // A stem without '/' is searched in the current folder and its matches come back as bare
    // names; otherwise the folder keeps its trailing slash.
    const std::string folder = slash == std::string::npos ? "." : stem.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
    const std::string head = base + std::string(prefix);

    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        // The length check rejects overlaps: with head "a.prn_" and suffix "_x", the name
        // "a.prn_x" starts and ends right but is too short.
        if (name.size() >= head.size() + suffix.size() && name.starts_with(head) && name.ends_with(suffix)) {
            found.push_back(slash == std::string::npos ? std::string(name) : folder + std::string(name));
        }
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

int DeleteFiles(const std::vector<std::string>& paths, int pauseMs) {
    int deleted = 0;
    for (const auto& path : paths) {
        if (unlink(path.c_str()) == 0) ++deleted;
        // The pause also follows a failed deletion.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return deleted;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
