// Whole files as byte strings, for tests that compare file contents.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace texttest {

inline std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = testsupport::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

inline void WriteText(const std::string& path, const std::string& text) {
    testsupport::WriteFile(path, {text.begin(), text.end()});
}

}  // namespace texttest
