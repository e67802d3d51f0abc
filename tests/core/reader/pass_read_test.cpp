// The pass read against the per-pixel model, and the cases that need a
// closer look: the examples of the line rules, the row assembly examples,
// the retry frame, refusals and faults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "logged_reader.h"
#include "pass_model.h"
#include "platform/server_probe.h"
#include "reader/job_reader.h"
#include "reader/pass_layout.h"
#include "support/job_file.h"
#include "support/temp_dir.h"

using namespace testsupport;
using passmodel::Request;
using quorvel::JobReader;

namespace {

// Fill byte put into destination buffers before a read. A byte that still holds it afterwards was
// not written, which lets tests check that a refusal leaves the buffer alone and that rows outside
// the read keep their contents.
constexpr uint8_t kUntouched = 0xA5;

// Fills n bytes from an mt19937 seeded with seed, keeping the low 8 bits of each draw, so the same
// seed gives the same bytes on every run.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// Fixture that writes job files under m_dir, opens them with m_reader using m_param, and reads log
// records from m_queue; those members come from the LoggedReader base. It keeps the written job
// bytes so any line can be compared with what a read produced.
class PassRead : public LoggedReader {
protected:
    // Writes a density template of 0x200000 bytes for 1 bit or 0x400000 for 2 bits, from the fixed
    // seed 99. The bytes stay in m_density so ExpectModel can give the model the same template;
    // the tests write it before opening the job.
    void WriteDensity(int bpp) {
        MakeDirs(m_dir / "Template");
        m_density = RandomBytes(bpp == 1 ? 0x200000 : 0x400000, 99);
        WriteFile(m_dir / (bpp == 1 ? "Template/Density_1.tpl" : "Template/Density_2.tpl"), m_density);
    }

    // Writes the job file and opens it; the pattern bytes tell every line
    // and plane apart.
    void OpenSingle(const JobHeader& h, const std::function<void(std::vector<uint8_t>&)>& edit = {}) {
        // Kept so JobLine and RowBytes can locate lines and planes in m_job.
        m_header = h;
        m_job = MakeJobBytes(h);
        // The edit hook changes the bytes before they reach disk, for example to zero padding bits
        // or to cut the file short.
        if (edit) edit(m_job);
        WriteFile(m_dir / "job.prn", m_job);
        // OpenJob can return zero while the job is still open, as the growing-job test shows, so
        // the check passes on either.
        ASSERT_TRUE(m_reader.OpenJob((m_dir / "job.prn").c_str()) || m_reader.IsOpen());
    }

    // Writes the job as section files of `lines` lines and opens the stem.
    void OpenSections(const JobHeader& h, uint32_t lines) {
        // Only section files are written here, never job.prn itself; that is why the header is
        // passed with SetJobHeader before the open.
        m_header = h;
        m_job = MakeJobBytes(h);
        // Section mode and the section length must be set in the parameters before OpenJob.
        m_param.jobmode = 1;
        m_param.sectionlines = lines;
        const uint64_t stride = JobLineStride(h), header = JobHeaderSize(h);
        for (uint32_t k = 0; k * lines < h.height; ++k) {
            // The first section also carries the job header, so it starts at byte 0. Section k
            // starts at the header size plus k × lines line strides.
            const uint64_t from = k == 0 ? 0 : header + k * lines * stride;
            // The end is clamped to the job size, so the last section may be shorter.
            const uint64_t to = std::min<uint64_t>(header + (k + 1) * lines * stride, m_job.size());
            char name[64];
            std::snprintf(name, sizeof name, "job.prn~section%03u.emp", k);
            WriteFile(m_dir / name, {m_job.begin() + long(from), m_job.begin() + long(to)});
        }
        m_reader.SetJobHeader(&h);
        ASSERT_TRUE(m_reader.OpenJob((m_dir / "job.prn").c_str()) || m_reader.IsOpen());
    }

    // Returns the bytes of plane `plane` in line `line`: header size, plus line × line stride,
    // plus plane × linebytes. A line outside 0..height-1 gives nullptr, which tells the model the
    // job lacks that line. The plane number is not range checked.
    const uint8_t* JobLine(int64_t line, int64_t plane) const {
        if (line < 0 || line >= int64_t(m_header.height)) return nullptr;
        return &m_job[JobHeaderSize(m_header) + uint64_t(line) * JobLineStride(m_header) +
                      uint64_t(plane) * m_header.linebytes];
    }

    // The pass index and copy lines go to the reader as settings before ReadPass. The other
    // request fields become ReadPass arguments, and ReadPass's result is returned: 1 when the pass
    // was read, 0 when it was refused or failed.
    int Read(std::vector<uint8_t>& dst, const Request& q) {
        m_reader.SetPassIndex(q.passIndex);
        m_reader.SetCopyLines(q.copyLines);
        return m_reader.ReadPass(dst.data(), q.firstCounter, q.firstRow, q.endRow, q.planeRows, q.offsets.data(),
                                 q.lineShift, q.rowWidth);
    }

    // Bits per row rounded up to a multiple of 32, in bytes. For 1 bit and 40 pixels: (40 + 31) >>
    // 3 = 8, and & ~3 leaves 8. For 2 bits and 28 pixels: (56 + 31) >> 3 = 10, and & ~3 gives 8.
    int RowBytes(int rowWidth) const { return ((int(JobBitsPerPixel(m_header)) * rowWidth + 31) >> 3) & ~3; }

    // Reads the pass and compares the whole buffer with the model's.
    void ExpectModel(const Request& q, int channels, const std::string& name) {
        // The buffer holds `channels` planes, one after another, each of planeRows rows of
        // RowBytes bytes.
        const size_t bytes = size_t(channels) * q.planeRows * RowBytes(q.rowWidth);
        // The model receives this pre-filled buffer too, so bytes the reader must leave alone are
        // expected to keep the fill.
        std::vector<uint8_t> dst(bytes, kUntouched);
        // The model gets the same parameters, header and job lines as the reader. It gets the
        // density bytes only when density is on, so a template left from an earlier case cannot
        // affect it.
        passmodel::Model model(
            m_param, m_header, [this](int64_t l, int64_t p) { return JobLine(l, p); },
            m_param.densityenable ? m_density : std::vector<uint8_t>{});
        const auto expected = model.Run(dst, q);
        // Checked before the read, so a case whose counters leave the job fails as a bad case
        // rather than as a reader mismatch.
        ASSERT_TRUE(model.ok) << name << ": the case reads lines the job lacks";
        ASSERT_EQ(Read(dst, q), 1) << name << " error " << m_reader.LastError();
        // Compares every byte and reports the channel, row and byte, counting the channel from the
        // plane size and the row within the plane.
        for (size_t i = 0; i < bytes; ++i) {
            const int R = RowBytes(q.rowWidth);
            ASSERT_EQ(dst[i], expected[i])
                << name << ": channel " << i / R / q.planeRows << " row " << i / R % q.planeRows << " byte " << i % R;
        }
        // Completed copies are the number of whole periods the model reached (curLine divided by
        // vergap, cast to int, plus copyLines), times horcount. With vergap 3 and copyLines 10,
        // the period is 13, so a curLine of 26 counts 2 periods.
        EXPECT_EQ(m_reader.GetCompletedCopies(), model.curLine / (int(m_param.vergap) + q.copyLines) * m_param.horcount)
            << name;
    }

