// Files a user hands quorvel-host that its readers must refuse with a clear
// error and the right exit code rather than read in part: printer profiles
// whose lines could be taken two ways, and a job header whose size only
// matches its file because the size arithmetic wraps around.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "quorvel/job_header.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

struct HostRun {
    int code;
    std::string err;
};

HostRun Host(const TempDir& dir, const std::string& args)
{
    const std::string err = dir / "stderr.txt";
    const int status = std::system((std::string(QUORVEL_HOST_EXE) + " " + args + " >/dev/null 2>" + err).c_str());
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

TEST(HostReaders, ProfileLinesThatCouldBeReadTwoWaysAreRefused)
{
    TempDir dir;
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"[record]\npasscount = 2\n\n[plan]\nmask = none\n[record]\npasscount = 8\n",
         "p.ini:7: passcount: given twice in [record] (first on line 2)"},
        {"[copy]\nlinemode = 1\nLINEMODE = 0\n", "p.ini:3: linemode: given twice in [copy] (first on line 2)"},
        {"[record\npasscount = 2\n", "p.ini:1: [record: section header without ']'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(dir / "p.ini") << c.text;
        const HostRun run = Host(dir, "profile " + (dir / "p.ini"));
        EXPECT_EQ(run.code, 4) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }

    // A value is read from its own line, with the INI file's white space.
    std::ofstream(dir / "p.ini") << "[record]\n\fpasscount\v=\t8\f\n";
    EXPECT_EQ(Host(dir, "profile " + (dir / "p.ini")).code, 0);
}

TEST(HostReaders, JobHeaderWhoseSizeWrapsAroundIsRefused)
{
    // 2^30 lines of 32 planes of 2^29 bytes: 2^64 bytes, which wraps to 0,
    // so the header alone "matches" a 48-byte file.
    JobHeader header{};
    header.linebytes = 1u << 29;
    header.width = 1u << 31;
    header.height = 1u << 30;
    header.colorplanes = 32;
    ASSERT_EQ(JobCompleteSize(header), 48u);
    TempDir dir;
    std::ofstream(dir / "wrap.prn", std::ios::binary).write(reinterpret_cast<const char*>(&header), sizeof header);
    for (const std::string& args : {"info " + (dir / "wrap.prn"), "print " + (dir / "wrap.prn") + " --home " + dir.Path()}) {
        SCOPED_TRACE(args);
        const HostRun run = Host(dir, args);
        EXPECT_EQ(run.code, 3) << run.err;
        EXPECT_NE(run.err.find("wrap.prn: the header's 1073741824 lines x 17179869184 bytes are more than a file can hold"),
                  std::string::npos)
            << run.err;
    }
}

}  // namespace
