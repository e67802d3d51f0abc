// Writes fuzz input to a file for code that reads files by name.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}
