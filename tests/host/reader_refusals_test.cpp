// Files a user hands quorvel-host that its readers must refuse with a clear
// error and the right exit code rather than read in part: printer profiles
// whose lines could be taken two ways, whose numbers are neither decimal
// nor 0x hexadecimal or lie outside their field's type, a job header whose size only matches its file because
// the size arithmetic wraps around, and a picture whose header asks for more
// memory than the program may take.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "host_run.h"
#include "quorvel/job_header.h"
#include "support/temp_dir.h"

namespace {

using hosttest::Host;
using hosttest::HostRun;
using testsupport::TempDir;

TEST(HostReaders, ProfileLinesThatCouldBeReadTwoWaysAreRefused) {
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

TEST(HostReaders, ProfileNumbersAreDecimalOrHexadecimal) {
    TempDir dir;
    struct Case {
        const char* value;
        const char* read;  // nullptr: refused as not a number
    } cases[] = {
        {"012", "12"},   {"08", "8"},       {"+4", "4"},       {"0x0C", "12"},   {"0X10", "16"},
        {"0x", nullptr}, {"0o10", nullptr}, {"0b10", nullptr}, {"1e1", nullptr}, {"12abc", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::ofstream(dir / "p.ini") << "[record]\npasscount = " << c.value << "\n";
        const HostRun run = Host(dir, "profile " + (dir / "p.ini"));
        if (c.read) {
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_TRUE(hosttest::Contains(run.out, std::string("\npasscount = ") + c.read + "\n")) << run.out;
        } else {
            EXPECT_EQ(run.code, 4);
            EXPECT_TRUE(hosttest::Contains(run.err, "is not a number")) << run.err;
        }
    }
}

TEST(HostReaders, ProfileNumbersOutsideTheirTypeNameTheRange) {
    TempDir dir;
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"passcount = 4294967296", "out of range -2147483648..2147483647"},
        {"headkind = -1", "out of range 0..65535"},
        // Beyond a float: the range is written without converting it to an integer.
        {"resolution = 1e39", "out of range -3.4e+38..3.4e+38"},
        {"resolution = -4e38", "out of range -3.4e+38..3.4e+38"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::ofstream(dir / "p.ini") << "[record]\n" << c.line << "\n";
        const HostRun run = Host(dir, "profile " + (dir / "p.ini"));
        EXPECT_EQ(run.code, 4);
        EXPECT_TRUE(hosttest::Contains(run.err, c.message)) << run.err;
    }
}

TEST(HostReaders, JobHeaderWhoseSizeWrapsAroundIsRefused) {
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
    for (const std::string& args :
         {"info " + (dir / "wrap.prn"), "print " + (dir / "wrap.prn") + " --home " + dir.Path()}) {
        SCOPED_TRACE(args);
        const HostRun run = Host(dir, args);
        EXPECT_EQ(run.code, 3) << run.err;
        EXPECT_NE(
            run.err.find("wrap.prn: the header's 1073741824 lines x 17179869184 bytes are more than a file can hold"),
            std::string::npos)
            << run.err;
    }
}

// A PNG of a signature, an IHDR of width x height grey pixels and an IEND:
// its header is valid, its pixels are missing.
std::vector<char> PngHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<char> png = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    const auto put32 = [&png](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(char(v >> shift));
    };
    const auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        put32(uint32_t(data.size()));
        const size_t from = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        uint32_t crc = 0xFFFFFFFFu;  // CRC-32 of type and data, bit by bit
        for (size_t i = from; i < png.size(); ++i) {
            crc ^= uint8_t(png[i]);
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        put32(~crc);
    };
    chunk("IHDR", {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                   uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height), 8, 0, 0, 0, 0});
    chunk("IEND", {});
    return png;
}

TEST(HostReaders, PictureLargerThanMemoryAllowsIsABadInput) {
    TempDir dir;
    const std::vector<char> png = PngHeaderOnly(46000, 46000);
    std::ofstream(dir / "big.png", std::ios::binary).write(png.data(), std::streamsize(png.size()));
    std::vector<std::string> limits = {""};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    limits.push_back("ulimit -v 1048576; ");  // the sanitizers reserve more address space than this
#endif
    for (const std::string& limit : limits) {
        SCOPED_TRACE(limit);
        const HostRun run = Host(dir, "mkjob --image " + (dir / "big.png") + " " + (dir / "big.prn"), limit);
        EXPECT_EQ(run.code, 3) << run.err;
        EXPECT_NE(run.err.find(dir / "big.png"), std::string::npos) << run.err;
    }
}

}  // namespace