    // Collects, in queue order, the text of every logged record at the given level.
    std::vector<std::string> Logs(int level) const {
        std::vector<std::string> texts;
        for (const auto* record : m_queue.records)
            if (record->level == level) texts.emplace_back(record->text);
        return texts;
    }

    // The header of the open job, the full job bytes as written, and the density template last
    // written.
    JobHeader m_header{};
    std::vector<uint8_t> m_job;
    std::vector<uint8_t> m_density;
};

// Default request: 20 rows read into planes of 24 rows, with a period of 30 lines matching the
// 30-line test jobs. The nine offsets cover the largest channel count used, which is 9.
Request Plain(int rowWidth = 40) {
    Request q;
    q.endRow = 20;
    q.planeRows = 24;
    q.offsets = {0, 2, 4, 6, 1, 3, 5, 7, 9};
    q.rowWidth = rowWidth;
    q.copyLines = 30;
    return q;
}

// One model comparison: the job header, the number of destination channels, a setter that changes
// the parameters and the request, and an optional template depth.
struct ModelCase {
    const char* name;
    JobHeader header;
    int channels;
    std::function<void(CoreDataParam&, Request&)> set;
    int densityBpp = 0;  // 1 or 2: a density template is installed
};

// MakeHeader takes the width in pixels, the height in lines, the bytes per line and the plane
// count, plus a flag for the layout the "256-byte header" case uses.
const JobHeader kJob4 = MakeHeader(40, 30, 8, 4);     // 1 bit, 4 planes
const JobHeader kJob6 = MakeHeader(40, 30, 8, 6);     // 1 bit, 6 planes
const JobHeader kJob2Bit = MakeHeader(32, 30, 8, 4);  // 2 bits
const JobHeader kNarrow = MakeHeader(20, 30, 4, 4);   // 20 pixels
const JobHeader kTall = MakeHeader(32, 400, 4, 2);    // 400 lines
const JobHeader kKvrx = MakeHeader(40, 30, 8, 3, true);
const JobHeader kTaller = MakeHeader(32, 1200, 4, 2);  // 1200 lines

// Each case starts from MakeParam with phasecount 1, vercount 1 and colorcount equal to the plane
// count; its setter then changes only what the case is about.
const ModelCase kModelCases[] = {
    {"plain", kJob4, 4, [](CoreDataParam&, Request&) {}},
    {"256-byte header", kKvrx, 3, [](CoreDataParam&, Request&) {}},
    {"skip rows and first row", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         // A top skip of 1 with 2 rows per colour, read from row 4 into planes of 16 rows, so the
         // skip fits in the plane.
         p.topskip = 1, p.rowspercolor = 2;
         q.firstRow = 4, q.endRow = 12, q.planeRows = 16;
     }},
    {"offsets beyond the counter", kJob4, 4,
     [](CoreDataParam&, Request& q) {
         // Offsets larger than the first counter, up to 50 on a 30-line job.
         q.offsets = {0, 5, 12, 50}, q.firstCounter = 3;
     }},
    {"line factor and shift", kJob4, 4,
     [](CoreDataParam& p, Request& q) { p.linefactor = 2, q.lineShift = 1, q.endRow = 12; }},
    {"extra channels spread, margins", kJob6, 9,
     [](CoreDataParam& p, Request&) {
         // Four colour planes plus extra channels spread over 9 destination channels from 6
         // planes. The margins blank extra-channel rows near the top and bottom, as
         // MarginsBlankExtraChannelsOnly checks.
         p.colorcount = 4, p.extrachannels = 1, p.channeltotal = 9, p.extrachannelcount = 4;
         p.marginenable = 1, p.topmargin = 3, p.bottommargin = 4;
     }},
    {"extra channels with skip, phase mode 8", kJob6, 8,
     [](CoreDataParam& p, Request& q) {
         // Pass 1 of 2 phases in phase mode 8, with extra channels that skip 2.
         p.colorcount = 4, p.extrachannels = 1, p.channeltotal = 8, p.extrachannelcount = 5;
         p.extrachannelskip = 2, p.phasemode = 8, p.phasecount = 2;
         q.passIndex = 1;
     }},
    {"extra channels of the last plane", kJob6, 7,
     [](CoreDataParam& p, Request&) { p.colorcount = 5, p.extrachannels = 1, p.extrachannelcount = 2; }},
    {"extra channels on four planes read nothing", kJob4, 6,
     [](CoreDataParam& p, Request& q) { p.colorcount = 2, p.extrachannels = 1, p.channeltotal = 6, q.firstRow = 3; }},
    {"phases", kJob4, 4, [](CoreDataParam& p, Request& q) { p.phasecount = 2, q.passIndex = 1; }},
    {"interleave step 2", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         // In these cases rowspercolor 1 pairs with step 2, 6 with step 3 and 8 with step 4, as
         // the case names and the layout test show.
         p.interleaved = 1, p.rowspercolor = 1, p.colorcount = 4, p.startoffset2 = 3;
         q.firstCounter = 6, q.endRow = 8, q.planeRows = 8;
     }},
    {"interleave step 3", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         p.interleaved = 1, p.rowspercolor = 6, p.colorcount = 4;
         p.startoffset2 = 2, p.startoffset3 = 5;
         q.firstCounter = 9, q.endRow = 9, q.planeRows = 9, q.offsets = {0, 1, 2, 3};
     }},
    {"interleave step 3, odd pass beyond the pass count", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         // Even channels restart one counter lower and begin their phases a
         // row after the odd ones.
         p.interleaved = 1, p.rowspercolor = 6, p.colorcount = 4;
         // Pass index 3 is past a pass count of 2, at resolution 150, which brings in the odd-pass
         // rule.
         p.resolution = 150.0f, p.passcount = 2;
         p.startoffset2 = 1, p.startoffset3 = 2, p.startoffset4 = 3;
         q.passIndex = 3, q.firstCounter = 18, q.endRow = 12, q.planeRows = 16;
         q.offsets = {0, 1, 2, 3};
     }},
    {"interleave step 4", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         p.interleaved = 1, p.rowspercolor = 8, p.colorcount = 4;
         p.startoffset2 = 1, p.startoffset3 = 2, p.startoffset4 = 3;
         q.firstCounter = 10, q.endRow = 12, q.planeRows = 12, q.offsets = {0, 1, 2, 3};
     }},
    {"vertical copies with gaps", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         // Two vertical copies with a 3-line gap on a 10-line period repeat the job's first 10
         // lines, so 24 rows cross a gap.
         p.vercount = 2, p.vergap = 3.0;
         q.copyLines = 10, q.endRow = 24, q.offsets = {0, 1, 2, 3};
     }},
    {"region", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         p.regionenable = 1, p.regionleft = 3, p.regionright = 11, p.regiontop = 2;
         p.regionbottom = 25, q.copyLines = 20;
     }},
    {"flip", kJob4, 4, [](CoreDataParam& p, Request&) { p.flipvertical = 1; }},
    {"flip in a region with margins", kJob6, 9,
     [](CoreDataParam& p, Request& q) {
         p.flipvertical = 1, p.regionenable = 1, p.regionright = 40, p.regiontop = 3;
         p.regionbottom = 27, q.copyLines = 20;
         p.colorcount = 4, p.extrachannels = 1, p.channeltotal = 9, p.extrachannelcount = 4;
         p.marginenable = 1, p.topmargin = 2, p.bottommargin = 5;
     }},
    {"side by side", kNarrow, 4, [](CoreDataParam& p, Request& q) { p.horcount = 3, p.horgap = 4.7, q.rowWidth = 68; }},
    {"side by side on whole bytes", kJob4, 4,
     [](CoreDataParam& p, Request& q) { p.horcount = 3, p.horgap = 8.9, q.rowWidth = 136; }},
    {"mirror 1 bit realigned", kJob4, 4, [](CoreDataParam& p, Request&) { p.mirror = 1; }},
    {"mirror 1 bit whole row", kJob4, 4, [](CoreDataParam& p, Request& q) { p.mirror = 1, q.rowWidth = 64; }},
    {"mirror 2 bits realigned", kJob2Bit, 4, [](CoreDataParam& p, Request& q) { p.mirror = 1, q.rowWidth = 28; }},
    {"mirror of side-by-side copies", kNarrow, 4,
     [](CoreDataParam& p, Request& q) { p.mirror = 1, p.horcount = 2, p.horgap = 3.0, q.rowWidth = 50; }},
    {"density 1 bit", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         p.densityenable = 1;
         p.density[0] = 50, p.density[1] = 0, p.density[2] = 100, p.density[3] = 33.3;
         q.firstCounter = 250;  // template rows follow the line number and wrap at 256
         // Ten vertical copies keep counters 250 to 269 inside the copies, so the template row
         // wraps while lines are still read.
         p.vercount = 10;
     },
     1},
    {"density 2 bits, mirror, clamped values", kJob2Bit, 4,
     [](CoreDataParam& p, Request& q) {
         p.densityenable = 1, p.mirror = 1;
         // 150 % and -5 % are out of range. DensityUsesTheBlockOfTheLevel shows such values going
         // to the highest and the lowest block.
         p.density[0] = 75, p.density[1] = 12, p.density[2] = 150, p.density[3] = -5;
         q.rowWidth = 32;
     },
     2},
    {"extra density", kJob6, 9,
     [](CoreDataParam& p, Request&) {
         p.colorcount = 4, p.extrachannels = 1, p.channeltotal = 9, p.extrachannelcount = 4;
         // Extra channels get their own density level, separate from the colour channels.
         p.densityenable = 1, p.density[0] = 60, p.extradensity = 20;
     },
     1},
    {"odd pass at 150", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         p.resolution = 150.0f, p.passcount = 2, p.linefactor = 2;
         q.passIndex = 1, q.endRow = 10, q.planeRows = 12;
     }},
    {"odd pass beyond the pass count", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         p.resolution = 180.0f, p.passcount = 2, p.linefactor = 2;
         q.passIndex = 3, q.firstCounter = 2, q.endRow = 10, q.planeRows = 12;
     }},
    {"even pass shifts odd channels", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         // Pass 2 is even; with a line shift of 1, the odd channels are shifted.
         p.resolution = 150.0f, p.passcount = 2, p.linefactor = 3;
         q.passIndex = 2, q.lineShift = 1, q.endRow = 8;
     }},
    {"stepped layout", kJob4, 4,
     [](CoreDataParam& p, Request& q) {
         p.headkind = 0x3000, p.interleavemode = 2;
         q.firstCounter = 1, q.endRow = 10, q.planeRows = 10;
     }},
    {"channel mode 5 start", kTall, 2,
     [](CoreDataParam& p, Request& q) {
         // Channel mode 5 with the start chosen from startoffset2. The rows and offsets are sized
         // so every line read stays within the 400-line job, which the model checks.
         p.channelmode = 5, p.startselect = 2, p.startoffset2 = 370;
         q.endRow = 372, q.planeRows = 372, q.copyLines = 400, q.rowWidth = 32;
         q.offsets = {0, 3};
     }},
    {"channel mode 5 start at 720", kTaller, 2,
     [](CoreDataParam& p, Request& q) {
         // Same with startselect 3 and startoffset3 on a 1200-line job.
         p.channelmode = 5, p.startselect = 3, p.startoffset3 = 725;
         q.endRow = 724, q.planeRows = 724, q.copyLines = 1200, q.rowWidth = 32;
         q.offsets = {0, 3};
     }},
    {"channel mode 5 start at 1080", kTaller, 2,
     [](CoreDataParam& p, Request& q) {
         // Same with startselect 4 and startoffset4.
         p.channelmode = 5, p.startselect = 4, p.startoffset4 = 1090;
         q.endRow = 1084, q.planeRows = 1084, q.copyLines = 1200, q.rowWidth = 32;
         q.offsets = {0, 3};
     }},
    {"full line in channel mode 1", kJob4, 4,
     [](CoreDataParam& p, Request& q) { p.fullline = 1, p.channelmode = 1, q.rowWidth = 96; }},
};

