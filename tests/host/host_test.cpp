// quorvel-host end to end: templates, job files, prints with their coverage
// reports and head streams, and the errors a user meets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_run.h"
#include "job_ink.h"
#include "platform/server_probe.h"
#include "quorvel/job_header.h"
#include "quorvel/log_queue.h"
#include "support/temp_dir.h"

namespace {

using hosttest::Contains;
using hosttest::Host;
using hosttest::HostRun;
using hosttest::Slurp;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;

// A template folder and a small chart job in a fresh folder.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Host(m_dir, "templates " + Home()).code, 0);
        ASSERT_EQ(Host(m_dir, "mkjob --width 200 --height 130 --planes 3 " + Job()).code, 0);
    }
    std::string Home() const { return m_dir / "home"; }
    std::string Job() const { return m_dir / "job.prn"; }
    std::string Print(const std::string& more) const {
        return "print " + Job() + " --home " + Home() + " --quiet " + more;
    }

    TempDir m_dir;
};

// Every pass count of the sample pass plan prints each dot exactly once, at
// both depths, as read back from the head stream; without pass masks the
// same plan fires every dot in each pass that covers it, and the report says
// so.
TEST_F(HostTest, SamplePassPlanPrintsEveryDotOnce) {
    ASSERT_EQ(Host(m_dir, "mkjob --bits 2 --width 150 --height 100 --planes 2 " + (m_dir / "two.prn")).code, 0);
    for (const std::string& job : {Job(), m_dir / "two.prn"})
        for (int passes : {1, 2, 4, 8}) {
            SCOPED_TRACE(job + " with " + std::to_string(passes) + " passes");
            const HostRun run = Host(m_dir, "print " + job + " --home " + Home() + " --quiet --no-previews --out " +
                                                (m_dir / "out") + " --passes " + std::to_string(passes));
            ASSERT_EQ(run.code, 0) << run.err;
            EXPECT_TRUE(Contains(run.out, " 0 more than once, 0 never, 0 at another drop size; 0 dots printed outside"))
                << run.out;
            EXPECT_TRUE(Contains(run.out, "every dot printed exactly once (from the head stream)")) << run.out;
        }

    std::ofstream(m_dir / "nomask.ini") << "[plan]\nmask = none\n";
    const HostRun run =
        Host(m_dir, Print("--no-previews --passes 4 --profile " + (m_dir / "nomask.ini") + " --out " + (m_dir / "o")));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "every dot fired by every pass that covers it (from the head stream)")) << run.out;
}

// The same job as one file, as a file written while printing and as section
// files delivered one by one gives the same head stream; no section file is
// left behind.
TEST_F(HostTest, DeliveryModesGiveTheSameHeadStream) {
    const char* modes[] = {"file", "growing", "sections"};
    std::vector<std::vector<uint8_t>> streams;
    for (const char* mode : modes) {
        const std::string out = m_dir / mode;
        const HostRun run =
            Host(m_dir, Print(std::string("--no-previews --delivery ") + mode + " --sectionlines 17 --out " + out));
        ASSERT_EQ(run.code, 0) << mode << ": " << run.err;
        streams.push_back(ReadFile(out + "/head.stream"));
        EXPECT_FALSE(Exists(out + "/job.prn~section000.emp")) << mode;
        EXPECT_FALSE(Exists(out + "/job.prn~section007.emp")) << mode;
    }
    ASSERT_FALSE(streams[0].empty());
    EXPECT_EQ(streams[0], streams[1]) << "growing file";
    EXPECT_EQ(streams[0], streams[2]) << "section files";
    // Section reads announce themselves in the log that the host drains.
    EXPECT_TRUE(Contains(Slurp(m_dir / "sections" + "/print.log"), "job.prn~section000.emp")) << "log of sections";
}

