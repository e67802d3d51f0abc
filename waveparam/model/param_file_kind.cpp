#include "waveparam/model/param_file_kind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/ini_file.h"

namespace quorvel {

namespace {

// Walks the file byte by byte, line by line, remembering only what the
// current line has shown so far, so a file of any size and line length
// takes constant memory.
class LineScanner {
public:
    // False once a NUL byte has been seen.
    bool Feed(const unsigned char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] == 0) return false;
            Step(bytes[i]);
        }
        return true;
    }
    bool FoundParamLine() const { return m_found; }

private:
    enum class State { kLineStart, kKeyCandidate, kRestOfLine };

    void Step(unsigned char c) {
        if (c == '\n') {
            m_state = State::kLineStart;
            return;
        }
        switch (m_state) {
        case State::kLineStart:
            if (std::strchr(" \t\r\v\f", c) != nullptr) return;
            m_found = m_found || c == '[' || c == '=';
            m_state = c == '[' || c == ';' ? State::kRestOfLine : State::kKeyCandidate;
            return;
        case State::kKeyCandidate: m_found = m_found || c == '='; return;
        case State::kRestOfLine: return;
        }
    }

    State m_state = State::kLineStart;
    bool m_found = false;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The length of a byte-order mark at the start of `bytes`, as the parameter
// tool's reading skips it.
size_t MarkLength(const unsigned char* bytes, size_t count) {
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return 3;
    if (count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) return 2;
    return 0;
}

}  // namespace

bool MayBeParamFile(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return true;
    LineScanner scanner;
    unsigned char buffer[64 * 1024];
    bool first = true;
    size_t content = 0;  // bytes after the mark
    while (const size_t got = std::fread(buffer, 1, sizeof buffer, file.get())) {
        const size_t skip = first ? MarkLength(buffer, got) : 0;
        first = false;
        content += got - skip;
        if (!scanner.Feed(buffer + skip, got - skip)) return false;
    }
    if (std::ferror(file.get())) return true;  // unreadable: loads as an empty set
    return content == 0 || scanner.FoundParamLine();
}

bool HoldsParamSet(const std::string& path) {
    CIniFile ini(CIniFile::ByteOrderMark::kSkip);
    ini.SetFileName(path);
    if (!ini.ReadIniFile()) return true;
    const std::vector<std::string> lines = ini.GetLines();
    const bool blank = std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find_first_not_of(" \t\r\v\f") == std::string::npos;
    });
    bool counted = false;
    ini.ForEachKey("GENERAL_PARAMS",
                   [&](std::string_view name, std::string_view) { counted = counted || name == "nHeadTypeNums"; });
    return blank || counted;
}

}  // namespace quorvel
