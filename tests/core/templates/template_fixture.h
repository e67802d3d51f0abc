// A template set over its own base folder in a temporary directory, with
// helpers that put template, picture and SysData files into it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/job_file.h"
#include "support/temp_dir.h"
#include "templates/template_set.h"

namespace templatetest {

// Bytes that differ from file to file and from offset to offset.
inline std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t(seed * 31 + i * 7 + (i >> 8) * 13);
    return out;
}

inline std::vector<uint8_t> Inverse(std::vector<uint8_t> bytes) {
    for (auto& b : bytes) b = uint8_t(~b);
    return bytes;
}

inline void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A bitmap laid out the way the fog reader expects: headers, a 1024-byte
// palette, then `pixels` (rows as given).
inline std::vector<uint8_t> MakeBitmap(int32_t width, int32_t height, uint16_t bits,
                                       const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> file(1078 + pixels.size(), 0);
    file[0] = 'B', file[1] = 'M';
    Put32(file, 2, uint32_t(1078 + pixels.size()));
    Put32(file, 10, 1078);
    Put32(file, 14, 40);
    Put32(file, 18, uint32_t(width));
    Put32(file, 22, uint32_t(height));
    file[26] = 1;
    file[28] = uint8_t(bits), file[29] = uint8_t(bits >> 8);
    std::copy(pixels.begin(), pixels.end(), file.begin() + 1078);
    return file;
}

class TemplateFolder : public ::testing::Test {
protected:
    TemplateFolder() : m_home("QUORVEL_HOME", m_dir.Path()), m_param(testsupport::MakeParam()) {
        m_set.SetCoreDataParam(&m_param);
    }

    // Writes a file below the base folder, making its folders.
    std::string Put(const std::string& below, const std::vector<uint8_t>& bytes) {
        const std::string path = m_dir / below;
        testsupport::MakeDirs(path.substr(0, path.find_last_of('/')));
        testsupport::WriteFile(path, bytes);
        return path;
    }

    void PutFogPicture(int width, int height, const std::vector<uint8_t>& pixels) {
        Put("Template/IMG/fog.bmp", MakeBitmap(width, height, 8, pixels));
    }

    // Copies the current pair out with the plain copy (expanded 0).
    void CopyPair(size_t bytes, std::vector<uint8_t>& a, std::vector<uint8_t>& b) {
        a.assign(bytes, 0x5A);
        b.assign(bytes, 0x5A);
        ASSERT_NE(m_set.GetTemplateData(a.data(), b.data(), 0, 0), nullptr);
    }

    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_home;
    CoreDataParam m_param;
    quorvel::TemplateSet m_set;
};

}  // namespace templatetest