// Each case gets fresh parameters and a fresh open, so no setting carries over between cases.
TEST_F(PassRead, WholeBuffersMatchThePerPixelModel) {
    for (const ModelCase& c : kModelCases) {
        m_param = MakeParam();
        m_param.phasecount = 1;
        m_param.vercount = 1;
        m_param.colorcount = uint16_t(c.header.colorplanes);
        Request q = Plain();
        c.set(m_param, q);
        // Written before the open so the reader can load the template when the job opens.
        if (c.densityBpp) WriteDensity(c.densityBpp);
        OpenSingle(c.header);
        // A 64-byte scratch row, at least the 8-byte lines used here; mirrored reads are refused
        // without one, as MirrorWithoutScratchRowIsRefused shows.
        m_reader.AllocRowBuffer(64);
        ExpectModel(q, c.channels, c.name);
        // The templates are removed after each case so a later case without density does not open
        // with a stale template.
        m_reader.CloseJob();
        std::remove((m_dir / "Template/Density_1.tpl").c_str());
        std::remove((m_dir / "Template/Density_2.tpl").c_str());
    }
}

// Same comparison on jobs split into 7-line section files; q.sections tells the model the job is
// read from sections.
TEST_F(PassRead, SectionJobsMatchThePerPixelModel) {
    const ModelCase cases[] = {
        {"plain", kJob4, 4, [](CoreDataParam&, Request&) {}},
        {"interleave with odd shift", kJob4, 4,
         [](CoreDataParam& p, Request& q) {
             // Interleave with phase 1 offset by an odd number of lines, so one pass reads rows
             // from more than one section file.
             p.interleaved = 1, p.rowspercolor = 4, p.colorcount = 4, p.startoffset2 = 1;
             q.firstCounter = 4, q.endRow = 10, q.planeRows = 10;
         }},
        {"extra channels past the last plane", kJob6, 9,
         [](CoreDataParam& p, Request&) {
             p.colorcount = 4, p.extrachannels = 1, p.channeltotal = 9, p.extrachannelcount = 3;
             p.extrachannelskip = 1;
         }},
        {"vertical copies and mirror; phase, flip and odd-pass fields ignored", kJob4, 4,
         [](CoreDataParam& p, Request& q) {
             // Per the case name, these phase, flip and odd-pass fields do not change a section
             // read; the model is given the same request.
             p.vercount = 2, p.vergap = 2.0, p.mirror = 1, p.flipvertical = 1;
             p.phasecount = 2, p.resolution = 150.0f, p.passcount = 2, q.passIndex = 1;
             q.copyLines = 12, q.endRow = 22;
         }},
    };
    for (const ModelCase& c : cases) {
        m_param = MakeParam();
        m_param.phasecount = 1;
        m_param.vercount = 1;
        m_param.colorcount = uint16_t(c.header.colorplanes);
        Request q = Plain();
        q.sections = true;
        c.set(m_param, q);
        // A 30-line job in 7-line sections gives five files, the last holding 2 lines.
        OpenSections(c.header, 7);
        m_reader.AllocRowBuffer(64);
        ExpectModel(q, c.channels, c.name);
        m_reader.CloseJob();
    }
    // Every section was opened once, with its note in the log.
    EXPECT_FALSE(Logs(quorvel::kLevelNote).empty());
}

