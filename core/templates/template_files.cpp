/*
 * Builds paths below the base folder and reads template files from them. Mask files are read
 * straight into a caller's buffer; system-data files go into a vector sized to the whole file.
 */
#include "templates/template_files.h"

#include <sys/stat.h>

#include <new>

#include "platform/mapped_file.h"
#include "platform/paths.h"

namespace quorvel {

std::string BaseFolderPath(const std::string& below) { return platform::BaseFolder() + "/" + below; }

bool ReadMaskFile(const std::string& path, uint8_t* dst, size_t bytes) {
    platform::File file;
    if (!file.OpenReadWrite(path)) return false;
    struct stat st {};
    // Directories and other non-regular files are refused before any byte is read.
    if (fstat(file.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return file.Read(dst, bytes) == bytes;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    platform::File file;
    if (!file.OpenRead(path)) return std::nullopt;
    const int64_t size = file.Size();
    // A negative size from the platform layer yields nothing rather than an empty vector.
    if (size < 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    // A size too large to allocate is reported as nothing instead of letting bad_alloc reach the
    // caller.
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    return bytes;
}

}  // namespace quorvel
