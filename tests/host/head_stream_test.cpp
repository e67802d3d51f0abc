// The head stream proven dot for dot: verify reads a stream back as the heads
// receive it and names every fault planted in it; every printer profile the
// host accepts prints every dot as its pass plan promises, read back from
// the stream, and every other one is refused before the first pass.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/profile_matrix.h"
#include "host_run.h"
#include "support/job_file.h"
#include "support/temp_dir.h"

namespace {

using hosttest::Contains;
using hosttest::Host;
using hosttest::HostRun;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

using Bytes = std::vector<uint8_t>;

// The sample printer's stream, as the column-pair copy sends it: two bytes of
// each of the 4 channels in turn, the lines of 23 bytes (an odd count)
// running on from one to the next; a line is a column of the job, after the
// padding of the 144-line area to whole units; in a line, bit j of byte b is
// the large-drop bit of nozzle line 8b + j, for nozzle lines below 92.
struct SampleStreamByte {
    int channel;
    int nozzleLine;  // of bit 0
    int column;
};

SampleStreamByte WhereInSampleStream(size_t offsetInPass, int jobWidth) {
    const int kChannels = 4, kLineBytes = 23, kUnit = 144;
    const size_t pair = offsetInPass / 2;
    const size_t flat = 2 * (pair / kChannels) + offsetInPass % 2;
    const int pad = (jobWidth + kUnit - 1) / kUnit * kUnit - jobWidth;
    return {int(pair % kChannels), int(flat % kLineBytes) * 8, int(flat / kLineBytes) - pad};
}

// A template folder, a 1-bit chart job 301 pixels wide and its print with
// the sample printer: 10 passes of a 92-line band.
class HeadStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Host(m_dir, "templates " + (m_dir / "home")).code, 0);
        ASSERT_EQ(Host(m_dir, "mkjob --width 301 --height 150 " + Job()).code, 0);
        const HostRun run =
            Host(m_dir, "print " + Job() + " --home " + (m_dir / "home") + " --quiet --json --out " + (m_dir / "out"));
        ASSERT_EQ(run.code, 0) << run.err;
        const nlohmann::json j = nlohmann::json::parse(run.out);
        ASSERT_EQ(j["coverage"]["exact"], true);
        m_passes = j["passes"];
        m_stream = ReadFile(m_dir / "out/head.stream");
        ASSERT_EQ(m_stream.size() % size_t(m_passes), 0u);
        m_passBytes = m_stream.size() / size_t(m_passes);
    }
    std::string Job() const { return m_dir / "job.prn"; }
    HostRun Verify(const Bytes& stream) const {
        WriteFile(m_dir / "planted.stream", stream);
        return Host(m_dir, "verify " + (m_dir / "planted.stream") + " --job " + Job() + " --home " + (m_dir / "home"));
    }
    size_t PassStart(int k) const { return size_t(k) * m_passBytes; }

    TempDir m_dir;
    int m_passes = 0;
    Bytes m_stream;
    size_t m_passBytes = 0;
};

// The first wrong dot of the report ("  pass ..." after the summary).
std::string FirstPlace(const std::string& report) {
    const size_t at = report.find("\n  pass ");
    return at == std::string::npos ? "" : report.substr(at + 3, report.find('\n', at + 3) - at - 3);
}