// Records what the walk decides, without any file.
struct Recorder final : quorvel::PassVisitor {
    // Every choice the walk reports, in order. The other callbacks accept and do nothing, so the
    // walk never stops early.
    std::vector<quorvel::RowChoice> rows;
    bool ClearRows(int, int64_t, int64_t) override { return true; }
    bool Row(const quorvel::RowChoice& c) override {
        rows.push_back(c);
        return true;
    }
    bool EndOfRow(int64_t) override { return true; }
};

TEST(PassLayout, VerticalCopiesRepeatWithGaps) {
    CoreDataParam p = MakeParam();
    p.phasecount = 1, p.vercount = 2, p.vergap = 20, p.colorcount = 1;
    const JobHeader h = MakeHeader(32, 400, 4, 1);
    uint8_t dst[4];
    const uint32_t offsets[] = {0};
    struct Case {
        int counter;
        bool blank;
        int line;
    } cases[] = {{150, false, 30}, {215, false, 95}, {230, true, 0}, {245, true, 0}, {-1, true, 0}};
    for (const Case& c : cases) {
        // The fields are, in order: buffer, first counter, first row, end row, plane rows,
        // offsets, line shift and row width, as ReadPass takes them. One row is read each time.
        const quorvel::PassArgs args{dst, c.counter, 0, 1, 1, offsets, 0, 32};
        // Pass index 0 and a period of 100 copy lines; the plan works without a file.
        auto plan = quorvel::MakePassPlan(p, h, args, 0, 100, quorvel::PassVariant::kSingleFile);
        ASSERT_TRUE(plan);
        ASSERT_TRUE(quorvel::TakeChannelOffsets(*plan));
        EXPECT_EQ(plan->period, 120);
        Recorder rec;
        ASSERT_EQ(quorvel::WalkPass(*plan, rec), quorvel::WalkResult::kDone);
        ASSERT_EQ(rec.rows.size(), 1u);
        EXPECT_EQ(rec.rows[0].blank, c.blank) << c.counter;
        if (!c.blank) {
            EXPECT_EQ(rec.rows[0].line, c.line) << c.counter;
        }
    }
}