// Clear errors: each names the file, key or argument and has its exit code.
TEST_F(HostTest, BadInputsGiveClearErrors) {
    std::ofstream(m_dir / "unknown.ini") << "; printer\n[record]\nfrobnicate = 1\n";
    std::ofstream(m_dir / "range5.ini") << "[record]\ncolorcount = 4\npasscount = 5\n";
    std::ofstream(m_dir / "wide.ini") << "[plan]\ndroplevel = 7\n";
    std::ofstream(m_dir / "section.ini") << "[heads]\nx = 1\n";
    {
        std::vector<uint8_t> bytes = ReadFile(Job());
        bytes.resize(bytes.size() - 10);
        testsupport::WriteFile(m_dir / "short.prn", bytes);
    }
    struct Case {
        std::string args;
        int code;
        std::string message;
    } cases[] = {
        {Print("--out " + (m_dir / "o") + " " + (m_dir / "extra")), 2, "unexpected argument"},
        {"print " + (m_dir / "missing.prn") + " --home " + Home(), 3, "missing.prn: cannot open the job file"},
        {"print " + (m_dir / "short.prn") + " --home " + Home(), 3, "short.prn: the header says 130 lines x 3 planes"},
        {Print("--profile " + (m_dir / "unknown.ini")), 4, "unknown.ini:3: frobnicate: unknown key in [record]"},
        {Print("--profile " + (m_dir / "range5.ini")), 4, "range5.ini:3: passcount: value 5 out of range"},
        {Print("--profile " + (m_dir / "wide.ini")), 4, "wide.ini:2: droplevel: value 7 out of range 0..3"},
        {Print("--profile " + (m_dir / "section.ini")), 4, "section.ini:1: [heads]: unknown section"},
        {Print("--no-previews --profile " + (m_dir / "nofile.ini") + " --out " + (m_dir / "o")), 0,
         "nofile.ini not found, printing with the sample printer"},
        {Print("--passes 5"), 2, "--passes 5"},
        {Print("--delivery carrier"), 2, "--delivery carrier"},
        {Print("--frob"), 2, "unknown option --frob"},
        {"mkjob --bits 3 " + (m_dir / "x.prn"), 2, "--bits 3: out of range 1..2"},
        {"mkjob --image " + (m_dir / "nothing.pgm") + " " + (m_dir / "x.prn"), 3, "nothing.pgm: cannot open"},
        {"mkjob --jobmode 1 " + (m_dir / "x.prn"), 2, "--jobmode 1 needs --sectionlines"},
        {"mkjob --width 1048576 --height 1048576 --planes 8 " + (m_dir / "x.prn"), 2,
         "1048576 x 1048576 pixels in 8 planes make a job of 1048576 MiB, more than the"},
        {"info " + (m_dir / "short.prn"), 3, "the header says"},
        {"bogus", 2, "unknown command \"bogus\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const HostRun run = Host(m_dir, c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    }
}

// The profile the host prints with reads back as the same printer.
TEST_F(HostTest, ProfileOutputIsAProfile) {
    std::ofstream(m_dir / "two.ini") << "[record]\npasscount = 2\ndensity3 = 50\n[copy]\nkeeporder = 0\n";
    const HostRun shown = Host(m_dir, "profile " + (m_dir / "two.ini"));
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_TRUE(Contains(shown.out, "passcount = 2\n")) << shown.out;
    EXPECT_TRUE(Contains(shown.out, "density3 = 50\n")) << shown.out;
    EXPECT_TRUE(Contains(shown.out, "keeporder = 0\n")) << shown.out;
    std::ofstream(m_dir / "again.ini") << shown.out;
    const HostRun run =
        Host(m_dir, Print("--no-previews --profile " + (m_dir / "again.ini") + " --out " + (m_dir / "o")));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "2 passes of a 180-line band, feed 90 lines")) << run.out;
    EXPECT_TRUE(Contains(run.out, "every dot printed exactly once")) << run.out;
    // Apart from its first line, which names the file, it reads back unchanged.
    const std::string again = Host(m_dir, "profile " + (m_dir / "again.ini")).out;
    EXPECT_EQ(again.substr(again.find('\n')), shown.out.substr(shown.out.find('\n')));
}

TEST_F(HostTest, TemplateFolderMissingAFileIsNamed) {
    ASSERT_EQ(std::remove((Home() + "/Template/THREAD/4P1_1.tb").c_str()), 0);
    const HostRun run = Host(m_dir, Print("--out " + (m_dir / "o")));
    EXPECT_EQ(run.code, 5);
    EXPECT_TRUE(Contains(run.err, "missing Template/THREAD/4P1_1.tb")) << run.err;

    std::ofstream(m_dir / "density.ini") << "[record]\ndensityenable = 1\n";
    ASSERT_EQ(std::remove((Home() + "/Template/Density_1.tpl").c_str()), 0);
    const HostRun density = Host(m_dir, Print("--passes 2 --profile " + (m_dir / "density.ini")));
    EXPECT_EQ(density.code, 5);
    EXPECT_TRUE(Contains(density.err, "missing Template/Density_1.tpl")) << density.err;
}

