// A private folder in memory-backed storage for targets that must write
// files, removed when the process ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        std::string pattern =
            std::filesystem::exists("/dev/shm") ? "/dev/shm/quorvel-fuzz-XXXXXX" : "/tmp/quorvel-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) abort();
        static struct Cleanup {
            std::string path;
            ~Cleanup() { std::filesystem::remove_all(path); }
        } cleanup{pattern};
        return pattern;
    }();
    return dir;
}
