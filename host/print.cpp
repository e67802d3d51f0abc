#include "host/print.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "host/catalogue.h"
#include "host/cli.h"
#include "host/job_file.h"
#include "host/library.h"
#include "host/profile.h"
#include "platform/server_probe.h"
#include "quorvel/head_copy_param.h"
#include "quorvel/head_rotate_param.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

const std::vector<OptionSpec> kOptions = {
    {"profile", "FILE", "printer profile (INI); missing: the built-in sample printer"},
    {"home", "DIR", "template folder the library reads (default: $QUORVEL_HOME)"},
    {"out", "DIR", "folder for the head stream, log and previews (default print-out)"},
    {"passes", "N", "pass count instead of the profile's passcount"},
    {"delivery", "MODE", "file (default), growing (written while printing) or sections"},
    {"sectionlines", "N", "lines per section file with --delivery sections (default 64)"},
    {"preview-pass", "K", "also write pass K after masking as a picture", true},
    {"no-previews", nullptr, "write no pictures"},
    {"no-coverage", nullptr, "skip the coverage report"},
    {"no-stream", nullptr, "do not write the head stream file (timing runs)"},
    {"lock-wait", "SECONDS", "how long to wait for another print server's lock (default 30)"},
    {"library", "FILE", "the core module (default: libQuorvelSell.so of this build)"},
    {"quiet", nullptr, "no progress bar"},
};

const char* const kHelp =
    "Prints JOB through the core module: holds the print server lock, owns the\n"
    "log queue, opens the job and, for every pass, reads the pass, applies the\n"
    "profile's pass masks and arranges the data for the head family (rotation,\n"
    "copy) into OUT/head.stream. Ends with a summary, the coverage report (how\n"
    "many dots are printed never, once, more than once) and the previews.\n"
    "\n"
    "Pass plan: a band of printnozzles x rowspercolor lines (printnozzles 0: as\n"
    "tall as the pass mask) moves by band / passcount lines per pass; the pass mask\n"
    "of the pass count is applied to the whole band, so that each line's dots\n"
    "are shared between the passes that cover it.";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times one stage of the pass loop.
class StageClock {
public:
    explicit StageClock(StageTime& stage, uint64_t bytes) : m_stage(stage), m_start(Clock::now()) { m_stage.bytes += bytes; }
    ~StageClock() { m_stage.seconds += Seconds(Clock::now() - m_start); }

private:
    StageTime& m_stage;
    Clock::time_point m_start;
};

// The server lock: waits while another print server holds it.
std::unique_ptr<platform::ServerLock> TakeServerLock(double waitSeconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(waitSeconds);
    for (;;) {
        auto lock = std::make_unique<platform::ServerLock>(kQuorvelServerName);
        if (lock->Held()) return lock;
        if (Clock::now() >= until)
            throw HostError(kExitBusy, std::string("another print server holds the lock \"") + kQuorvelServerName + "\"");
        usleep(50 * 1000);
    }
}

// Takes the records the library appended and writes them to the log file.
class LogDrain {
public:
    explicit LogDrain(const std::string& path) : m_out(path, std::ios::trunc) {
        if (!m_out) throw HostError(kExitFailed, path + ": cannot create the log file");
        m_queue.enable = 1;
    }
    ~LogDrain() { Drain(); }
    QuorvelLogQueue* Queue() { return &m_queue; }
    int Records() const { return m_records; }
    void Note(const std::string& text) { m_out << "host: " << text << "\n"; }
    void Drain() {
        std::deque<QuorvelLogRecord*> taken;
        {
            std::lock_guard<std::recursive_mutex> hold(m_queue.lock);
            taken.swap(m_queue.records);
        }
        for (QuorvelLogRecord* r : taken) {
            std::string stamp(r->stamp, strnlen(r->stamp, sizeof r->stamp));
            while (!stamp.empty() && (stamp.front() == '\r' || stamp.front() == '\n')) stamp.erase(0, 1);
            m_out << stamp << "[" << r->level << "] " << std::string(r->text, strnlen(r->text, sizeof r->text)) << "\n";
            QuorvelFreeLogRecord(r);
            ++m_records;
        }
        m_out.flush();
    }

private:
    QuorvelLogQueue m_queue;
    std::ofstream m_out;
    int m_records = 0;
};

