// Host buffers shorter than the sizes handed in with them: every operation
// that walks them ends the call with 0 instead of the print server, and the
// same call with a buffer of the full size succeeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/page_end_buffer.h"
#include "core/reader/logged_reader.h"
#include "diag/debug_bitmap.h"
#include "frame/core_layer.h"
#include "headdata/pass_mask.h"
#include "quorvel/head_copy_param.h"
#include "quorvel/head_rotate_param.h"
#include "support/job_file.h"

namespace {

using quorvel::CQuorvelCoreLayer;
using testsupport::PageEndBuffer;
using Bytes = std::vector<uint8_t>;

CoreDataParam Record() {
    CoreDataParam p = testsupport::MakeParam();
    p.bitsperpixel = 1, p.rowspercolor = 1, p.passcount = 1;
    p.printnozzles = 8;  // H = 8 lines from line 0
    p.nozzlesperrow = 16;
    p.shiftenable = 1;  // ShiftPassLines moves planes 0 .. planeLimit - 1 by H
    return p;
}

// A rotation of one 0x1000 channel in 288-line units (byte columns): the
// padding lines come first, so the image lines lie in the area's second half.
struct RotationRig {
    HeadRotateParam d{};
    Bytes plane = Bytes(11 * 4, 0xB7);
    uint8_t* sources[1] = {plane.data()};
    int16_t fwd[1] = {2}, back[1] = {1};
    int32_t phase[1] = {-1}, pos[1] = {-1};