// While another print server holds the lock, print waits and then gives up.
TEST_F(HostTest, HeldServerLockRefusesToPrint) {
    platform::ServerLock other(kQuorvelServerName);
    if (!other.Held()) GTEST_SKIP() << "another print server runs on this machine";
    const HostRun run = Host(m_dir, Print("--lock-wait 0"));
    EXPECT_EQ(run.code, 6);
    EXPECT_TRUE(Contains(run.err, "another print server holds the lock")) << run.err;
}

// Every subcommand describes itself and checks its count of arguments.
TEST(HostHelp, EverySubcommandHasHelpAndChecksItsArguments) {
    TempDir dir;
    const struct {
        std::string command;
        std::string tooMany;  // one argument more than it takes
        std::string missing;  // what it says without its argument; empty: it needs none
    } cases[] = {
        {"templates", "a b", "missing the folder DIR"},
        {"mkjob", "a b", "missing the output job file OUT"},
        {"info", "a b", "missing the file FILE"},
        {"print", "a b", "missing the job file JOB"},
        {"profile", "a b", ""},
        {"verify", "a b", "missing the head stream STREAM"},
        {"demo", "a", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const HostRun help = Host(dir, c.command + " --help");
        EXPECT_EQ(help.code, 0);
        EXPECT_TRUE(Contains(help.out, "usage: quorvel-host " + c.command)) << help.out;
        const HostRun extra = Host(dir, c.command + " " + c.tooMany);
        EXPECT_EQ(extra.code, 2);
        EXPECT_TRUE(Contains(extra.err, c.command + ": unexpected argument " + c.tooMany.substr(c.tooMany.size() - 1)))
            << extra.err;
        if (c.missing.empty()) continue;
        const HostRun none = Host(dir, c.command);
        EXPECT_EQ(none.code, 2);
        EXPECT_TRUE(Contains(none.err, c.command + ": " + c.missing + " (see quorvel-host " + c.command + " --help)"))
            << none.err;
    }
    EXPECT_EQ(Host(dir, "").code, 2);
}

JobHeader HeaderOf(const std::vector<uint8_t>& bytes) {
    JobHeader h{};
    if (bytes.size() >= sizeof h) std::memcpy(&h, bytes.data(), sizeof h);
    return h;
}

// Job files: both header forms, both depths, sections, pictures.
TEST(HostMkjob, WritesTheJobsItIsAskedFor) {
    TempDir dir;
    ASSERT_EQ(Host(dir, "mkjob --header 256 --bits 2 --width 100 --height 20 --planes 2 " + (dir / "k.prn")).code, 0);
    const std::vector<uint8_t> kvrx = ReadFile(dir / "k.prn");
    const JobHeader k = HeaderOf(kvrx);
    EXPECT_EQ(k.magic, kJobMagicKVRX);
    EXPECT_EQ(k.linebytes, 28u);  // ((2 x 100 + 31) / 8) rounded down to 4
    EXPECT_EQ(kvrx.size(), 256u + 20 * 2 * 28);
    EXPECT_TRUE(Contains(Host(dir, "info " + (dir / "k.prn")).out, "bits per pixel  2"));

    // Sections: 20 lines by 8 are 8, 8 and 4 lines; the first has the header.
    ASSERT_EQ(Host(dir, "mkjob --jobmode 1 --sectionlines 8 --width 64 --height 20 --planes 1 " + (dir / "s.prn")).code,
              0);
    const uint64_t sizes[] = {48 + 8 * 8, 8 * 8, 4 * 8};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFile(dir / ("s.prn~section00" + std::to_string(i) + ".emp")).size(), sizes[i]) << i;
    EXPECT_FALSE(Exists(dir / "s.prn~section003.emp"));

    // A black PGM gives full ink everywhere, a white one none; the PNG
    // previews of a print read back as pictures too.
    std::ofstream(dir / "black.pgm", std::ios::binary) << "P5\n# black\n64 2\n255\n" << std::string(128, '\0');
    ASSERT_EQ(Host(dir, "mkjob --image " + (dir / "black.pgm") + " --planes 1 " + (dir / "b.prn")).code, 0);
    const std::vector<uint8_t> black = ReadFile(dir / "b.prn");
    ASSERT_EQ(black.size(), 48u + 2 * 8);
    for (size_t i = 48; i < black.size(); ++i) EXPECT_EQ(black[i], 0xFF) << i;

    ASSERT_EQ(Host(dir, "templates " + (dir / "home")).code, 0);
    ASSERT_EQ(
        Host(dir, "print " + (dir / "b.prn") + " --home " + (dir / "home") + " --quiet --out " + (dir / "o")).code, 0);
    ASSERT_EQ(
        Host(dir, "mkjob --image " + (dir / "o/job.png") + " --image " + (dir / "black.pgm") + " " + (dir / "p.prn"))
            .code,
        0);
    const JobHeader p = HeaderOf(ReadFile(dir / "p.prn"));
    EXPECT_EQ(p.colorplanes, 2u);
    EXPECT_EQ(p.width, 64u);
}