// Frees the core object and its template buffers however the print ends.
struct CoreObject {
    const CoreLibrary& library;
    CCoreModuleVirtual* core;
    bool open = false;
    ~CoreObject() {
        if (open) core->CloseJob();
        core->FreeTemplateData();
        core->FreeFogTData();
        core->FreeSysDataBuffers();
        library.Destroy(core);
    }
};

// Output channels of a pass, as the pass read counts them.
uint32_t ChannelCount(const CoreDataParam& r, const JobHeader& h) {
    if (!r.extrachannels) return h.colorplanes;
    if (r.channelmode == 0 && h.colorplanes - 1 == r.colorcount) return r.extrachannelcount - 1 + h.colorplanes;
    if (int64_t(h.colorplanes) <= r.channeltotal) return uint32_t(r.channeltotal);
    return h.colorplanes;
}

// The pass loop's geometry, derived once from the record and the job.
struct Geometry {
    uint32_t channels;      // Q
    int band;               // H: printing lines of a pass
    int feed;               // lines the band moves per pass
    int top;                // skip rows above the band
    int planeRows;          // rows of one channel plane in the pass buffer
    uint32_t rowBytes;      // R at the job's depth
    uint32_t rowBytes2;     // rows after the 2-bit expansion
    bool expand;            // 1-bit job into a 2-bit head
    int passes;             // passes that cover the job
    int outLineBytes;       // rotation output line
    int areaLines;          // rotation output area per channel
};

Geometry MakeGeometry(const CoreDataParam& r, const JobHeader& h, const std::string& profile) {
    Geometry g{};
    const uint32_t bits = JobBitsPerPixel(h);
    g.channels = ChannelCount(r, h);
    g.band = r.printnozzles * r.rowspercolor;
    if (g.band <= 0 || g.band % r.passcount != 0)
        throw HostError(kExitProfile, profile + ": printnozzles x rowspercolor = " + std::to_string(g.band) +
                                          " lines do not split into " + std::to_string(r.passcount) + " passes");
    g.feed = g.band / r.passcount;
    g.top = r.topskip * r.rowspercolor;
    g.planeRows = g.top + g.band + r.bottomskip * r.rowspercolor;
    g.rowBytes = PackedLineBytes(h.width, bits);
    const bool twoBitHead = r.headkind == 0x1000 || r.headkind == 0x3000 || r.headkind == 0x4000;
    g.expand = bits == 1 && twoBitHead;
    g.rowBytes2 = g.expand ? PackedLineBytes(h.width, 2) : g.rowBytes;
    g.passes = int((h.height + uint32_t(g.feed) - 1) / uint32_t(g.feed)) + r.passcount - 1;
    return g;
}