    explicit RotationRig(uint8_t* destination) {
        d.headkind = 0x1000, d.unit288 = 1, d.direction = 1, d.feedmode = 1;
        d.srcwidth = 13, d.srcrows = 11, d.imagelines = 60, d.outlinebytes = 12;
        d.lineoffset = 2, d.extraoffset = 1, d.groupsize = 3, d.channelfactor = 2;
        d.groupcols = 1, d.grouprows = 1, d.channelcount = 1;
        d.sources = sources, d.destination = destination;
        d.offsetsfwd = fwd, d.offsetsback = back, d.phasestate = phase, d.posstate = pos;
    }
};

struct Case {
    const char* name;
    size_t bytes;  // what the call's arguments say the buffer holds
    std::function<int(CQuorvelCoreLayer&, uint8_t* buffer)> call;
};

const Bytes kMask(1800 * 2, 0x5A);
const Bytes kSource(4096, 0xC3);
const int16_t kStripeStart[1] = {0};

const Case kCases[] = {
    {"strip masks, band", 8 * 8,
     [](CQuorvelCoreLayer& layer, uint8_t* band) {
         return quorvel::ApplyStripMasks(
             kMask.data(), kMask.data(), {.width = 64, .lines = 8, .lineBytes = 8, .copyLines = 8},
             quorvel::BandRowsOf(layer.Param()), {.band = band, .lines = 8, .lineBytes = 8, .step = 1},
             {.half = 4, .applyA = true, .applyB = true});
     }},
    {"whole-band masks, band", 8 * 8,
     [](CQuorvelCoreLayer& layer, uint8_t* band) {
         return layer.ApplyPassMaskRows(kMask.data(), nullptr, 64, 0, 2, 8, band, 8, 8, 1, 0, 0, 0, 1, 0);
     }},
    {"whole-band masks, mask", 2 * 8,
     [](CQuorvelCoreLayer& layer, uint8_t* mask) {
         Bytes band(8 * 8, 0xFF);
         return layer.ApplyPassMaskRowsAlt(mask, nullptr, 2, 8, 64, 0, band.data(), 8, 8, 1, 0, 0, 0, 1, 0);
     }},
    {"fog mask, data", 2 * 1800,
     [](CQuorvelCoreLayer& layer, uint8_t* data) {
         return layer.ApplyFogMask(kMask.data(), 1, 0, data, 2, 1800, 0, 0);
     }},
    {"expansion, destination", 4 * 8,
     [](CQuorvelCoreLayer& layer, uint8_t* dst) { return layer.ExpandTo2Bit(1, 1, kSource.data(), dst, 4, 32); }},
    {"feathering pair, inverse", 2 * 1800,
     [](CQuorvelCoreLayer& layer, uint8_t* inverse) {
         Bytes mask(2 * 1800, 0xFF);
         return layer.BuildFeatherMaskPair(mask.data(), inverse, 2, 1800, 0.5);
     }},
    {"stripe columns, destination", 8 * 8,
     [](CQuorvelCoreLayer& layer, uint8_t* dst) {
         return layer.ComposeStripeColumns(kSource.data(), 32, 8, dst, 1, 1, kStripeStart, 2, 8, 0, 0, 10);
     }},
    {"line shift, planes", 16 * 4,
     [](CQuorvelCoreLayer& layer, uint8_t* planes) { return layer.ShiftPassLines(planes, 16, 4, 1, 1, 0, 0, 0); }},
    {"colour split, source", 16 * 4,
     [](CQuorvelCoreLayer& layer, uint8_t* src) {
         Bytes part(16 * 4), head(16 * 4);
         uint8_t* parts[1] = {part.data()};
         uint8_t* out[1] = {head.data()};
         return layer.SplitColorData(src, parts, out, 4, 1, nullptr, 16, 1, 0, 16, 0, 0, 0, 0);
     }},
    {"rotation, output area", 288 * 12,
     [](CQuorvelCoreLayer& layer, uint8_t* area) {
         RotationRig rig(area);
         return layer.RotateHeadData(&rig.d, 0, 0);
     }},
    {"copy, output stream", 40,
     [](CQuorvelCoreLayer& layer, uint8_t* output) {
         Bytes source(2 * 10 * 4, 0x3C);
         HeadCopyParam d{};
         d.headkind = 0x1000, d.planebytes = 4, d.endline = 2, d.channels = 2, d.planelines = 10;
         d.source = source.data(), d.output = output, d.outputbytes = 40;
         return layer.CopyHeadData(&d);
     }},
};

TEST(HostBufferFaults, EveryFamilyEndsTheCallWithZero) {
    CQuorvelCoreLayer layer;
    const CoreDataParam record = Record();
    layer.SetCoreDataParam(&record);
    for (const Case& c : kCases) {
        PageEndBuffer whole(c.bytes, 0xFF);
        EXPECT_EQ(c.call(layer, whole.data()), 1) << c.name;
        // Half the bytes: the call runs into the inaccessible page.
        PageEndBuffer half(c.bytes / 2, 0xFF);
        EXPECT_EQ(c.call(layer, half.data()), 0) << c.name;
    }
}

// A text whose terminator would lie in the inaccessible page after it.
struct HostText {
    PageEndBuffer whole, cut;
    explicit HostText(const std::string& text) : whole(text.size() + 1, 0), cut(text.size(), 0) {
        std::memcpy(whole.data(), text.c_str(), text.size() + 1);
        std::memcpy(cut.data(), text.data(), text.size());
    }
    const char* Whole() const { return reinterpret_cast<const char*>(whole.data()); }
    const char* Cut() const { return reinterpret_cast<const char*>(cut.data()); }
};

// Descriptors and texts are host memory too: one that ends before its last
// field or terminator ends the call with its failure result.
TEST(HostBufferFaults, DescriptorsAndTextsCutShortAreRefused) {
    CQuorvelCoreLayer layer;
    const CoreDataParam record = Record();
    layer.SetCoreDataParam(&record);

    Bytes source(2 * 10 * 4, 0x3C), output(40);
    HeadCopyParam copy{};
    copy.headkind = 0x1000, copy.paired = 1, copy.planebytes = 4, copy.endline = 2, copy.channels = 2;
    copy.planelines = 10, copy.source = source.data(), copy.output = output.data(), copy.outputbytes = 40;
    // The cut descriptor keeps its 8-byte alignment: `headkind` and every
    // field after it lie in the page after.
    PageEndBuffer wholeCopy(sizeof copy), firstWordsOnly(8);
    std::memcpy(wholeCopy.data(), &copy, sizeof copy);
    std::memcpy(firstWordsOnly.data(), &copy, 8);
    EXPECT_EQ(layer.CopyHeadData(reinterpret_cast<HeadCopyParam*>(wholeCopy.data())), 1);
    EXPECT_EQ(layer.CopyHeadData(reinterpret_cast<HeadCopyParam*>(firstWordsOnly.data())), 0);

    const HostText dir("/tmp/quorvel-dumps/");
    EXPECT_EQ(layer.SetTempDirectory(dir.Whole()), 19);
    EXPECT_EQ(layer.SetTempDirectory(dir.Cut()), 0);

    // Without a dump root the writer reports no room; a cut path is a bad
    // argument.
    testsupport::ScopedEnv noRoot{"QUORVEL_DUMP_DIR", ""};
    const HostText path("e:\\OutTemp\\picture.bmp");
    const uint8_t pixels[4] = {};
    EXPECT_NE(layer.SaveDebugBitmap(path.Whole(), pixels, 8, 1, 1, 0), quorvel::kBitmapFault);
    EXPECT_EQ(layer.SaveDebugBitmap(path.Cut(), pixels, 8, 1, 1, 0), quorvel::kBitmapFault);
}

TEST(HostBufferFaults, RecordAndHeaderCutShortAreNotTaken) {
    CQuorvelCoreLayer layer;
    const CoreDataParam record = Record();
    layer.SetCoreDataParam(&record);
    PageEndBuffer shortRecord(sizeof(CoreDataParam) / 2, 0xFF);
    EXPECT_EQ(layer.SetCoreDataParam(reinterpret_cast<const CoreDataParam*>(shortRecord.data())), &layer);
    EXPECT_EQ(layer.Param().passcount, record.passcount);
    EXPECT_EQ(layer.Param().nozzlesperrow, record.nozzlesperrow);

    const JobHeader header = testsupport::MakeHeader(32, 30, 4, 1);
    ASSERT_EQ(layer.SetJobHeader(&header), 1);
    PageEndBuffer shortHeader(sizeof(JobHeader) / 2, 0xFF);
    EXPECT_EQ(layer.SetJobHeader(reinterpret_cast<const JobHeader*>(shortHeader.data())), 0);
    EXPECT_EQ(layer.Reader().Header().linebytes, 4u);
}

// The pass read writes the cleared first rows and the rows it builds from
// its line buffer into the host's buffer too: a fault there fails the
// attempt with the diagnostic line, and the attempts are repeated.
class ReadPassFaults : public LoggedReader {
protected:
    size_t Logged(int level) const {
        size_t n = 0;
        for (const auto* record : m_queue.records) n += record->level == level;
        return n;
    }
};

TEST_F(ReadPassFaults, ShortPassBufferFailsWithTheDiagnosticLine) {
    struct ReadCase {
        const char* name;
        int firstRow;
        bool margins;  // every row is blanked from the line buffer
    } cases[] = {{"first-row clears", 20, false}, {"rows from the line buffer", 0, true}};
    const JobHeader h = testsupport::MakeHeader(32, 30, 4, 1);
    testsupport::WriteFile(m_dir / "job.prn", testsupport::MakeJobBytes(h));
    const uint32_t offsets[] = {0};
    for (const ReadCase& c : cases) {
        m_param.vercount = 1;
        m_param.colorcount = c.margins ? 0 : 1;  // channel 0 is an extra channel
        m_param.marginenable = c.margins, m_param.topmargin = 100;
        ASSERT_TRUE(m_reader.OpenJob((m_dir / "job.prn").c_str()) || m_reader.IsOpen());
        m_reader.SetCopyLines(30);
        PageEndBuffer whole(24 * 4, 0xFF), half(12 * 4, 0xFF);
        EXPECT_EQ(m_reader.ReadPass(whole.data(), 0, c.firstRow, 24, 24, offsets, 0, 32), 1) << c.name;
        EXPECT_EQ(m_reader.ReadPass(half.data(), 0, c.firstRow, 24, 24, offsets, 0, 32), 0) << c.name;
        EXPECT_EQ(Logged(quorvel::kLevelDiagnostic), 100u) << c.name;
        EXPECT_EQ(Logged(quorvel::kLevelNote), 99u) << c.name;
        m_reader.CloseJob();
        ClearLogs();
    }
}

// The job path, the size word and the table of line offsets: each cut short
// fails the call, and the whole one serves it.
TEST_F(ReadPassFaults, PathSizeWordAndLineOffsetsCutShort) {
    const JobHeader h = testsupport::MakeHeader(32, 30, 4, 2);
    testsupport::WriteFile(m_dir / "job.prn", testsupport::MakeJobBytes(h));
    m_param.colorcount = 2;
    const HostText path(m_dir / "job.prn");
    EXPECT_EQ(m_reader.OpenJob(path.Cut()), 0);
    EXPECT_FALSE(m_reader.IsOpen());
    m_reader.OpenJob(path.Whole());
    ASSERT_TRUE(m_reader.IsOpen());

    PageEndBuffer wholeWord(8), halfWord(4);
    EXPECT_EQ(m_reader.GetJobDataSize(reinterpret_cast<uint64_t*>(wholeWord.data())), 1);
    EXPECT_EQ(m_reader.GetJobDataSize(reinterpret_cast<uint64_t*>(halfWord.data())), 0);

    m_reader.SetCopyLines(30);
    Bytes dst(2 * 24 * 4);
    PageEndBuffer bothOffsets(2 * sizeof(uint32_t)), oneOffset(sizeof(uint32_t));
    const auto* both = reinterpret_cast<const uint32_t*>(bothOffsets.data());
    const auto* one = reinterpret_cast<const uint32_t*>(oneOffset.data());
    EXPECT_EQ(m_reader.ReadPass(dst.data(), 0, 0, 24, 24, both, 0, 32), 1);
    EXPECT_EQ(m_reader.ReadPass(dst.data(), 0, 0, 24, 24, one, 0, 32), 0);
    EXPECT_EQ(Logged(quorvel::kLevelDiagnostic), 100u);
}

}  // namespace
