/*
 * Saves a file by writing a temporary file beside the target, flushing it and renaming it over the
 * target, so the path holds either the old bytes or the new ones. WriteFileAtomically first
 * resolves a symbolic link with ResolveTarget, then takes the new file's mode from TargetMode,
 * which also refuses targets that must not be replaced. CanWriteAtomically runs the same two
 * checks and adds a folder permission test, without writing anything.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace quorvel {

namespace {

// The file a save really replaces: the target of a symbolic link, else the
// path itself.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself rather than its target; when realpath fails, for example on a
    // dangling link, the path is used as given.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Mode for the new file, or -1 when the existing target must not be replaced.
int TargetMode(const std::string& target) {
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) return -1;
        // The umask can only be read by setting it, so it is set to 0 and put back at once; a
        // umask of 022 gives mode 0644.
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<int>(0666 & ~mask);
    }
    // Keeps the permission, setuid, setgid and sticky bits of the existing file.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        // A write cut short by a signal is retried; a write of zero bytes counts as failure so the
        // loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
}

void SyncFolderOf(const std::string& target) {
    const int fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    if (path.empty()) return false;
    const std::string target = ResolveTarget(path);
    const int mode = TargetMode(target);
    if (mode < 0) return false;
    // The temporary name sits in the target's folder, so the rename stays on one file system.
    std::string temp = target + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    // close runs even after an earlier failure, and its own failure also fails the save.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here is ignored because the
    // new file is already in place.
    SyncFolderOf(target);
    return true;
}

bool CanWriteAtomically(const std::string& path) {
    if (path.empty()) return false;
    const std::string target = ResolveTarget(path);
    // Creating the temporary file and renaming it both need write and search permission on the
    // folder.
    return TargetMode(target) >= 0 && access(FolderOf(target).c_str(), W_OK | X_OK) == 0;
}

}  // namespace quorvel