// Everything one pass needs from the host: buffers and descriptors.
class PassBuffers {
public:
    PassBuffers(const Geometry& g, const PrinterProfile& p, const JobHeader& h)
        : m_pass(size_t(g.channels) * g.planeRows * g.rowBytes),
          m_wide(g.expand ? size_t(g.channels) * g.planeRows * g.rowBytes2 : 0),
          m_offsets(g.channels, 0),
          m_sources(g.channels),
          m_zero16(g.channels, 0),
          m_groups(g.channels, 0),
          m_phase(g.channels, 0),
          m_pos(g.channels, 0) {
        const int unit = p.rotate.unit288 ? 288 : 144;
        m_rotate = HeadRotateParam{};
        m_rotate.limitbase = 1;
        m_rotate.headkind = p.record.headkind;
        m_rotate.unit288 = p.rotate.unit288;
        m_rotate.direction = p.rotate.direction;
        m_rotate.srcwidth = int32_t(h.width);
        m_rotate.srcrows = g.band;
        m_rotate.imagelines = int32_t(h.width);
        m_rotate.outlinebytes = (p.rotate.bitoffset + 2 * g.band + 31) / 32 * 4;
        m_rotate.groupsize = 1;
        m_rotate.bitoffset = p.rotate.bitoffset;
        m_rotate.extraoffset = p.rotate.extraoffset;
        m_rotate.stepfactor = 1;
        m_rotate.reverse = uint8_t(p.rotate.reverse);
        m_rotate.channelcount = int32_t(g.channels);
        m_rotate.channelfactor = int32_t(g.channels);
        m_rotate.groupcols = 1;
        m_rotate.grouprows = 1;
        m_rotate.sources = m_sources.data();
        m_rotate.offsetsback = m_zero16.data();
        m_rotate.offsetsfwd = m_zero16.data();
        m_rotate.grouplines = m_groups.data();
        m_rotate.groupnumbers = m_groups.data();
        m_rotate.phasestate = m_phase.data();
        m_rotate.posstate = m_pos.data();
        m_areaLines = (m_rotate.extraoffset + int(h.width) + unit - 1) / unit * unit;
        m_heads.resize(size_t(g.channels) * m_areaLines * m_rotate.outlinebytes);
        m_rotate.destination = m_heads.data();
        uint8_t* planes = g.expand ? m_wide.data() : m_pass.data();
        for (uint32_t c = 0; c < g.channels; ++c)
            m_sources[c] = planes + (size_t(c) * g.planeRows + g.top) * g.rowBytes2;

        m_copy = HeadCopyParam{};
        m_copy.keeporder = uint32_t(p.copy.keeporder);
        m_copy.paired = uint8_t(p.copy.paired);
        m_copy.headkind = p.record.headkind;
        m_copy.linemode = p.copy.linemode;
        m_copy.source = m_heads.data();
        m_copy.planebytes = m_rotate.outlinebytes;
        m_copy.endline = m_areaLines;
        m_copy.planelines = m_areaLines;
        m_copy.groupcount = 1;
        m_copy.channels = int32_t(g.channels);
        m_copy.chanfactor = int32_t(g.channels);
        m_copy.dumpbits = 2;
        m_copy.arrangement = uint8_t(p.copy.arrangement);
        m_copy.groupfactor = 1;
        m_copy.headfactor = 1;
        m_copy.feedcheck = uint32_t(p.copy.feedcheck);
        // Line blocks take 180 bytes per plane every four lines (twice that
        // when paired); the other members one byte per plane byte.
        const size_t stream = p.copy.linemode == 1
                                  ? size_t(m_areaLines / 4) * g.channels * 180 * (p.copy.paired ? 2 : 1)
                                  : size_t(g.channels) * m_areaLines * m_rotate.outlinebytes;
        m_stream.resize(stream);
        m_copy.output = m_stream.data();
        m_copy.outputbytes = uint32_t(stream);
    }

    std::vector<uint8_t> m_pass, m_wide, m_heads, m_stream;
    std::vector<uint32_t> m_offsets;
    std::vector<uint8_t*> m_sources;
    std::vector<int16_t> m_zero16;
    std::vector<uint16_t> m_groups;
    std::vector<int32_t> m_phase, m_pos;
    HeadRotateParam m_rotate{};
    HeadCopyParam m_copy{};
    int m_areaLines = 0;
};

void Progress(int done, int total, double seconds, uint64_t bytes) {
    const int width = 30;
    const int filled = total > 0 ? done * width / total : width;
    const double rate = seconds > 0 ? bytes / seconds / 1e6 : 0;
    const double left = done > 0 ? seconds * (total - done) / done : 0;
    std::fprintf(stderr, "\r  [%s%s] pass %d/%d  %.1f MB/s  %.1f s left ", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(width - filled), '.').c_str(), done, total, rate, left);
    if (done == total) std::fputs("\n", stderr);
}

// Completes the record from the job where the profile left a value open.
void FitRecordToJob(PrinterProfile& p, const JobHeader& h, const PrintOptions& o) {
    CoreDataParam& r = p.record;
    const uint32_t bits = JobBitsPerPixel(h);
    if (o.passes != 0) r.passcount = o.passes;
    if (!p.given.count("bitsperpixel")) r.bitsperpixel = uint16_t(bits);
    if (r.bitsperpixel != bits)
        throw HostError(kExitProfile, p.source + ": bitsperpixel " + std::to_string(r.bitsperpixel) + " but " + o.job +
                                          " has " + std::to_string(bits) + " bits per pixel");
    if (r.printnozzles == 0) {
        const auto pair = ThreadPairFor(r, p.plan.templateSet);
        const int lines = pair ? pair->a.lines : 180;
        r.printnozzles = uint16_t(lines / std::max<int>(1, r.rowspercolor));
    }
}

bool UsesMasks(const PrinterProfile& p) { return p.plan.mask == MaskOp::kRows && p.record.passcount > 1; }

