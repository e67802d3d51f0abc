// A print server in miniature, built against the installed core module
// (find_package(Quorvel) or `pkg-config --cflags --libs quorvel`): it prints
// one job file pass by pass into a head stream, the way quorvel-host print
// does with its sample printer.
//
//   QUORVEL_HOME=TEMPLATES print-server JOB STREAM
//
// TEMPLATES is a template folder (quorvel-host templates TEMPLATES). The
// printer is fixed: head family 0x1000 (2-bit heads), 2 rows of 46 nozzles
// per colour, 4 passes that share each line's dots through the pass masks.
#include <quorvel/core_module.h>
#include <quorvel/head_copy_param.h>
#include <quorvel/head_geometry.h>
#include <quorvel/head_rotate_param.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The printer: the parameter record a print server hands the module.
CoreDataParam PrinterRecord(uint32_t jobBits) {
    // Value-initialised, so every field not set below is zero; the bit depth is the job's, so the
    // pass masks are loaded at that depth.
    CoreDataParam r{};
    r.passmultiple = 1;
    r.phasecount = 1;
    r.phasemode = 255;  // no row phases
    r.headkind = 0x1000;
    r.bitsperpixel = uint16_t(jobBits);
    r.dpiclass = 16;
    r.rowspercolor = 2;
    r.nozzlesperrow = 90;
    r.printnozzles = 46;
    r.colorcount = 4;
    r.passcount = 4;
    r.fogpercent0 = 50;
    r.fogpercent1 = 80;
    r.fogpercent2 = 100;
    r.stripepattern = 1;
    r.shiftmode = 1;  // no line shift
    r.linefactor = 1;
    r.resolution = 360.0f;
    for (double& d : r.density) d = 100.0;
    r.extradensity = 100.0;
    r.horcount = 1;
    r.vercount = 1;
    return r;
}

JobHeader ReadHeader(const std::string& path) {
    JobHeader h{};
    // The unique_ptr closes the file on every path, including the throws below.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    // The header is read as the raw bytes of the JobHeader struct; a file shorter than that fails
    // here.
    if (!f || std::fread(&h, sizeof h, 1, f.get()) != 1) throw std::runtime_error(path + ": not a job file");
    const uint32_t bits = JobBitsPerPixel(h);
    if (h.width == 0 || h.height == 0 || h.colorplanes == 0 || h.colorplanes > 8 || (bits != 1 && bits != 2))
        throw std::runtime_error(path + ": a job of 1 or 2 bits per pixel and 1 to 8 planes is needed");
    return h;
}

void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("the core module refused: ") + what);
}

// The core object, closed and freed with its template buffers however the
// print ends (closing a job that is not open changes nothing).
struct Core {
    Core() { Require(CreateObject_CoreModule(&object) == 1, "CreateObject_CoreModule"); }
    // Closes the job, frees the mask pair, the fog-T pair and the system-data buffers, then
    // destroys the object, also when Print throws.
    ~Core() {
        object->CloseJob();
        object->FreeTemplateData();
        object->FreeFogTData();
        object->FreeSysDataBuffers();
        DestroyObject_CoreModule(object);
    }
    CCoreModuleVirtual* operator->() const { return object; }
    CCoreModuleVirtual* object = nullptr;
};

class PrintServer {
public:
    PrintServer(const std::string& job, const JobHeader& header)
        : m_job(job), m_header(header), m_bits(JobBitsPerPixel(header)), m_record(PrinterRecord(m_bits)) {
        // With this printer the band is 46 × 2 = 92 lines and the feed 92 / 4 = 23 lines.
        m_band = m_record.printnozzles * m_record.rowspercolor;
        m_feed = m_band / m_record.passcount;
        m_channels = header.colorplanes;
        // Width in bits rounded up to whole 32-bit words: a 1000-pixel line takes 128 bytes at 1
        // bit and 252 at 2 bits.
        m_rowBytes = uint32_t(quorvel::PackedLineBytes(header.width, m_bits));
        m_headRowBytes = uint32_t(quorvel::PackedLineBytes(header.width, 2));
        // Each channel's band lies back to back; only 1-bit jobs need the separate 2-bit copy.
        m_pass.resize(size_t(m_channels) * m_band * m_rowBytes);
        if (m_bits == 1) m_wide.resize(size_t(m_channels) * m_band * m_headRowBytes);
        // The record and the log are handed over by address; both are members destroyed after
        // m_core.
        m_core->SetCoreDataParam(&m_record);
        m_core->SetLogQueue(&m_log);
        LoadPassMasks();
        DescribeRotation();
        DescribeCopy();
    }