TEST_F(HeadStreamTest, VerifyNamesEveryPlantedFault) {
    const int k = 4;  // a pass wholly inside the job
    const HostRun good = Verify(m_stream);
    ASSERT_EQ(good.code, 0) << good.out << good.err;
    EXPECT_TRUE(Contains(good.out, "every dot printed exactly once (from the head stream)")) << good.out;

    // One large-drop bit moved to the next nozzle line: its dot keeps only the
    // small drop, and the next line fires a dot its pass mask does not give it.
    Bytes moved = m_stream;
    std::string movedPlace;
    for (size_t at = PassStart(k) + m_passBytes / 2; at < PassStart(k + 1); ++at) {
        const SampleStreamByte where = WhereInSampleStream(at - PassStart(k), 301);
        if (where.column < 0 || where.nozzleLine > 80 || (moved[at] & 3) != 1) continue;
        moved[at] ^= 3;
        movedPlace = "pass 4, nozzle line " + std::to_string(where.nozzleLine) + ", channel " +
                     std::to_string(where.channel) + ", column " + std::to_string(where.column) + " ";
        break;
    }
    ASSERT_FALSE(movedPlace.empty());

    // Channels 0 and 1 swapped in pass k: their two-byte groups exchanged.
    Bytes swapped = m_stream;
    for (size_t at = PassStart(k); at < PassStart(k + 1); at += 8)
        for (size_t i = 0; i < 2; ++i) std::swap(swapped[at + i], swapped[at + 2 + i]);

    Bytes dropped(m_stream.begin(), m_stream.begin() + long(PassStart(k)));
    dropped.insert(dropped.end(), m_stream.begin() + long(PassStart(k + 1)), m_stream.end());
    Bytes twice(m_stream.begin(), m_stream.begin() + long(PassStart(k + 1)));
    twice.insert(twice.end(), m_stream.begin() + long(PassStart(k)), m_stream.end());
    Bytes flipped = m_stream;
    flipped[PassStart(k) + m_passBytes / 2] ^= 0xFF;
    Bytes cut(m_stream.begin(), m_stream.begin() + long(PassStart(7) + 100));

    struct Case {
        const char* fault;
        const Bytes& stream;
        std::string firstPlace;   // the start of the first wrong dot's place
        std::string stream_note;  // what verify says of the stream's length
    } cases[] = {
        {"bit moved by one nozzle line", moved, movedPlace, ""},
        {"two channels swapped", swapped, "pass 4, nozzle line ", ""},
        {"a pass dropped", dropped, "pass 4, nozzle line ", "(cut short after pass 8)"},
        {"a pass written twice", twice, "pass 5, nozzle line ", "(longer than the plan)"},
        {"a byte flipped", flipped, "pass 4, nozzle line ", ""},
        {"the stream cut short", cut, "pass 7, nozzle line ", "(cut short after pass 6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const HostRun run = Verify(c.stream);
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_TRUE(Contains(run.out, "NOT every dot printed exactly once")) << run.out;
        EXPECT_EQ(FirstPlace(run.out).rfind(c.firstPlace, 0), 0u) << run.out;
        if (!c.stream_note.empty()) {
            EXPECT_TRUE(Contains(run.out, c.stream_note)) << run.out;
        }
    }
    const std::string swappedPlace = FirstPlace(Verify(swapped).out);
    EXPECT_TRUE(Contains(swappedPlace, "channel 0,") || Contains(swappedPlace, "channel 1,")) << swappedPlace;
}

// One printer profile of the table and what must come of it.
struct ProfileCase {
    std::string name;
    std::string profile;  // INI text
    int bits;
    int planes;
    int width;
    std::string refusal;  // empty: prints; else a part of the exit-4 message
    int passes = 0;       // 0: the profile's
};

// Keys added to a section of a table profile.
struct More {
    std::string record, rotate, copy;
};

std::string Profile(int headkind, int unit288, int direction, int reverse, int linemode, const More& more = {}) {
    return "[record]\nheadkind = " + std::to_string(headkind) + "\nprintnozzles = 16\n" + more.record +
           "[rotate]\nunit288 = " + std::to_string(unit288) + "\ndirection = " + std::to_string(direction) +
           "\nreverse = " + std::to_string(reverse) + "\n" + more.rotate +
           "[copy]\nlinemode = " + std::to_string(linemode) + "\n" + more.copy;
}

std::vector<ProfileCase> ProfileSpace() {
    std::vector<ProfileCase> cases;
    // Every head kind, unit, direction, reverse and line mode on a 32-line
    // band that every copy member can send, at a width that is no multiple
    // of 8: the backward byte columns without reverse cannot place it.
    for (int kind : {0x1000, 0x2000, 0x3000, 0x4000})
        for (int unit : {0, 1})
            for (int direction : {0, 1})
                for (int reverse : {0, 1})
                    for (int linemode : {0, 1}) {
                        const bool byteColumns = unit == 1 && kind != 0x4000;
                        const bool lost = byteColumns && direction == 0 && reverse == 0;
                        char name[64];
                        std::snprintf(name, sizeof name, "k%x_u%d_d%d_r%d_l%d", kind, unit, direction, reverse,
                                      linemode);
                        cases.push_back(
                            {name, Profile(kind, unit, direction, reverse, linemode), 1, 4, 203,
                             lost ? "puts the last columns of a job 203 pixels wide before its output area" : ""});
                    }
    const More paired{"", "", "paired = 1\n"};
    cases.insert(
        cases.end(),
        {
            {"2-bit job on 2-bit heads", Profile(0x1000, 0, 1, 0, 0), 2, 4, 203, ""},
            {"2-bit job on 1-bit heads", Profile(0x2000, 0, 1, 0, 0), 2, 4, 203, "fires 1-bit dots"},
            {"paired line blocks", Profile(0x1000, 0, 0, 1, 1, paired), 1, 6, 203, ""},
            {"paired byte columns, 0x3000 order", Profile(0x3000, 1, 1, 0, 0, paired), 2, 8, 203, ""},
            {"16 channels, 0x3000 order", Profile(0x3000, 0, 1, 0, 0), 2, 16, 203, "rotates only 12 of 16 channels"},
            {"16 channels, 0x1000 order", Profile(0x1000, 0, 1, 0, 0), 2, 16, 203, ""},
            {"24 channels rotated by 6", Profile(0x1000, 0, 1, 0, 0, {"", "", "arrangement = 3\nkeeporder = 0\n"}), 1,
             24, 203, ""},
            {"24 channels in line blocks", Profile(0x1000, 0, 1, 0, 1, {"", "", "arrangement = 7\nkeeporder = 0\n"}), 1,
             24, 203, ""},
            {"bitoffset 13 in the plane split", Profile(0x3000, 0, 0, 0, 0, {"", "bitoffset = 13\n", ""}), 1, 4, 203,
             ""},
            {"extraoffset 41 forward", Profile(0x1000, 0, 1, 1, 0, {"", "extraoffset = 41\n", ""}), 1, 4, 203, ""},
            {"extraoffset 10 backward", Profile(0x1000, 0, 0, 0, 0, {"", "extraoffset = 10\n", ""}), 1, 4, 203, ""},
            {"sample printer, 8 planes of 2 bits", "", 2, 8, 203, ""},
            {"templatevariant 2 with 4 passes", "[record]\ntemplatevariant = 2\n", 1, 4, 203,
             "do not print every dot exactly once"},
            {"512-byte blocks with 12 channels", Profile(0x2000, 0, 1, 0, 1), 1, 12, 203, "sends at most 8 channels"},
            {"1-bit mirrored with a bit offset", Profile(0x2000, 0, 1, 0, 0, {"", "bitoffset = 1\n", ""}), 1, 4, 203,
             "counts bits from the end of the line"},
            {"line blocks of a tall band", "[record]\nheadkind = 4096\n[rotate]\nunit288 = 1\n[copy]\nlinemode = 1\n",
             1, 4, 203, "the line blocks send the first 36 bytes of a line"},
            {"bit interleave of a tall band", "[record]\nheadkind = 16384\n", 1, 4, 203,
             "the bit-interleaving copy sends the first 180 bits of a line"},
            {"droplevel 0", "[plan]\ndroplevel = 0\n", 1, 4, 203, "droplevel = 0"},
            {"extraoffset backward with reverse", "[rotate]\ndirection = 0\nreverse = 1\nextraoffset = 10\n", 1, 4, 203,
             "a forward pass (direction = 1) places any extraoffset"},
            {"extraoffset with 288-line units", "[rotate]\nunit288 = 1\nextraoffset = 10\n", 1, 4, 203,
             "moves the 144-line rotations only"},
        });
    // The benchmark matrix, at a width that is a multiple of 4 but not of 8.
    for (const profilematrix::PipelineCase& m : profilematrix::kCases)
        cases.push_back({std::string("matrix ") + m.name, profilematrix::ProfileText(m), int(m.bits), int(m.planes),
                         204, "", m.passes});
    return cases;
}

TEST(HostProfiles, EveryAcceptedProfilePrintsEveryDotAndTheRestAreRefused) {
    TempDir dir;
    ASSERT_EQ(Host(dir, "templates " + (dir / "home")).code, 0);
    for (const ProfileCase& c : ProfileSpace()) {
        SCOPED_TRACE(c.name);
        const std::string job = dir / ("job" + std::to_string(c.bits) + "_" + std::to_string(c.planes) + "_" +
                                       std::to_string(c.width) + ".prn");
        const std::string passes = c.passes ? " --passes " + std::to_string(c.passes) : "";
        // Lines of a pattern that differs from byte to byte, in as many planes
        // as the case asks (mkjob makes at most 8).
        const uint32_t lineBytes = uint32_t(((c.width * c.bits + 31) / 8) & ~3);
        WriteFile(job, testsupport::MakeJobBytes(
                           testsupport::MakeHeader(uint32_t(c.width), 70, lineBytes, uint32_t(c.planes))));
        std::ofstream(dir / "p.ini") << c.profile;
        const HostRun run = Host(dir, "print " + job + " --home " + (dir / "home") +
                                          " --quiet --no-previews --threads 2 "
                                          "--profile " +
                                          (dir / "p.ini") + " --out " + (dir / "out") + passes);
        if (!c.refusal.empty()) {
            EXPECT_EQ(run.code, 4) << run.out << run.err;
            EXPECT_TRUE(Contains(run.err, c.refusal)) << run.err;
            const HostRun check =
                Host(dir, "profile --check " + job + " --home " + (dir / "home") + " " + (dir / "p.ini") + passes);
            EXPECT_EQ(check.code, 4) << check.err;
            continue;
        }
        EXPECT_EQ(run.code, 0) << run.err;
        if (run.code != 0) continue;
        EXPECT_TRUE(Contains(run.out, "every dot printed exactly once (from the head stream)")) << run.out;
        const HostRun verify = Host(dir, "verify " + (dir / "out/head.stream") + " --job " + job + " --home " +
                                             (dir / "home") + " --profile " + (dir / "p.ini") + passes);
        EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
    }
}

}  // namespace