// Names the file the library will miss before it misses it.
void CheckTemplateFolder(const PrinterProfile& p, const std::string& home, uint32_t bits) {
    auto need = [&](const std::string& relative) {
        if (FileSize(home + "/" + relative) < 0)
            throw HostError(kExitTemplates, "template folder " + home + ": missing " + relative +
                                                " (write one with quorvel-host templates DIR)");
    };
    if (UsesMasks(p)) {
        const auto pair = ThreadPairFor(p.record, p.plan.templateSet);
        if (!pair)
            throw HostError(kExitProfile, p.source + ": no pass mask for head kind " + std::to_string(p.record.headkind) +
                                              " with " + std::to_string(p.record.passcount) +
                                              " passes; set [plan] mask = none");
        need("Template/THREAD/" + pair->a.Name());
        need("Template/THREAD/" + pair->b.Name());
    }
    if (p.record.densityenable) need("Template/" + DensityFileName(int(bits)));
}

// Reads a whole job into memory for a delivering writer thread.
std::vector<uint8_t> LoadJob(const std::string& path) { return ReadWholeFile(path); }

}  // namespace

std::string PrintResult::Summary() const {
    char line[256];
    std::string s = headline + "\n";
    std::snprintf(line, sizeof line, "  passes       %d\n  bytes in     %s (job image)\n  bytes out    %s (%s)\n", passes,
                  Thousands(bytesIn).c_str(), Thousands(bytesOut).c_str(), streamPath.empty() ? "not written" : streamPath.c_str());
    s += line;
    s += "  stage        time       MB/s\n";
    for (const StageTime& st : stages) {
        std::snprintf(line, sizeof line, "  %-10s %7.3f s %9.1f\n", st.name, st.seconds,
                      st.seconds > 0 ? st.bytes / st.seconds / 1e6 : 0.0);
        s += line;
    }
    std::snprintf(line, sizeof line, "  %-10s %7.3f s %9.1f  (job image bytes through the pass loop)\n", "pipeline",
                  seconds, seconds > 0 ? bytesIn / seconds / 1e6 : 0.0);
    s += line;
    s += "  log          " + std::to_string(logRecords) + " records in " + logPath + "\n";
    if (coverage) s += coverage->Text() + "\n";
    if (!previews.empty()) {
        s += "previews:\n";
        for (const auto& p : previews) s += "  " + p + "\n";
    }
    return s;
}