    // Every pass that touches the job, into `stream`.
    void Print(FILE* stream) {
        // Printing also goes on when OpenJob fails but the core reports readable job bytes.
        Require(m_core->OpenJob(m_job.c_str()) || ReadableBytes() > 0, "OpenJob");
        // ceil(height / feed) + passcount − 1 passes, so the last lines still get all their
        // passes: a 100-line job with a feed of 23 takes 5 + 3 = 8.
        const int passes = int((m_header.height + uint32_t(m_feed) - 1) / uint32_t(m_feed)) + m_record.passcount - 1;
        for (int k = 0; k < passes; ++k) {
            PrintPass(k);
            // Every pass writes the whole stream buffer, whose size DescribeCopy fixed.
            if (std::fwrite(m_stream.data(), 1, m_stream.size(), stream) != m_stream.size())
                throw std::runtime_error("cannot write the head stream");
        }
    }

private:
    uint64_t ReadableBytes() {
        uint64_t readable = 0;
        // A failed size query counts as no readable bytes.
        return m_core->GetJobDataSize(&readable) ? readable : 0;
    }

    void LoadPassMasks() {
        m_core->SetThreadMaskEnable(1);
        // LoadThreadTemplate also returns 1 when it loads nothing. On a fresh core those cases
        // leave the lines or the line bytes at 0, and the geometry check below refuses them.
        Require(m_core->LoadThreadTemplate(0), "LoadThreadTemplate (is QUORVEL_HOME a template folder?)");
        m_maskLines = m_core->GetTemplateLines();
        m_maskLineBytes = m_core->GetTemplateLineBytes();
        m_maskWidth = m_core->GetTemplateWidth();
        Require(m_maskLines > 0 && m_maskLineBytes > 0 && m_maskWidth > 0, "pass mask geometry");
        m_maskA.resize(size_t(m_maskLines) * size_t(m_maskLineBytes));
        m_maskB.resize(m_maskA.size());
        // With expanded 0 the copy is lines × line bytes, exactly these vectors' size; the width
        // argument is then unused.
        Require(m_core->GetTemplateData(m_maskA.data(), m_maskB.data(), 0, 0) != nullptr, "GetTemplateData");
    }

    // Rotation: each channel's band becomes head lines of 2 bits per nozzle.
    void DescribeRotation() {
        m_sources.resize(m_channels);
        // One zero array serves as both the backward and the forward offsets.
        m_zero16.assign(m_channels, 0);
        m_groups.assign(m_channels, 0);
        m_phase.assign(m_channels, 0);
        m_position.assign(m_channels, 0);
        // Rotation reads 2-bit rows: the widened copy for 1-bit jobs, or the pass buffer itself
        // for 2-bit jobs. There the row and head-row bytes are equal, so one channel stride fits
        // both.
        uint8_t* planes = m_bits == 1 ? m_wide.data() : m_pass.data();
        for (uint32_t c = 0; c < m_channels; ++c) m_sources[c] = planes + size_t(c) * m_band * m_headRowBytes;
        HeadRotateParam& r = m_rotate;
        r.limitbase = 1;
        r.headkind = m_record.headkind;
        r.direction = 1;
        r.srcwidth = int32_t(m_header.width);
        r.srcrows = m_band;
        r.imagelines = int32_t(m_header.width);
        // The line sizes, the area and the stream come from the rules the
        // library applies, in the shared geometry header.
        const quorvel::RotationMember member = quorvel::RotationMemberOf(r.headkind, 0);
        // Per-line and per-plane bytes follow from the band's rows through the rotation and copy
        // members of this head kind; a band the copy cannot send gives 0 and stops here.
        m_lines =
            quorvel::CopyLinesFor(quorvel::CopyMemberOf(r.headkind, 0), quorvel::RotatedLineBits(member, m_band, 0));
        Require(m_lines.outlinebytes > 0, "a band the head data copy can send");
        r.outlinebytes = int32_t(m_lines.outlinebytes);
        r.groupsize = 1;
        r.stepfactor = 1;
        r.channelcount = int32_t(m_channels);
        r.channelfactor = int32_t(m_channels);
        r.groupcols = 1;
        r.grouprows = 1;
        r.sources = m_sources.data();
        r.offsetsback = m_zero16.data();
        r.offsetsfwd = m_zero16.data();
        r.grouplines = m_groups.data();
        r.groupnumbers = m_groups.data();
        r.phasestate = m_phase.data();
        r.posstate = m_position.data();
        m_areaLines = int(quorvel::RotationAreaLines(0, m_header.width, quorvel::RotationUnit(0)));
        // The head buffer holds the rotated area for every channel at outlinebytes per line.
        m_heads.resize(size_t(m_channels) * m_areaLines * r.outlinebytes);
        r.destination = m_heads.data();
    }