TEST(PassLayout, InterleavePhasesFillRowsInTurn) {
    struct Choice {
        int row;
        int64_t line;
    };
    // The highest counter the host can pass, used to check that the 32-bit line wraps.
    constexpr int64_t kTop = INT32_MAX;
    struct Case {
        const char* name;
        int channels, rowsPerColor, passIndex, firstCounter, endRow;
        std::vector<std::vector<Choice>> rows;  // per output row, the choice of each channel
    } cases[] = {
        // Step 2: rows 0, 2, 4, 6 with counters 0 to 6, then phase 1 fills
        // rows 1, 3, 5, 7 with counters 1 to 7 less the offset of phase 1 (7).
        {"step 2", 1, 1, 0, 0, 8, {{{0, 0}}, {{2, 2}}, {{4, 4}}, {{6, 6}}, {{1, -6}}, {{3, -4}}, {{5, -2}}, {{7, 0}}}},
        // The same from the highest counter the host can pass: the counters
        // of both phases go past it (the line number kept for the density
        // and the diagnostics is 32-bit and wraps).
        {"step 2 from the highest counter",
         1,
         1,
         0,
         INT32_MAX,
         8,
         {{{0, kTop}},
          {{2, kTop + 2}},
          {{4, kTop + 4}},
          {{6, kTop + 6}},
          {{1, kTop - 6}},
          {{3, kTop - 4}},
          {{5, kTop - 2}},
          {{7, kTop}}}},
        // Step 3 on an odd pass beyond the pass count: the even channels
        // restart at counter 999 and reach the phase end (1012) a row after
        // the odd ones. The phase number grows when channel 3 begins a
        // phase (rows 4 and 8), so the odd channels' second phase is phase 2
        // again (offset 200, counter 1002, row 2), and phase 3 (offset 300)
        // comes first to the even channels in row 9. The phase offset is one
        // value for all channels: channel 2 in row 4 already subtracts the
        // 100 that channel 1 set.
        {"step 3, phases begun in different rows",
         4,
         6,
         3,
         1000,
         12,
         {{{0, 999}, {0, 1000}, {0, 999}, {0, 1000}},
          {{3, 1002}, {3, 1003}, {3, 1002}, {3, 1003}},
          {{6, 1005}, {6, 1006}, {6, 1005}, {6, 1006}},
          {{9, 1008}, {9, 1009}, {9, 1008}, {9, 1009}},
          {{12, 1011}, {1, 901}, {12, 911}, {1, 901}},
          {{2, 802}, {4, 804}, {2, 802}, {4, 804}},
          {{5, 805}, {7, 807}, {5, 805}, {7, 807}},
          {{8, 808}, {10, 810}, {8, 808}, {10, 810}},
          {{11, 811}, {2, 802}, {11, 811}, {2, 802}},
          {{3, 703}, {5, 705}, {3, 703}, {5, 705}},
          {{6, 706}, {8, 708}, {6, 706}, {8, 708}},
          {{9, 709}, {11, 711}, {9, 709}, {11, 711}}}},
    };
    for (const Case& c : cases) {
        CoreDataParam p = MakeParam();
        p.phasecount = 1, p.vercount = 1, p.interleaved = 1;
        p.rowspercolor = uint16_t(c.rowsPerColor), p.colorcount = uint16_t(c.channels);
        p.resolution = 150.0f, p.passcount = 2;      // the odd-pass rule, for odd passes
        // With one channel, phase 1 is offset by 7, as the step-2 examples use (row 1 reads
        // counter 1 - 7 = -6). With four channels, the phases are offset by 100, 200 and 300.
        p.startoffset2 = c.channels == 1 ? 7 : 100;  // the line offsets of phases 1 to 3
        p.startoffset3 = 200, p.startoffset4 = 300;
        const JobHeader h = MakeHeader(32, 400, 4, uint32_t(c.channels));
        std::vector<uint8_t> dst(size_t(c.channels) * 16 * 4);
        const std::vector<uint32_t> offsets(size_t(c.channels), 0);
        const quorvel::PassArgs args{dst.data(), c.firstCounter, 0, c.endRow, 16, offsets.data(), 0, 32};
        auto plan = quorvel::MakePassPlan(p, h, args, c.passIndex, 400, quorvel::PassVariant::kSingleFile);
        ASSERT_TRUE(plan) << c.name;
        ASSERT_TRUE(quorvel::TakeChannelOffsets(*plan)) << c.name;
        Recorder rec;
        ASSERT_EQ(quorvel::WalkPass(*plan, rec), quorvel::WalkResult::kDone) << c.name;
        // The walk reports one choice per channel for each output row, channel after channel, so
        // choice i belongs to row i / channels and channel i % channels.
        ASSERT_EQ(rec.rows.size(), c.rows.size() * size_t(c.channels)) << c.name;
        for (size_t i = 0; i < rec.rows.size(); ++i) {
            const Choice& want = c.rows[i / size_t(c.channels)][i % size_t(c.channels)];
            EXPECT_EQ(rec.rows[i].channel, int(i % size_t(c.channels))) << c.name << " " << i;
            EXPECT_EQ(rec.rows[i].row, want.row)
                << c.name << " row " << i / size_t(c.channels) << " channel " << rec.rows[i].channel;
            // Compared as int32_t, because the line kept by the walk is 32-bit and the
            // highest-counter case wraps.
            EXPECT_EQ(rec.rows[i].curLine, int32_t(want.line))
                << c.name << " row " << i / size_t(c.channels) << " channel " << rec.rows[i].channel;
        }
    }
}

// Two phases on pass 1, with one colour channel and one extra channel. Only the colour channel's
// even rows are blank; the extra channel keeps every row. That gives 2 channels × 6 rows = 12
// choices.
TEST(PassLayout, PhaseRuleBlanksColourRowsOfOtherPhases) {
    CoreDataParam p = MakeParam();
    p.phasecount = 2, p.vercount = 1, p.colorcount = 1, p.phasemode = 0;
    const JobHeader h = MakeHeader(32, 400, 4, 2);  // plane 1 is an extra channel
    uint8_t dst[64];
    const uint32_t offsets[] = {0, 0};
    const quorvel::PassArgs args{dst, 0, 0, 6, 6, offsets, 0, 32};
    auto plan = quorvel::MakePassPlan(p, h, args, 1, 400, quorvel::PassVariant::kSingleFile);
    ASSERT_TRUE(plan);
    ASSERT_TRUE(quorvel::TakeChannelOffsets(*plan));
    Recorder rec;
    quorvel::WalkPass(*plan, rec);
    ASSERT_EQ(rec.rows.size(), 12u);
    for (const auto& row : rec.rows)
        EXPECT_EQ(row.blank, row.channel == 0 && row.row % 2 == 0) << row.channel << "/" << row.row;
}

TEST_F(PassRead, FirstRowsAfterTheSkipAreClearedAndTheSkipIsKept) {
    m_param.topskip = 1, m_param.rowspercolor = 2, m_param.colorcount = 1;
    OpenSingle(MakeHeader(32, 30, 4, 1));
    Request q = Plain(32);
    q.firstRow = 4, q.endRow = 8, q.planeRows = 10, q.offsets = {0};
    std::vector<uint8_t> dst(40, kUntouched);
    ASSERT_EQ(Read(dst, q), 1);
    for (int row = 0; row < 10; ++row) {
        const uint8_t* r = &dst[size_t(row) * 4];
        if (row < 2) {
            EXPECT_EQ(r[0], kUntouched) << row;
        } else if (row < 6) {
            EXPECT_EQ(r[0] | r[1] | r[2] | r[3], 0) << row;
        } else {
            EXPECT_EQ(0, std::memcmp(r, JobLine(row - 6, 0), 4)) << row;
        }
    }
}

