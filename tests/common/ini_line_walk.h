// The INI line rules written out as a plain walk over the list of lines, with
// no index: the reference that the indexed CIniFile must agree with, in the
// tests and in the benchmark.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace inireference {

class LineWalkIni {
public:
    std::vector<std::string> lines;
    bool fileOk = true;

    // Text-mode read of a whole file: an optional mark skipped, CR LF as LF.
    void Load(const std::string& bytes, bool skipByteOrderMark) {
        size_t start = 0;
        if (skipByteOrderMark) {
            if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) start = 2;
            else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
        }
        lines.clear();
        std::string current;
        bool pending = false;
        for (size_t i = start; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                if (!current.empty() && current.back() == '\r') current.pop_back();
                lines.push_back(current);
                current.clear();
                pending = false;
            } else {
                current += bytes[i];
                pending = true;
            }
        }
        if (pending) lines.push_back(current);
        fileOk = true;
    }

    std::string Save() const {
        std::string out;
        for (const std::string& line : lines) {
            for (char c : line) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
            out += "\r\n";
        }
        return out;
    }

    std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) const {
        if (!fileOk) return fallback;
        size_t i = 0;
        while (i < lines.size() && !IsHeaderNamed(lines[i], section)) ++i;
        if (i == lines.size()) return fallback;
        for (++i; i < lines.size(); ++i) {
            std::string_view name, value;
            const Kind kind = Classify(lines[i], name, value);
            if (kind == kHeader) return fallback;
            if (kind == kKey && name == key) return std::string(value);
        }
        return fallback;
    }

    int GetInt(const std::string& section, const std::string& key, int fallback) const {
        // atoi, with numbers beyond 32 bits held at the int limits.
        const long long value = std::strtoll(GetString(section, key, std::to_string(fallback)).c_str(), nullptr, 10);
        return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    }

    void SetString(const std::string& section, const std::string& key, const std::string& value) {
        size_t i = 0;
        while (i < lines.size() && !IsHeaderNamed(lines[i], section)) ++i;
        if (i == lines.size()) {
            lines.push_back("[" + section + "]");
            lines.push_back(key + " = " + value);
            return;
        }
        for (++i; i < lines.size(); ++i) {
            std::string_view name, value2;
            const Kind kind = Classify(lines[i], name, value2);
            if (kind == kHeader) break;
            if (kind == kKey && name == key) {
                lines[i] = key + " = " + value;
                return;
            }
        }
        lines.insert(lines.begin() + static_cast<long>(i), key + "=" + value);
    }

    void SetInt(const std::string& section, const std::string& key, int value) {
        SetString(section, key, std::to_string(value));
    }

private:
    enum Kind { kSkip, kHeader, kKey };

    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

    static std::string_view Strip(std::string_view s) {
        while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
        while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
        return s;
    }

    // Views into `line`; nothing is copied, so the walk stays a fair baseline.
    static Kind Classify(std::string_view line, std::string_view& name, std::string_view& value) {
        size_t first = 0;
        while (first < line.size() && IsBlank(line[first])) ++first;
        if (first == line.size() || line[first] == ';') return kSkip;
        const std::string_view rest = line.substr(first);
        if (rest[0] == '[') {
            const size_t close = rest.find(']');
            name = close == std::string_view::npos ? std::string_view() : Strip(rest.substr(1, close - 1));
            return kHeader;
        }
        const size_t eq = rest.find('=');
        name = eq == std::string_view::npos ? std::string_view() : Strip(rest.substr(0, eq));
        value = eq == std::string_view::npos ? Strip(rest) : Strip(rest.substr(eq + 1));
        return kKey;
    }

    // Looks at the first non-blank character only, as a walk for a section
    // header must; key lines are not split on the way.
    static bool IsHeaderNamed(std::string_view line, std::string_view section) {
        size_t first = 0;
        while (first < line.size() && IsBlank(line[first])) ++first;
        if (first == line.size() || line[first] != '[') return false;
        std::string_view name, value;
        return Classify(line, name, value) == kHeader && name == section;
    }
};

}  // namespace inireference