// A picture taller than a band: the bands join without a seam (a uniform grey
// repeats every 64 lines, the dither tile's height, across the bands), the
// ink is the picture's, and any number of threads writes the same job, also
// as sections.
TEST(HostMkjob, BandsJoinWithoutSeams) {
    TempDir dir;
    std::ofstream(dir / "grey.pgm", std::ios::binary) << "P5\n100 2500\n255\n" << std::string(100 * 2500, char(155));
    for (const int bits : {1, 2}) {
        SCOPED_TRACE(bits);
        const std::string make = "mkjob --image " + (dir / "grey.pgm") + " --planes 2 --bits " + std::to_string(bits);
        ASSERT_EQ(Host(dir, make + " --threads 1 " + (dir / "one.prn")).code, 0);
        const HostRun run = Host(dir, make + " --threads 3 " + (dir / "three.prn"));
        ASSERT_EQ(run.code, 0) << run.err;
        const hosttest::JobDots job(dir / "one.prn");
        EXPECT_EQ(ReadFile(dir / "three.prn"), job.bytes);
        const uint64_t stride = JobLineStride(job.header);
        for (uint64_t y = 0; y + 64 < 2500; ++y)
            ASSERT_TRUE(std::equal(&job.bytes[48 + y * stride], &job.bytes[48 + (y + 1) * stride],
                                   &job.bytes[48 + (y + 64) * stride]))
                << "line " << y;
        for (uint32_t plane = 0; plane < 2; ++plane) EXPECT_NEAR(job.Ink(plane), 100 / 255.0, 0.003) << plane;

        ASSERT_EQ(Host(dir, make + " --jobmode 1 --sectionlines 700 " + (dir / "s.prn")).code, 0);
        std::vector<uint8_t> joined;
        for (int k = 0; k < 4; ++k) {
            const std::vector<uint8_t> section = ReadFile(dir / ("s.prn~section00" + std::to_string(k) + ".emp"));
            joined.insert(joined.end(), section.begin(), section.end());
        }
        EXPECT_EQ(joined, job.bytes);
    }
}