PrintResult Print(const PrintOptions& o) {
    const JobHeader header = CheckJobFile(o.job);
    const uint32_t bits = JobBitsPerPixel(header);
    PrinterProfile profile = LoadProfile(o.profile);
    FitRecordToJob(profile, header, o);
    CoreDataParam& record = profile.record;
    const std::string home = !o.home.empty() ? o.home : (std::getenv("QUORVEL_HOME") ? std::getenv("QUORVEL_HOME") : "");
    if (home.empty()) throw HostError(kExitUsage, "print: no template folder (give --home DIR or set QUORVEL_HOME)");
    CheckTemplateFolder(profile, home, bits);
    setenv("QUORVEL_HOME", home.c_str(), 1);
    MakeFolders(o.out);

    const CoreLibrary library(o.library.empty() ? DefaultLibraryPath() : o.library);
    if (!library.Loaded()) throw HostError(kExitFailed, library.Error());
    const auto serverLock = TakeServerLock(o.lockWait);
    PrintResult result;
    result.logPath = o.out + "/print.log";
    LogDrain log(result.logPath);
    CCoreModuleVirtual* made = library.Create();
    if (made == nullptr) throw HostError(kExitFailed, "the core module made no object");
    CoreObject object{library, made};
    CCoreModuleVirtual* core = object.core;

    // Delivery decides how the library sees the job.
    std::string jobPath = o.job;
    std::unique_ptr<JobWriter> writer;
    if (o.delivery == Delivery::kSections) {
        record.jobmode = record.jobmode == 2 ? 2 : 1;
        record.sectionlines = o.sectionLines ? o.sectionLines : (record.sectionlines ? record.sectionlines : 64);
    } else {
        if (record.jobmode == 1 || record.jobmode == 2)
            throw HostError(kExitProfile, profile.source + ": jobmode " + std::to_string(record.jobmode) +
                                              " needs --delivery sections");
        // A jobmode 3 job is deleted when closed: print a copy, never the original.
        if (record.jobmode == 3 && o.delivery == Delivery::kFile) {
            jobPath = o.out + "/job.prn";
            const std::vector<uint8_t> bytes = LoadJob(o.job);
            WriteFileOrThrow(jobPath, bytes.data(), bytes.size());
        }
    }
    if (o.delivery != Delivery::kFile) {
        jobPath = o.out + "/job.prn";
        writer = std::make_unique<JobWriter>(o.delivery, jobPath, LoadJob(o.job), record.sectionlines);
    }

    core->SetCoreDataParam(&record);
    core->SetLogQueue(log.Queue());

    // Pass masks: the library loads the pair, the host keeps copies.
    std::vector<uint8_t> maskA, maskB;
    int maskLines = 0, maskLineBytes = 0, maskWidth = 0;
    if (UsesMasks(profile)) {
        core->SetThreadMaskEnable(1);
        if (!core->LoadThreadTemplate(profile.plan.templateSet))
            throw HostError(kExitTemplates, "template folder " + home + ": the library could not read the pass masks");
        maskLines = core->GetTemplateLines();
        maskLineBytes = core->GetTemplateLineBytes();
        maskWidth = core->GetTemplateWidth();
        if (maskLines <= 0 || maskLineBytes <= 0 || maskWidth <= 0)
            throw HostError(kExitFailed, "the library reports no pass mask geometry");
        maskA.resize(size_t(maskLines) * maskLineBytes);
        maskB.resize(maskA.size());
        if (core->GetTemplateData(maskA.data(), maskB.data(), 0, 0) == nullptr)
            throw HostError(kExitFailed, "the library gave no copy of the pass masks");
    }

    const Geometry g = MakeGeometry(record, header, profile.source);
    PassBuffers buffers(g, profile, header);
    const uint64_t stride = JobLineStride(header);
    const uint64_t headerBytes = JobHeaderSize(header);

    if (o.delivery == Delivery::kGrowing) {
        while (writer->Written() < headerBytes && !writer->Done()) usleep(1000);
        core->SetGrowingFile(1);
    }
    if (o.delivery == Delivery::kSections) core->SetJobHeader(&header);
    const int opened = core->OpenJob(jobPath.c_str());
    uint64_t readable = 0;
    if (!core->GetJobDataSize(&readable))
        throw HostError(kExitInput, jobPath + ": the library could not open the job");
    object.open = true;
    if (!opened) log.Note("the job opened without its density template; density is off");

    std::unique_ptr<Coverage> coverage;
    if (o.coverage) coverage = std::make_unique<Coverage>(header, g.rowBytes);
    std::FILE* stream = nullptr;
    if (o.writeStream) {
        result.streamPath = o.out + "/head.stream";
        stream = std::fopen((result.streamPath + ".part").c_str(), "wb");
        if (!stream) throw HostError(kExitFailed, result.streamPath + ": cannot create");
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> streamGuard(stream, [](std::FILE* f) { return f ? std::fclose(f) : 0; });

    StageTime read{"read"}, mask{"mask"}, expand{"expand"}, rotate{"rotate"}, copy{"copy"}, write{"write"};
    StageTime checking{"coverage"};  // the host's own bookkeeping, not part of the pipeline
    const auto start = Clock::now();
    for (int k = 0; k < g.passes; ++k) {
        const int64_t firstLine = int64_t(k) * g.feed - (g.band - g.feed);
        const int64_t lastLine = std::min<int64_t>(header.height, firstLine + g.band) - 1;
        // Wait until the lines of this pass have been delivered.
        if (o.delivery == Delivery::kSections) {
            const uint64_t need = uint64_t(lastLine) / record.sectionlines + 1;
            while (writer->Written() < need && !writer->Done()) usleep(500);
            if (writer->Written() < need) throw HostError(kExitFailed, "section delivery failed: " + writer->Join());
            if (writer->Done()) core->SetTotalSizeKnown();
        } else if (o.delivery == Delivery::kGrowing) {
            const uint64_t need = headerBytes + uint64_t(lastLine + 1) * stride;
            const auto until = Clock::now() + std::chrono::seconds(60);
            while (core->GetJobDataSize(&readable), readable < need) {
                if (Clock::now() > until) throw HostError(kExitFailed, "the growing job stopped growing: " + writer->Join());
                usleep(500);
            }
        }
        core->SetCopyLines(int(header.height));
        core->SetPassIndex(k);
        {
            StageClock t(read, buffers.m_pass.size());
            if (!core->ReadPass(buffers.m_pass.data(), int(firstLine), 0, g.band, g.planeRows, buffers.m_offsets.data(), 0,
                                int(header.width))) {
                log.Drain();
                throw HostError(kExitFailed, "pass " + std::to_string(k) + ": the library's pass read failed (see " +
                                                 result.logPath + ")");
            }
        }
        if (!maskA.empty()) {
            StageClock t(mask, buffers.m_pass.size());
            for (uint32_t c = 0; c < g.channels; ++c) {
                uint8_t* plane = buffers.m_pass.data() + size_t(c) * g.planeRows * g.rowBytes;
                if (!core->ApplyPassMaskRows(maskA.data(), maskB.data(), maskWidth, 0, maskLines, maskLineBytes, plane,
                                             g.planeRows, int(g.rowBytes), 1, 0, 0, 0, 1, 0))
                    throw HostError(kExitFailed, "pass " + std::to_string(k) + ": the library refused the pass mask");
            }
        }
        const auto checkStart = Clock::now();
        if (coverage) coverage->AddPass(buffers.m_pass.data(), g.channels, g.planeRows, g.top, g.band, firstLine);
        for (int pk : o.previewPasses)
            if (pk == k) {
                char name[64];
                std::snprintf(name, sizeof name, "/pass-%03d.png", k);
                WritePassPreview(o.out + name, buffers.m_pass.data(), g.channels, g.planeRows, g.rowBytes, header.width, bits);
                result.previews.push_back(o.out + name);
            }
        checking.seconds += Seconds(Clock::now() - checkStart);
        if (g.expand) {
            StageClock t(expand, buffers.m_wide.size());
            std::memset(buffers.m_wide.data(), 0, buffers.m_wide.size());
            core->ExpandTo2Bit(uint8_t(profile.plan.dropLevel), int(g.channels), buffers.m_pass.data(), buffers.m_wide.data(),
                               g.planeRows, int(header.width));
        }
        {
            StageClock t(rotate, buffers.m_heads.size());
            std::memset(buffers.m_heads.data(), 0, buffers.m_heads.size());
            if (!core->RotateHeadData(&buffers.m_rotate, 0, 0))
                throw HostError(kExitFailed, "pass " + std::to_string(k) + ": the library refused the head rotation");
        }
        {
            StageClock t(copy, buffers.m_stream.size());
            buffers.m_copy.passnumber = uint32_t(k);
            if (!core->CopyHeadData(&buffers.m_copy))
                throw HostError(kExitFailed, "pass " + std::to_string(k) + ": the library refused the head data copy");
        }
        if (stream) {
            StageClock t(write, buffers.m_stream.size());
            if (std::fwrite(buffers.m_stream.data(), 1, buffers.m_stream.size(), stream) != buffers.m_stream.size())
                throw HostError(kExitFailed, result.streamPath + ": write failed");
        }
        result.bytesOut += buffers.m_stream.size();
        if (o.delivery == Delivery::kSections) {
            const int64_t nextFirst = firstLine + g.feed;
            if (nextFirst > 0) core->ReleaseSections(int(nextFirst));
        }
        log.Drain();
        if (o.progress) Progress(k + 1, g.passes, Seconds(Clock::now() - start), uint64_t(header.height) * stride * (k + 1) / g.passes);
    }
    result.seconds = Seconds(Clock::now() - start) - checking.seconds;
    core->CloseJob();
    object.open = false;
    if (writer) {
        const std::string error = writer->Join();
        if (!error.empty()) throw HostError(kExitFailed, "job delivery failed: " + error);
        if (o.delivery == Delivery::kGrowing) std::remove(jobPath.c_str());
    }
    log.Drain();
    if (stream) {
        if (std::fflush(stream) != 0 || fsync(fileno(stream)) != 0)
            throw HostError(kExitFailed, result.streamPath + ": write failed");
        std::fclose(streamGuard.release());
        if (std::rename((result.streamPath + ".part").c_str(), result.streamPath.c_str()) != 0)
            throw HostError(kExitFailed, result.streamPath + ": cannot rename into place");
    }

    char headline[512];
    std::snprintf(headline, sizeof headline,
                  "printed %s (%u x %u pixels, %u planes, %u bit) with %s: %d passes of a %d-line band, feed %d lines%s",
                  o.job.c_str(), header.width, header.height, header.colorplanes, bits, profile.source.c_str(),
                  int(record.passcount), g.band, g.feed, maskA.empty() ? ", no pass masks" : "");
    result.headline = headline;
    result.passes = g.passes;
    result.bytesIn = uint64_t(header.height) * stride;
    result.stages = {read, mask, expand, rotate, copy, write};
    result.logRecords = log.Records();
    if (coverage) {
        result.coverage = coverage->Compare(o.job);
        if (o.previews) {
            const std::string job = o.out + "/job.png", printed = o.out + "/composite.png", map = o.out + "/coverage.png";
            coverage->WritePreviews(o.job, job, printed, map);
            result.previews.insert(result.previews.begin(), {job, printed, map});
        }
    }
    return result;
}

int RunProfile(int argc, char** argv) {
    const std::vector<OptionSpec> options;
    const Args args("profile", options, argc, argv);
    if (args.Help()) {
        std::fputs(FormatHelp("profile [FILE]",
                              "Prints the printer profile that print would use: FILE read over the\n"
                              "sample printer, or the sample printer itself. Its output is a profile\n"
                              "to start from: [record] holds every field of the parameter record,\n"
                              "[plan], [rotate] and [copy] the host's pass plan and descriptors.",
                              options).c_str(), stdout);
        return kExitOk;
    }
    if (args.Positional().size() > 1) args.ExpectPositional(1, "");
    std::fputs(ProfileText(LoadProfile(args.Positional().empty() ? "" : args.Positional()[0])).c_str(), stdout);
    return kExitOk;
}

int RunPrint(int argc, char** argv) {
    const Args args("print", kOptions, argc, argv);
    if (args.Help()) {
        std::fputs(FormatHelp("print [options] JOB", kHelp, kOptions).c_str(), stdout);
        return kExitOk;
    }
    args.ExpectPositional(1, "the job file JOB");
    PrintOptions o;
    o.job = args.Positional()[0];
    o.profile = args.String("profile", "");
    if (!o.profile.empty() && FileSize(o.profile) < 0)
        std::fprintf(stderr, "quorvel-host: %s not found, printing with the sample printer\n", o.profile.c_str());
    o.home = args.String("home", "");
    o.out = args.String("out", o.out);
    o.library = args.String("library", "");
    const int64_t passes = args.Int("passes", 0, 1, 16);
    if (passes != 0 && passes != 1 && passes != 2 && passes != 3 && passes != 4 && passes != 6 && passes != 8 &&
        passes != 12 && passes != 16)
        throw HostError(kExitUsage, "print: --passes " + std::to_string(passes) + ": 1, 2, 3, 4, 6, 8, 12 or 16");
    o.passes = int(passes);
    const std::string delivery = args.String("delivery", "file");
    if (delivery == "file") o.delivery = Delivery::kFile;
    else if (delivery == "growing") o.delivery = Delivery::kGrowing;
    else if (delivery == "sections") o.delivery = Delivery::kSections;
    else throw HostError(kExitUsage, "print: --delivery " + delivery + ": file, growing or sections");
    o.sectionLines = uint32_t(args.Int("sectionlines", 0, 1, 1 << 20));
    for (const std::string& k : args.All("preview-pass")) {
        const auto v = ParseInt(k);
        if (!v || *v < 0) throw HostError(kExitUsage, "print: --preview-pass " + k + ": not a pass number");
        o.previewPasses.push_back(int(*v));
    }
    o.previews = !args.Has("no-previews");
    if (!o.previews) o.previewPasses.clear();
    o.coverage = !args.Has("no-coverage");
    o.writeStream = !args.Has("no-stream");
    o.lockWait = double(args.Int("lock-wait", 30, 0, 3600));
    o.progress = !args.Has("quiet") && isatty(STDERR_FILENO);
    const PrintResult result = Print(o);
    std::fputs(result.Summary().c_str(), stdout);
    return kExitOk;
}

}  // namespace host
