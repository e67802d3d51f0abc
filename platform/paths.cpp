/*
 * Locates the executable and base folders and maps drive-letter dump paths below the dump root,
 * rebuilding each path one folder at a time so that every folder takes the spelling already on
 * disk.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace platform {

std::string ExecutablePath() {
    std::vector<char> buf(4096);
    // readlink adds no terminating NUL, so the string takes the returned length; a failed call
    // gives the empty path.
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string ParentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

static std::optional<std::string> NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::string BaseFolder() {
    if (auto home = NonEmptyEnv("QUORVEL_HOME")) return *home;
    return ParentFolder(ExecutablePath());
}

std::optional<std::string> DumpRoot() { return NonEmptyEnv("QUORVEL_DUMP_DIR"); }

static bool StartsWithDrive(const std::string& path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

// The entry of `folder` whose name equals `name` ignoring case, or `name`.
static std::string MatchFolderName(const std::string& folder, const std::string& name) {
    // An unreadable or missing folder keeps name; of several entries equal to name but for case,
    // the last one read wins unless an exact match stops the search.
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return name;
    std::string found = name;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            if (found == name) break;
        }
    }
    closedir(dir);
    return found;
}

std::optional<std::string> ResolveDumpPath(const std::string& path) {
    if (!StartsWithDrive(path)) return path;
    auto root = DumpRoot();
    if (!root) return std::nullopt;

    std::vector<std::string> parts;
    std::string part;
    // substr(3) drops the drive, colon and separator; a doubled separator makes an empty part that
    // is not kept, and the text after the last separator stays in part as the file name.
    for (const char c : path.substr(3)) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    std::string resolved = *root;
    // With root /d, "E:\logs\x.bin" becomes /d, then logs as spelled in /d, then /x.bin; the file
    // name itself is never matched.
    for (const auto& folder : parts) resolved += '/' + MatchFolderName(resolved, folder);
    return resolved + '/' + part;
}

}  // namespace platform