// info --json: one object a script reads, for whole jobs, section files and
// template files; a job whose size disagrees is still described, with exit 3.
TEST(HostInfo, JsonDescribesJobsAndTemplates) {
    TempDir dir;
    ASSERT_EQ(Host(dir, "mkjob --header 256 --bits 2 --width 100 --height 20 --planes 3 " + (dir / "k.prn")).code, 0);
    ASSERT_EQ(Host(dir, "mkjob --jobmode 1 --sectionlines 8 --width 64 --height 20 --planes 1 " + (dir / "s.prn")).code,
              0);
    std::vector<uint8_t> bytes = ReadFile(dir / "k.prn");
    bytes.pop_back();
    testsupport::WriteFile(dir / "short.prn", bytes);
    ASSERT_EQ(Host(dir, "templates " + (dir / "home")).code, 0);
    struct Case {
        std::string file;
        int code;
        nlohmann::json expected;  // the keys to compare
    } cases[] = {
        {dir / "k.prn",
         0,
         {{"kind", "job"},
          {"magic", "KVRX"},
          {"header_size", 256},
          {"width", 100},
          {"height", 20},
          {"linebytes", 28},
          {"colorplanes", 3},
          {"bits_per_pixel", 2},
          {"line_stride", 84},
          {"complete_size", 256 + 20 * 84},
          {"file_size", 256 + 20 * 84},
          {"complete", true}}},
        {dir / "short.prn", 3, {{"kind", "job"}, {"file_size", 256 + 20 * 84 - 1}, {"complete", false}}},
        {dir / "s.prn~section000.emp", 0, {{"kind", "section"}, {"width", 64}, {"colorplanes", 1}}},
        {dir / "home/Template/THREAD/4P1_2.tb",
         0,
         {{"kind", "template"},
          {"description",
           {"pass mask A, group 4, 1 bit", "width           64 pixels", "lines           92", "bytes per line  8",
            "file size       736 bytes (complete)"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const HostRun run = Host(dir, "info --json " + c.file);
        EXPECT_EQ(run.code, c.code) << run.err;
        const nlohmann::json got = nlohmann::json::parse(run.out);
        ASSERT_TRUE(got.is_object());
        EXPECT_EQ(got["file"], c.file);
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(got[key], value) << key;
    }
    EXPECT_FALSE(
        nlohmann::json::parse(Host(dir, "info --json " + (dir / "s.prn~section000.emp")).out).contains("file_size"));
}

// Plain models of the template files: every A/B pair is complementary, and
// the lines of mask A that print one image line in the passes of its group
// share the dots out exactly once.
TEST(HostTemplates, PassMasksSplitTheDotsBetweenThePasses) {
    TempDir dir;
    ASSERT_EQ(Host(dir, "templates " + (dir / "home")).code, 0);
    struct Case {
        const char* a;
        const char* b;
        int group;
        int lines;
        int lineBytes;
    } cases[] = {
        {"2P1_2.tb", "2P1_1.tb", 2, 180, 8},
        {"4P1_2.tb", "4P1_1.tb", 4, 92, 8},
        {"8P2_2_r2_c1.tb", "8P2_1_r2_c1.tb", 8, 176, 16},
        {"16P2_2_r1_c2.tb", "16P2_1_r1_c2.tb", 16, 96, 16},
        {"3P1_2_r1.tb", "3P1_1_r1.tb", 3, 150, 8},
    };
    const std::string thread = dir / "home/Template/THREAD/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        const std::vector<uint8_t> a = ReadFile(thread + c.a), b = ReadFile(thread + c.b);
        ASSERT_EQ(a.size(), size_t(c.lines) * c.lineBytes);
        ASSERT_EQ(b.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i] ^ b[i], 0xFF) << i;
        const int step = c.lines / c.group;
        for (int r = 0; r < step; ++r)
            for (int x = 0; x < c.lineBytes; ++x) {
                int seen[8] = {};
                for (int q = 0; q < c.group; ++q) {
                    const uint8_t byte = a[size_t(q * step + r) * c.lineBytes + x];
                    for (int bit = 0; bit < 8; ++bit) seen[bit] += (byte >> bit) & 1;
                }
                for (int bit = 0; bit < 8; ++bit) ASSERT_EQ(seen[bit], 1) << "line " << r << " byte " << x;
            }
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(thread)) files += entry.path().extension() == ".tb";
    EXPECT_EQ(files, 192);
    // Density levels are nested and keep about level / 255 of the dots.
    const std::vector<uint8_t> density = ReadFile(dir / "home/Template/Density_1.tpl");
    ASSERT_EQ(density.size(), 0x200000u);
    for (int level : {0, 64, 128, 200, 255}) {
        int dots = 0;
        for (size_t i = 0; i < 8192; ++i) {
            const uint8_t v = density[size_t(level) * 8192 + i];
            dots += __builtin_popcount(v);
            if (level > 0) {
                const uint8_t below = density[size_t(level - 1) * 8192 + i];
                ASSERT_EQ(v & below, below) << "level " << level << " byte " << i;
            }
        }
        EXPECT_NEAR(dots / 65536.0, level / 255.0, 0.01) << level;
    }
    EXPECT_TRUE(Contains(Host(dir, "info " + thread + "4P2_2.tb").out, "lines           92"));
}

}  // namespace