// The line bytes are the bits rounded up to 32 and given in bytes. For 1000 × 1 bit: 1031 / 8 =
// 128. For 1024 × 1: 1055 / 8 = 131, and & ~3 gives 128. For 496 × 2: 1023 / 8 = 127, and & ~3
// gives 124. The first and last leave padding bits that the mirror must not pull in.
TEST_F(PassRead, MirrorExamples) {
    struct Case {
        uint32_t width;
        int bpp;
    } cases[] = {{1000, 1}, {1024, 1}, {496, 2}};
    for (const Case& c : cases) {
        m_param.mirror = 1;
        m_param.colorcount = 1;
        m_param.vercount = 1;  // cleared by the previous close
        const uint32_t lineBytes = ((c.width * c.bpp + 31) / 8) & ~3u;
        OpenSingle(MakeHeader(c.width, 4, lineBytes, 1));
        // A scratch row exactly one line long is enough; the refusal test shows one byte less is
        // not.
        m_reader.AllocRowBuffer(int(lineBytes));
        Request q = Plain(int(c.width));
        q.endRow = 1, q.planeRows = 1, q.offsets = {0};
        std::vector<uint8_t> dst(lineBytes, kUntouched);
        ASSERT_EQ(Read(dst, q), 1);
        const uint8_t* line = JobLine(0, 0);
        const uint32_t pixels = c.width;
        // Pixel x of the result is pixel width - 1 - x of the line, with the bits inside a pixel
        // kept in their order.
        for (uint32_t x = 0; x < pixels; ++x)
            for (int b = 0; b < c.bpp; ++b)
                ASSERT_EQ(passmodel::Bit(dst.data(), x * c.bpp + b), passmodel::Bit(line, (pixels - 1 - x) * c.bpp + b))
                    << c.width << " pixel " << x;
        // Padding bits after the last pixel must come out zero.
        for (uint32_t bit = pixels * c.bpp; bit < lineBytes * 8; ++bit)
            ASSERT_EQ(passmodel::Bit(dst.data(), bit), 0) << c.width << " bit " << bit;
        m_reader.CloseJob();
    }
}

// Mirroring a 128-byte line needs a scratch row of at least 128 bytes. With none, or with 127, the
// read is refused with kErrorBitRun; once 128 bytes are allocated, the same request succeeds.
TEST_F(PassRead, MirrorWithoutScratchRowIsRefused) {
    m_param.mirror = 1, m_param.colorcount = 1;
    OpenSingle(MakeHeader(1000, 4, 128, 1));
    Request q = Plain(1000);
    q.endRow = 1, q.planeRows = 1, q.offsets = {0};
    std::vector<uint8_t> dst(128, kUntouched);
    EXPECT_EQ(Read(dst, q), 0);
    EXPECT_EQ(m_reader.LastError(), quorvel::kErrorBitRun);
    m_reader.AllocRowBuffer(127);  // one byte short
    EXPECT_EQ(Read(dst, q), 0);
    m_reader.AllocRowBuffer(128);
    EXPECT_EQ(Read(dst, q), 1);
    // Refusals are not retried.
    EXPECT_TRUE(Logs(quorvel::kLevelNote).empty());
}

TEST_F(PassRead, SideBySideCopiesAndRegion) {
    m_param.colorcount = 1;
    // 10 pixels of 1 bit in 2-byte lines whose padding bits are 0, as a
    // rasteriser leaves them.
    OpenSingle(MakeHeader(10, 4, 2, 1), [](std::vector<uint8_t>& job) {
        // The job header is 48 bytes and lines are 2 bytes, so this keeps only the top 2 bits of
        // each line's second byte, pixels 8 and 9, and zeroes bits 10 to 15.
        for (size_t at = 48 + 1; at < job.size(); at += 2) job[at] &= 0xC0;
    });
    Request q = Plain(64);
    q.endRow = 1, q.planeRows = 1, q.offsets = {0};
    const uint8_t* line = JobLine(0, 0);

    // The 4.7-pixel gap acts as 4, so copies start every 14 bits (at 0, 14 and 28), and bits 10-13
    // and 24-27 are the cleared gaps.
    m_param.horcount = 3, m_param.horgap = 4.7;
    std::vector<uint8_t> dst(8, kUntouched);
    ASSERT_EQ(Read(dst, q), 1);
    for (int copy = 0; copy < 3; ++copy)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(passmodel::Bit(dst.data(), copy * 14 + i), passmodel::Bit(line, i)) << copy;
    for (int bit : {10, 11, 12, 13, 24, 25, 26, 27}) EXPECT_EQ(passmodel::Bit(dst.data(), bit), 0);

    // Region 3..11: the row's first 8 bits are the line's bits 3 to 10, and
    // the rest of the row is clear although the buffer held other bits.
    m_param.horcount = 0;
    m_param.regionenable = 1, m_param.regionleft = 3, m_param.regionright = 11;
    m_param.regionbottom = 4;
    std::fill(dst.begin(), dst.end(), 0xFF);
    ASSERT_EQ(Read(dst, q), 1);
    // The line's bits 3 to 10 span its first two bytes: 5 bits from byte 0 shifted up 3, then the
    // top 3 bits of byte 1.
    EXPECT_EQ(dst[0], uint8_t((line[0] << 3) | (line[1] >> 5)));
    for (size_t i = 1; i < dst.size(); ++i) EXPECT_EQ(dst[i], 0) << i;
}

TEST_F(PassRead, DensityUsesTheBlockOfTheLevel) {
    // Blocks whose bytes name the block, rows whose bytes name the row.
    MakeDirs(m_dir / "Template");
    std::vector<uint8_t> table(0x200000);
    // Shifts bind tighter than ^, so each byte is (i / 8192) ^ ((i / 32 % 256) << 1). Each
    // 8192-byte block is 256 rows of 32 bytes, and the 2 MiB table holds 256 blocks.
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i / 8192 ^ (i / 32 % 256) << 1);
    WriteFile(m_dir / "Template/Density_1.tpl", table);
    m_param.densityenable = 1, m_param.colorcount = 1;
    OpenSingle(MakeHeader(32, 30, 4, 1));
    Request q = Plain(32);
    q.endRow = 1, q.planeRows = 1, q.offsets = {0}, q.firstCounter = 5;
    struct Case {
        double percent;
        int block;
    } cases[] = {{50, 127}, {0, 0}, {100, 255}, {-3, 0}, {250, 255}};
    for (const Case& c : cases) {
        m_param.density[0] = c.percent;
        std::vector<uint8_t> dst(4);
        ASSERT_EQ(Read(dst, q), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dst[size_t(i)], JobLine(5, 0)[i] & uint8_t(c.block ^ (5 << 1))) << c.percent;
    }
}

TEST_F(PassRead, MarginsBlankExtraChannelsOnly) {
    m_param.colorcount = 1, m_param.marginenable = 1, m_param.topmargin = 5;
    m_param.bottommargin = 3;
    OpenSingle(MakeHeader(32, 100, 4, 2));
    Request q = Plain(32);
    q.endRow = 100, q.planeRows = 100, q.offsets = {0, 0}, q.copyLines = 100;
    std::vector<uint8_t> dst(2 * 100 * 4);
    ASSERT_EQ(Read(dst, q), 1);
    for (int line = 0; line < 100; ++line) {
        const bool margin = line < 5 || line >= 97;
        const uint8_t* extra = &dst[size_t(100 + line) * 4];
        EXPECT_EQ(0, std::memcmp(&dst[size_t(line) * 4], JobLine(line, 0), 4)) << line;
        if (margin) {
            EXPECT_EQ(extra[0] | extra[1] | extra[2] | extra[3], 0) << line;
        } else {
            EXPECT_EQ(0, std::memcmp(extra, JobLine(line, 1), 4)) << line;
        }
    }
}