    // Copy: the head lines of all channels into the stream of one pass.
    void DescribeCopy() {
        HeadCopyParam& c = m_copy;
        // Sized once for all channels and area lines, then reused by every pass.
        m_stream.resize(size_t(quorvel::CopyStreamBytes(quorvel::CopyMemberOf(m_record.headkind, 0), m_channels,
                                                        m_areaLines, m_lines.planebytes, false)));
        c.keeporder = 1;
        c.headkind = m_record.headkind;
        c.source = m_heads.data();
        c.planebytes = int32_t(m_lines.planebytes);
        c.endline = m_areaLines;
        c.planelines = m_areaLines;
        c.groupcount = 1;
        c.channels = int32_t(m_channels);
        c.chanfactor = int32_t(m_channels);
        c.dumpbits = 2;
        c.arrangement = 1;
        c.groupfactor = 1;
        c.headfactor = 1;
        c.output = m_stream.data();
        c.outputbytes = uint32_t(m_stream.size());
    }

    // Read the band of pass k, mask it, widen it to 2 bits, arrange it for
    // the heads.
    void PrintPass(int k) {
        const int firstLine = k * m_feed - (m_band - m_feed);
        m_core->SetCopyLines(int(m_header.height));
        m_core->SetPassIndex(k);
        Require(m_core->ReadPass(m_pass.data(), firstLine, 0, m_band, m_band, m_offsets.data(), 0, int(m_header.width)),
                "ReadPass");
        // Each channel's band is masked in place with the mask copies taken at load time.
        for (uint32_t c = 0; c < m_channels; ++c)
            Require(m_core->ApplyPassMaskRows(m_maskA.data(), m_maskB.data(), m_maskWidth, 0, m_maskLines,
                                              m_maskLineBytes, m_pass.data() + size_t(c) * m_band * m_rowBytes, m_band,
                                              int(m_rowBytes), 1, 0, 0, 0, 1, 0),
                    "ApplyPassMaskRows");
        if (m_bits == 1) {
            // m_wide is cleared each pass before the masked 1-bit bands are widened into it.
            std::memset(m_wide.data(), 0, m_wide.size());
            m_core->ExpandTo2Bit(3, int(m_channels), m_pass.data(), m_wide.data(), m_band, int(m_header.width));
        }
        // Cleared so that lines the rotation does not write carry no dots from the previous pass.
        std::memset(m_heads.data(), 0, m_heads.size());
        Require(m_core->RotateHeadData(&m_rotate, 0, 0), "RotateHeadData");
        // The pass number is the only copy field that changes from pass to pass.
        m_copy.passnumber = uint32_t(k);
        Require(m_core->CopyHeadData(&m_copy), "CopyHeadData");
    }

    const std::string m_job;
    const JobHeader m_header;
    const uint32_t m_bits;
    CoreDataParam m_record;
    QuorvelLogQueue m_log;
    Core m_core;
    int m_band = 0, m_feed = 0, m_areaLines = 0;
    uint32_t m_channels = 0, m_rowBytes = 0, m_headRowBytes = 0;
    int m_maskLines = 0, m_maskLineBytes = 0, m_maskWidth = 0;
    std::vector<uint8_t> m_maskA, m_maskB, m_pass, m_wide, m_heads, m_stream;
    // One zero read offset per plane, for up to the eight planes ReadHeader allows.
    std::vector<uint32_t> m_offsets = std::vector<uint32_t>(8, 0);
    std::vector<uint8_t*> m_sources;
    std::vector<int16_t> m_zero16;
    std::vector<uint16_t> m_groups;
    std::vector<int32_t> m_phase, m_position;
    HeadRotateParam m_rotate{};
    HeadCopyParam m_copy{};
    quorvel::CopyLines m_lines{};
};

}  // namespace

// Exit status 2 for wrong arguments, 1 for any error thrown while printing, 0 on success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: QUORVEL_HOME=TEMPLATES print-server JOB STREAM\n");
        return 2;
    }
    try {
        // The header is checked before the server, and with it the core object, is created.
        PrintServer server(argv[1], ReadHeader(argv[1]));
        // Writes go to STREAM.part, renamed only after every pass is written and the file closed,
        // so a failed print leaves STREAM as it was.
        const std::string part = std::string(argv[2]) + ".part";
        std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(part.c_str(), "wb"), std::fclose);
        if (!stream) throw std::runtime_error(part + ": cannot create");
        server.Print(stream.get());
        // release hands the FILE to fclose, so the unique_ptr does not close it a second time.
        if (std::fclose(stream.release()) != 0 || std::rename(part.c_str(), argv[2]) != 0)
            throw std::runtime_error(std::string(argv[2]) + ": cannot write");
        std::printf("print-server: printed %s into %s\n", argv[1], argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "print-server: %s\n", e.what());
        return 1;
    }
}
