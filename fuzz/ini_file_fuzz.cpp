// INI text: read it, look up and change the names it contains, write it back,
// and check that a second read sees exactly the lines that were written.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "scratch_dir.h"
#include "write_bytes.h"

namespace {

// A name as a program would pass it: letters, digits and '_' only, so that
// setting it cannot create a line of another kind.
bool PlainName(const std::string& name) {
    if (name.empty()) return false;
    for (const unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

// Section and key names taken from the text itself, so lookups hit.
std::vector<std::string> Names(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    const auto add = [&names](const std::string& name) {
        if (PlainName(name)) names.push_back(name);
    };
    for (const auto& line : lines) {
        const auto open = line.find('[');
        const auto close = line.find(']');
        if (open != std::string::npos && close != std::string::npos && close > open)
            add(line.substr(open + 1, close - open - 1));
        const auto equals = line.find('=');
        if (equals != std::string::npos) add(line.substr(0, equals));
        if (names.size() > 16) break;
    }
    if (names.empty()) names.push_back("Main");
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchDir() + "/fuzz.ini";
    WriteBytes(path, data, size);
    for (const auto mark : {quorvel::CIniFile::ByteOrderMark::kRead, quorvel::CIniFile::ByteOrderMark::kSkip}) {
        quorvel::CIniFile ini(mark);
        ini.SetFileName(path);
        if (!ini.ReadIniFile()) abort();
        const auto names = Names(ini.GetLines());
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string& section = names[i];
            const std::string& key = names[(i + 1) % names.size()];
            ini.GetString(section, key, "none");
            ini.GetInt(section, key, -1);
            if (i % 3 == 0) ini.SetString(section, key, "v");
            if (i % 5 == 0) ini.SetInt(section, "Count", int(i));
            if (i % 5 == 0 && ini.GetInt(section, "Count", -1) != int(i)) abort();
        }
        const auto written = ini.GetLines();
        const std::string copy = ScratchDir() + "/copy.ini";
        ini.SetFileName(copy);
        if (!ini.WriteIniFile()) abort();
        quorvel::CIniFile again(quorvel::CIniFile::ByteOrderMark::kRead);
        again.SetFileName(copy);
        if (!again.ReadIniFile() || again.GetLines() != written) abort();
    }
    return 0;
}