TEST_F(PassRead, AFailingReadIsTriedAHundredTimes) {
    m_param.colorcount = 1;
    OpenSingle(MakeHeader(32, 30, 4, 1));
    Request q = Plain(32);
    // Counters 25 to 44 on a 30-line job run past its end, so every attempt fails.
    q.offsets = {0}, q.copyLines = 40, q.firstCounter = 25;  // lines 30 on are missing
    std::vector<uint8_t> dst(24 * 4);
    EXPECT_EQ(Read(dst, q), 0);
    const auto notes = Logs(quorvel::kLevelNote);
    // 100 attempts in all: one note for each attempt after the first, and no diagnostic, since
    // nothing faulted.
    EXPECT_EQ(notes.size(), 99u);
    for (const auto& text : notes) EXPECT_EQ(text, "Read Pass error again");
    EXPECT_TRUE(Logs(quorvel::kLevelDiagnostic).empty());
}

// Every case must leave the buffer untouched and name the reason in LastError. Parameter and row
// checks give kErrorPassRefused, and width checks give kErrorBitRun.
TEST_F(PassRead, RequestsOutsideTheBuffersOrWithZeroDivisorsAreRefused) {
    struct Case {
        const char* name;
        std::function<void(CoreDataParam&, Request&)> set;
        uint32_t error;
    } cases[] = {
        {"rows past the plane", [](CoreDataParam&, Request& q) { q.endRow = 25; }, quorvel::kErrorPassRefused},
        {"negative first row", [](CoreDataParam&, Request& q) { q.firstRow = -1; }, quorvel::kErrorPassRefused},
        {"skip past the plane", [](CoreDataParam& p, Request& q) { p.topskip = 5, p.rowspercolor = 1, q.endRow = 20; },
         quorvel::kErrorPassRefused},
        {"zero phase count", [](CoreDataParam& p, Request&) { p.phasecount = 0; }, quorvel::kErrorPassRefused},
        {"zero line factor", [](CoreDataParam& p, Request&) { p.linefactor = 0; }, quorvel::kErrorPassRefused},
        {"zero pass count", [](CoreDataParam& p, Request&) { p.passcount = 0; }, quorvel::kErrorPassRefused},
        {"zero period", [](CoreDataParam&, Request& q) { q.copyLines = 0; }, quorvel::kErrorPassRefused},
        {"no rows", [](CoreDataParam&, Request& q) { q.planeRows = 0; }, quorvel::kErrorPassRefused},
        {"row wider than the line", [](CoreDataParam&, Request& q) { q.rowWidth = 64; }, quorvel::kErrorBitRun},
        {"region past the line", [](CoreDataParam& p, Request&) { p.regionenable = 1, p.regionright = 41; },
         quorvel::kErrorBitRun},
        {"copies past the row", [](CoreDataParam& p, Request&) { p.horcount = 2; }, quorvel::kErrorBitRun},
        {"negative gap", [](CoreDataParam& p, Request& q) { p.horcount = 2, p.horgap = -3, q.rowWidth = 40; },
         quorvel::kErrorBitRun},
    };
    for (const Case& c : cases) {
        m_param = MakeParam();
        m_param.phasecount = 1, m_param.vercount = 1, m_param.colorcount = 4;
        Request q = Plain(32);
        c.set(m_param, q);
        OpenSingle(MakeHeader(32, 30, 4, 4));
        std::vector<uint8_t> dst(size_t(4) * 24 * 4, kUntouched);
        EXPECT_EQ(Read(dst, q), 0) << c.name;
        EXPECT_EQ(m_reader.LastError(), c.error) << c.name;
        EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), kUntouched)) << c.name;
        m_reader.CloseJob();
    }
    // Refusals are not retried, so no retry notes were logged.
    EXPECT_TRUE(Logs(quorvel::kLevelNote).empty());
    std::vector<uint8_t> dst(8);
    // With no job open, the read fails even with null offsets.
    EXPECT_EQ(m_reader.ReadPass(dst.data(), 0, 0, 1, 1, nullptr, 0, 32), 0) << "no job open";
}

TEST_F(PassRead, AHeaderWithLongerLinesAfterTheOpenIsRefused) {
    m_param.colorcount = 1;
    OpenSingle(MakeHeader(32, 30, 4, 1));
    const JobHeader longer = MakeHeader(64, 30, 8, 1);
    // A header with 8-byte lines is given after the job was opened with 4-byte lines; the read
    // must refuse rather than use it.
    m_reader.SetJobHeader(&longer);
    Request q = Plain(64);
    q.offsets = {0};
    std::vector<uint8_t> dst(24 * 8, kUntouched);
    EXPECT_EQ(Read(dst, q), 0);
    EXPECT_EQ(m_reader.LastError(), quorvel::kErrorPassRefused);
    EXPECT_FALSE(m_reader.FetchLine(48));
}

TEST_F(PassRead, AFileCutShortUnderTheViewFailsWithTheDiagnosticLine) {
    // Lines of 4 bytes: a cut at 8192 bytes leaves lines up to 2035 whole.
    enum Job { kSingle, kGrowing, kSections };
    struct Case {
        Job job;
        off_t cutAt;
        int firstCounter;
        const char* failedLine;  // the line of the row that met the fault
    } cases[] = {
        {kGrowing, 0, 2000, "currentRealLines = 2000; "},
        {kSingle, 8192, 2030, "currentRealLines = 2036; "},
        {kSections, 0, 2000, "currentRealLines = 2000; "},
    };
    const JobHeader h = MakeHeader(32, 3000, 4, 1);
    Request q = Plain(32);
    q.offsets = {0}, q.copyLines = 3000;
    std::vector<uint8_t> dst(24 * 4);
    for (const Case& c : cases) {
        m_param.colorcount = 1, m_param.vercount = 1;  // the close clears vercount
        std::string file = m_dir / "job.prn";
        if (c.job == kSections) {
            // The one section is mapped by a first read, then cut under it.
            OpenSections(h, 3000);
            // The first read maps the only section; the file is then cut under that mapping.
            ASSERT_EQ(Read(dst, q), 1);
            // Logs are cleared so the counts below cover only the failing read.
            ClearLogs();
            file = m_dir / "job.prn~section000.emp";
        } else {
            OpenSingle(h);
            m_reader.SetGrowingFile(c.job == kGrowing);
        }
        ASSERT_EQ(truncate(file.c_str(), c.cutAt), 0);
        q.firstCounter = c.firstCounter;
        EXPECT_EQ(Read(dst, q), 0);
        auto diagnostics = Logs(quorvel::kLevelDiagnostic);
        // One diagnostic per attempt for a single file. The growing and section cases log 200, the
        // first being the banner checked below.
        ASSERT_EQ(diagnostics.size(), c.job == kSingle ? 100u : 200u) << c.job;
        if (c.job != kSingle) {
            EXPECT_EQ(diagnostics[0], "================Read Pass error================");
            diagnostics.erase(diagnostics.begin());
        }
        EXPECT_EQ(diagnostics[0].rfind(std::string(c.failedLine) + "m_pCoreDataParam->horcount = 0; "
                                                                   "m_pCoreDataParam->vercount = 1; height = 3000;",
                                       0),
                  0u)
            << diagnostics[0];
        // 99 retry notes, as for any failing read.
        EXPECT_EQ(Logs(quorvel::kLevelNote).size(), 99u);
        m_reader.CloseJob();
        ClearLogs();
    }
}

TEST_F(PassRead, GrowingJobLinesBeyondTheMeasuredSizeFailWithTheRemapCode) {
    // The file holds 2000 of its 3000 lines when it is opened; a read of
    // later lines cannot map them and fails, without a fault, with 30070.
    m_param.colorcount = 1;
    const JobHeader h = MakeHeader(32, 3000, 4, 1);
    // The file stops after 2000 lines; with the growing flag, the reader cannot map lines past the
    // size measured at open.
    OpenSingle(h, [](std::vector<uint8_t>& job) { job.resize(48 + 2000 * 4); });
    m_reader.SetGrowingFile(1);
    Request q = Plain(32);
    q.offsets = {0}, q.copyLines = 3000, q.firstCounter = 1990;
    std::vector<uint8_t> dst(24 * 4);
    EXPECT_EQ(Read(dst, q), 0);
    EXPECT_EQ(m_reader.LastError(), quorvel::kErrorRemap);
    EXPECT_TRUE(Logs(quorvel::kLevelDiagnostic).empty());
    EXPECT_EQ(Logs(quorvel::kLevelNote).size(), 99u);
}

// Planes are dumped only when QUORVEL_DUMP_DIR names a root with a QVtempRead folder. Files are
// named by the two-digit pass index and the channel. After 62 bytes, each holds the channel's 24
// rows of 4 bytes as read.
TEST_F(PassRead, PlanesAreDumpedOnlyBelowTheDumpRoot) {
    m_param.colorcount = 2;
    OpenSingle(MakeHeader(32, 30, 4, 2));
    Request q = Plain(32);
    q.passIndex = 3;
    std::vector<uint8_t> dst(2 * 24 * 4);
    ASSERT_EQ(Read(dst, q), 1);  // no dump root: nothing is written

    MakeDirs(m_dir / "dumps/QVtempRead");
    ScopedEnv root("QUORVEL_DUMP_DIR", m_dir / "dumps");
    ASSERT_EQ(Read(dst, q), 1);
    for (int c = 0; c < 2; ++c) {
        const auto bytes = ReadFile(m_dir / ("dumps/QVtempRead/ReadPass_03_" + std::to_string(c) + "color.bmp"));
        ASSERT_EQ(bytes.size(), 62u + 24 * 4) << c;
        EXPECT_EQ(0, std::memcmp(&bytes[62], &dst[size_t(c) * 24 * 4], 24 * 4)) << c;
    }
}

TEST_F(PassRead, GrowingJobReadWhileItIsWritten) {
    // 8 MiB held back while the host writes: a job of 48 MiB in 4 planes.
    const uint32_t lineBytes = 1024, planes = 4, height = 12 * 1024;
    // Each line is 4 planes × 1024 bytes, 4096 bytes, over 12288 lines.
    const JobHeader h = MakeHeader(lineBytes * 8, height, lineBytes, planes);
    m_header = h;
    m_job = MakeJobBytes(h);
    const std::string path = m_dir / "growing.prn";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // The header plus the first 64 lines is on disk before the open, so the reader starts with
    // only part of the job.
    const size_t first = 48 + size_t(64) * planes * lineBytes;
    std::fwrite(m_job.data(), 1, first, out);
    std::fflush(out);
    m_param.colorcount = uint16_t(planes);
    m_reader.SetGrowingFile(1);
    ASSERT_EQ(m_reader.OpenJob(path.c_str()), 0);  // no density template, the job is open
    ASSERT_TRUE(m_reader.IsOpen());

    std::atomic<bool> done{false};
    // Appends the rest in 256 KiB pieces, flushing each one and pausing 300 µs, so the readable
    // size grows while passes are read.
    std::thread writer([&] {
        for (size_t at = first; at < m_job.size(); at += 256 * 1024) {
            std::fwrite(m_job.data() + at, 1, std::min<size_t>(256 * 1024, m_job.size() - at), out);
            std::fflush(out);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        done = true;
    });
    const int rows = 64;
    const uint64_t lineStride = uint64_t(planes) * lineBytes;
    std::vector<uint8_t> dst(size_t(planes) * rows * lineBytes);
    int passes = 0;
    for (int next = 0; next + rows <= int(height);) {
        uint64_t readable = 0;
        // Asks the reader how much of the growing job it can read now.
        m_reader.GetJobDataSize(&readable);
        // The pass needs lines next .. next + rows - 1 plus the look-ahead span.
        if (48 + (uint64_t(next) + rows + 2) * lineStride > readable) {
            if (done && readable == m_job.size()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        Request q;
        q.firstCounter = next, q.endRow = rows, q.planeRows = rows;
        q.offsets = {0, 0, 0, 0}, q.rowWidth = int(lineBytes * 8), q.copyLines = int(height);
        // Each channel's rows must match the plane of the same job line exactly, with offsets of
        // 0.
        ASSERT_EQ(Read(dst, q), 1) << next;
        for (uint32_t c = 0; c < planes; ++c)
            for (int r = 0; r < rows; ++r)
                ASSERT_EQ(0, std::memcmp(&dst[(size_t(c) * rows + r) * lineBytes], JobLine(next + r, c), lineBytes))
                    << "pass at " << next << " channel " << c << " row " << r;
        next += rows;
        ++passes;
    }
    writer.join();
    std::fclose(out);
    // More than 100 of the 191 possible passes must be read.
    EXPECT_GT(passes, 100);
}

}  // namespace
