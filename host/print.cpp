#include "host/print.h"

#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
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
#include "host/print_json.h"
#include "host/profile.h"
#include "platform/server_probe.h"
#include "platform/simd_level.h"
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
    {"threads", "N", "threads of the pass loop (default: one per core)"},
    {"json", nullptr, "write the summary as one JSON object"},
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
    "are shared between the passes that cover it.\n"
    "\n"
    "Threads: passes are read and masked one at a time, in order; expansion,\n"
    "rotation and copy run on every thread at once; the stream is written in\n"
    "pass order, the same for any --threads. Stage times are CPU time summed\n"
    "over the threads; the pipeline line gives the wall time.";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU seconds of the calling thread: stage times stay honest when several
// threads run stages at once.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Times one stage of the pass loop in the calling thread's CPU time.
class StageClock {
public:
    explicit StageClock(StageTime& stage, uint64_t bytes) : m_stage(stage), m_start(ThreadCpuSeconds()) { m_stage.bytes += bytes; }
    ~StageClock() { m_stage.seconds += ThreadCpuSeconds() - m_start; }

private:
    StageTime& m_stage;
    double m_start;
};

// The stages of the pass loop, in their order; each worker keeps its own
// and the print adds them up at the end.
enum Stage { kRead, kMask, kExpand, kRotate, kCopy, kWrite, kStageCount };
const char* const kStageNames[kStageCount] = {"read", "mask", "expand", "rotate", "copy", "write"};
using StageTimes = std::array<StageTime, kStageCount>;

StageTimes NewStageTimes() {
    StageTimes t;
    for (int i = 0; i < kStageCount; ++i) t[size_t(i)].name = kStageNames[i];
    return t;
}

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
    void Note(const std::string& text) {
        std::lock_guard<std::mutex> hold(m_write);
        m_out << "host: " << text << "\n";
    }
    // Any worker may drain; the file is written by one at a time.
    void Drain() {
        std::lock_guard<std::mutex> hold(m_write);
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
    std::mutex m_write;
    std::ofstream m_out;
    int m_records = 0;
};

// Frees the core object and its template buffers however the print ends.
struct CoreObject {
    CoreObject(const CoreLibrary& lib, CCoreModuleVirtual* object) : library(lib), core(object) {}
    CoreObject(const CoreObject&) = delete;
    CoreObject& operator=(const CoreObject&) = delete;
    ~CoreObject() {
        if (open) core->CloseJob();
        core->FreeTemplateData();
        core->FreeFogTData();
        core->FreeSysDataBuffers();
        library.Destroy(core);
    }
    const CoreLibrary& library;
    CCoreModuleVirtual* core;
    bool open = false;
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

// Bytes of one rotated output line. The 288-line members of every head kind
// but 0x4000 transpose bytes: a line holds one byte per source row. The
// others place bits: two bit planes of the band after `bitoffset` bits. The
// line blocks of 0x1000 and 0x3000 read the area as lines of 48 bytes, so
// their lines are never shorter: a shorter band's lines end in zeros.
constexpr int kBlockLineBytes = 48;

bool ByteColumns(const PrinterProfile& p) { return p.rotate.unit288 == 1 && p.record.headkind != 0x4000; }

int OutLineBytes(const PrinterProfile& p, int band) {
    const int bytes = ByteColumns(p) ? (band + 3) / 4 * 4 : (p.rotate.bitoffset + 2 * band + 31) / 32 * 4;
    const bool lineBlocks = p.copy.linemode == 1 && (p.record.headkind == 0x1000 || p.record.headkind == 0x3000);
    return lineBlocks ? std::max(bytes, kBlockLineBytes) : bytes;
}

// Bytes of one pass of the head stream. Line blocks of the 2-bit head kinds
// take 180 bytes per plane every four lines (twice that when paired); the
// 512-byte blocks of the other head kinds 4096 bytes every eight lines; the
// column members one byte per plane byte.
size_t StreamBytes(const PrinterProfile& p, uint32_t channels, int areaLines, int outLineBytes) {
    const int kind = p.record.headkind;
    // 0x4000 merges 32 planes into 16 and streams all 16 whatever the
    // channel count: 23 byte pairs of each on even lines, 22 on odd ones.
    if (kind == 0x4000) return 16 * (46 * size_t((areaLines + 1) / 2) + 44 * size_t(areaLines / 2));
    if (p.copy.linemode != 1) return size_t(channels) * size_t(areaLines) * size_t(outLineBytes);
    if (kind == 0x1000 || kind == 0x3000 || kind == 0x4000)
        return size_t(areaLines / 4) * channels * 180 * (p.copy.paired ? 2 : 1);
    return size_t(areaLines / 8) * 4096;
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
        m_rotate.outlinebytes = OutLineBytes(p, g.band);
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
        // The byte columns store (not OR) the same bytes of the area every
        // pass (every column taken, no per-pass offsets); the rest stays as
        // allocated, zero. The bit members OR into the area.
        m_clearHeads = !ByteColumns(p);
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
        const size_t stream = StreamBytes(p, g.channels, m_areaLines, m_rotate.outlinebytes);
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
    bool m_clearHeads = true;  // the rotation ORs: the area is cleared before each pass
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

// memcpy bandwidth in bytes per second over a buffer as large as the job,
// at most 64 MiB (beyond the caches the rate no longer depends on the size,
// and the print's memory stays the same for every job size).
double MemoryBandwidth(uint64_t jobBytes) {
    const size_t bytes = size_t(std::clamp<uint64_t>(jobBytes, 1 << 20, 64 << 20));
    std::vector<uint8_t> from(bytes, 0x5a), to(bytes, 0);
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        const double seconds = Seconds(Clock::now() - start);
        if (seconds > 0 && to[bytes / 2] == from[bytes / 2]) best = std::max(best, double(bytes) / seconds);
    }
    return best;
}

}  // namespace

double PrintResult::HeadDataShare() const {
    return seconds > 0 && memoryBandwidth > 0 ? double(bytesOut) / seconds / memoryBandwidth : 0.0;
}

std::string PrintResult::Summary() const {
    char line[256];
    std::string s = headline + "\n";
    std::snprintf(line, sizeof line, "  passes       %d\n  bytes in     %s (job image)\n  bytes out    %s (%s)\n", passes,
                  Thousands(bytesIn).c_str(), Thousands(bytesOut).c_str(), streamPath.empty() ? "not written" : streamPath.c_str());
    s += line;
    // The library reads the same processor and QUORVEL_SIMD in this process.
    std::snprintf(line, sizeof line, "  threads      %d\n  kernels      %s\n", threads,
                  platform::SimdLevelName(platform::ActiveLevel()));
    s += line;
    s += "  stage     cpu time      MB/s\n";
    for (const StageTime& st : stages) {
        std::snprintf(line, sizeof line, "  %-10s %7.3f s %9.1f\n", st.name, st.seconds,
                      st.seconds > 0 ? st.bytes / st.seconds / 1e6 : 0.0);
        s += line;
    }
    std::snprintf(line, sizeof line, "  %-10s %7.3f s %9.1f  (wall time; job image bytes through the pass loop)\n",
                  "pipeline", seconds, seconds > 0 ? bytesIn / seconds / 1e6 : 0.0);
    s += line;
    std::snprintf(line, sizeof line, "  head data at %.0f %% of memory bandwidth (%.1f MB/s of head stream, memcpy %.0f MB/s)\n",
                  100.0 * HeadDataShare(), seconds > 0 ? bytesOut / seconds / 1e6 : 0.0, memoryBandwidth / 1e6);
    s += line;
    s += "  log          " + std::to_string(logRecords) + " records in " + logPath + "\n";
    if (coverage) s += coverage->Text() + "\n";
    if (!previews.empty()) {
        s += "previews:\n";
        for (const auto& p : previews) s += "  " + p + "\n";
    }
    return s;
}

namespace {

// One print from start to end: the library's object, the delivery of the
// job, the buffers, and the pass loop with its stage clocks.
class PrintSession {
public:
    PrintSession(const PrintOptions& o, PrinterProfile profile, const JobHeader& header, const std::string& home)
        : m_o(o),
          m_profile(std::move(profile)),
          m_record(m_profile.record),
          m_header(header),
          m_bits(JobBitsPerPixel(header)),
          m_home(home),
          m_library(o.library.empty() ? DefaultLibraryPath() : o.library) {
        if (!m_library.Loaded()) throw HostError(kExitFailed, m_library.Error());
        m_serverLock = TakeServerLock(o.lockWait);
        m_result.logPath = o.out + "/print.log";
        m_log = std::make_unique<LogDrain>(m_result.logPath);
        CCoreModuleVirtual* made = m_library.Create();
        if (made == nullptr) throw HostError(kExitFailed, "the core module made no object");
        m_object = std::make_unique<CoreObject>(m_library, made);
        m_core = made;
    }

    // A print that did not finish removes what it wrote: the partial stream
    // and the growing job's copy. The core object and the server lock go
    // with the members.
    ~PrintSession() {
        if (m_finished) return;
        if (!m_result.streamPath.empty()) {
            m_stream.reset();
            std::remove((m_result.streamPath + ".part").c_str());
        }
        if (m_writer && m_o.delivery == Delivery::kGrowing) {
            m_writer.reset();
            std::remove(m_jobPath.c_str());
        }
    }
    PrintSession(const PrintSession&) = delete;
    PrintSession& operator=(const PrintSession&) = delete;

    PrintResult Run() {
        StartDelivery();
        m_core->SetCoreDataParam(&m_record);
        m_core->SetLogQueue(m_log->Queue());
        LoadMasks();
        m_geometry = MakeGeometry(m_record, m_header, m_profile.source);
        MakeWorkers();
        OpenJob();
        OpenStream();
        const auto start = Clock::now();
        RunPassLoop();
        m_result.seconds = Seconds(Clock::now() - start) - m_checking;
        Finish();
        m_finished = true;
        m_result.memoryBandwidth = MemoryBandwidth(m_result.bytesIn);
        return std::move(m_result);
    }

private:
    int64_t FirstLine(int k) const { return int64_t(k) * m_geometry.feed - (m_geometry.band - m_geometry.feed); }

    // Delivery decides how the library sees the job.
    void StartDelivery() {
        m_jobPath = m_o.job;
        if (m_o.delivery == Delivery::kSections) {
            m_record.jobmode = m_record.jobmode == 2 ? 2 : 1;
            m_record.sectionlines = m_o.sectionLines ? m_o.sectionLines : (m_record.sectionlines ? m_record.sectionlines : 64);
        } else if (m_record.jobmode == 1 || m_record.jobmode == 2) {
            throw HostError(kExitProfile, m_profile.source + ": jobmode " + std::to_string(m_record.jobmode) +
                                              " needs --delivery sections");
        } else if (m_record.jobmode == 3 && m_o.delivery == Delivery::kFile) {
            // A jobmode 3 job is deleted when closed: print a copy, never the original.
            m_jobPath = m_o.out + "/job.prn";
            const std::vector<uint8_t> bytes = ReadWholeFile(m_o.job);
            WriteFileOrThrow(m_jobPath, bytes.data(), bytes.size());
        }
        if (m_o.delivery == Delivery::kFile) return;
        m_jobPath = m_o.out + "/job.prn";
        m_writer = std::make_unique<JobWriter>(m_o.delivery, m_jobPath, m_o.job, m_header, m_record.sectionlines);
    }

    // Pass masks: the library loads the pair, the host keeps copies.
    void LoadMasks() {
        if (!UsesMasks(m_profile)) return;
        m_core->SetThreadMaskEnable(1);
        if (!m_core->LoadThreadTemplate(m_profile.plan.templateSet))
            throw HostError(kExitTemplates, "template folder " + m_home + ": the library could not read the pass masks");
        m_maskLines = m_core->GetTemplateLines();
        m_maskLineBytes = m_core->GetTemplateLineBytes();
        m_maskWidth = m_core->GetTemplateWidth();
        if (m_maskLines <= 0 || m_maskLineBytes <= 0 || m_maskWidth <= 0)
            throw HostError(kExitFailed, "the library reports no pass mask geometry");
        m_maskA.resize(size_t(m_maskLines) * size_t(m_maskLineBytes));
        m_maskB.resize(m_maskA.size());
        if (m_core->GetTemplateData(m_maskA.data(), m_maskB.data(), 0, 0) == nullptr)
            throw HostError(kExitFailed, "the library gave no copy of the pass masks");
    }

    void OpenJob() {
        if (m_o.delivery == Delivery::kGrowing) {
            while (m_writer->Written() < JobHeaderSize(m_header) && !m_writer->Done()) usleep(1000);
            m_core->SetGrowingFile(1);
        }
        if (m_o.delivery == Delivery::kSections) m_core->SetJobHeader(&m_header);
        const int opened = m_core->OpenJob(m_jobPath.c_str());
        uint64_t readable = 0;
        if (!m_core->GetJobDataSize(&readable)) throw HostError(kExitInput, m_jobPath + ": the library could not open the job");
        m_object->open = true;
        if (!opened) m_log->Note("the job opened without its density template; density is off");
        if (m_o.coverage) m_coverage = std::make_unique<Coverage>(m_header, m_geometry.rowBytes);
    }

    void OpenStream() {
        if (!m_o.writeStream) return;
        m_result.streamPath = m_o.out + "/head.stream";
        m_stream.reset(std::fopen((m_result.streamPath + ".part").c_str(), "wb"));
        if (!m_stream) throw HostError(kExitFailed, m_result.streamPath + ": cannot create");
    }

    // Waits until the lines of pass k have been delivered.
    void WaitForLines(int k) {
        const int64_t lastLine = std::min<int64_t>(m_header.height, FirstLine(k) + m_geometry.band) - 1;
        if (m_o.delivery == Delivery::kSections) {
            const uint64_t need = uint64_t(lastLine) / m_record.sectionlines + 1;
            while (m_writer->Written() < need && !m_writer->Done()) usleep(500);
            if (m_writer->Written() < need) throw HostError(kExitFailed, "section delivery failed: " + m_writer->Join());
            if (m_writer->Done()) m_core->SetTotalSizeKnown();
        } else if (m_o.delivery == Delivery::kGrowing) {
            const uint64_t need = JobHeaderSize(m_header) + uint64_t(lastLine + 1) * JobLineStride(m_header);
            const auto until = Clock::now() + std::chrono::seconds(60);
            uint64_t readable = 0;
            while (m_core->GetJobDataSize(&readable), readable < need) {
                if (Clock::now() > until) throw HostError(kExitFailed, "the growing job stopped growing: " + m_writer->Join());
                usleep(500);
            }
        }
    }

    [[noreturn]] void Refused(int k, const std::string& what) {
        m_log->Drain();
        throw HostError(kExitFailed, "pass " + std::to_string(k) + ": " + what + " (see " + m_result.logPath + ")");
    }

    // One worker per thread: its own pass buffers, and its own core object
    // for the operations that keep state in the object (the rotation and the
    // copy keep their last descriptor there). The pass read and the pass
    // masks run on the print's core object, one pass at a time.
    struct Worker {
        std::unique_ptr<CoreObject> object;
        std::unique_ptr<PassBuffers> buffers;
        StageTimes stages = NewStageTimes();
    };

    void MakeWorkers() {
        const int threads = m_o.threads > 0 ? m_o.threads : int(std::max(1u, std::thread::hardware_concurrency()));
        m_result.threads = std::max(1, std::min(threads, m_geometry.passes));
        for (int w = 0; w < m_result.threads; ++w) {
            auto worker = std::make_unique<Worker>();
            CCoreModuleVirtual* made = m_library.Create();
            if (made == nullptr) throw HostError(kExitFailed, "the core module made no object");
            worker->object = std::make_unique<CoreObject>(m_library, made);
            made->SetCoreDataParam(&m_record);
            made->SetLogQueue(m_log->Queue());
            worker->buffers = std::make_unique<PassBuffers>(m_geometry, m_profile, m_header);
            m_workers.push_back(std::move(worker));
        }
    }

    // Every worker takes the next pass, reads and masks it while it holds
    // the read turn (passes are read in order), arranges it for the head
    // family on its own, and writes it when every earlier pass is written.
    // The workers' buffers are the ring: at most one pass per worker is in
    // flight.
    void RunPassLoop() {
        m_passStart = Clock::now();
        std::vector<std::thread> threads;
        for (size_t w = 1; w < m_workers.size(); ++w) threads.emplace_back([this, w] { WorkerLoop(*m_workers[w]); });
        WorkerLoop(*m_workers[0]);
        for (std::thread& t : threads) t.join();
        if (m_failure) std::rethrow_exception(m_failure);
        if (m_o.delivery == Delivery::kSections) ReleaseBefore(m_geometry.passes);
        StageTimes total = NewStageTimes();
        for (const auto& worker : m_workers)
            for (size_t i = 0; i < total.size(); ++i) {
                total[i].seconds += worker->stages[i].seconds;
                total[i].bytes += worker->stages[i].bytes;
            }
        m_result.stages.assign(total.begin(), total.end());
    }

    void WorkerLoop(Worker& w) {
        try {
            for (;;) {
                const int k = ReadNextPass(w);
                if (k < 0) return;
                Arrange(k, w);
                WriteInTurn(k, w);
            }
        } catch (...) {
            std::lock_guard<std::mutex> hold(m_turns);
            if (!m_failure) m_failure = std::current_exception();
            m_written.notify_all();
        }
    }

    // The read stage: the next pass into the worker's buffer; -1 when every
    // pass is taken or another worker failed.
    int ReadNextPass(Worker& w) {
        std::lock_guard<std::mutex> turn(m_readTurn);
        int k;
        {
            std::lock_guard<std::mutex> hold(m_turns);
            if (m_failure || m_nextPass >= m_geometry.passes) return -1;
            k = m_nextPass++;
        }
        // Sections of lines that no later pass reads go as soon as the
        // passes before have been read.
        if (m_o.delivery == Delivery::kSections) ReleaseBefore(k);
        WaitForLines(k);
        ReadPass(k, w);
        return k;
    }

    void ReleaseBefore(int k) {
        if (k > 0 && FirstLine(k) > 0) m_core->ReleaseSections(int(FirstLine(k)));
    }

    void ReadPass(int k, Worker& w) {
        const Geometry& g = m_geometry;
        PassBuffers& b = *w.buffers;
        const int64_t firstLine = FirstLine(k);
        m_core->SetCopyLines(int(m_header.height));
        m_core->SetPassIndex(k);
        {
            StageClock t(w.stages[kRead], b.m_pass.size());
            if (!m_core->ReadPass(b.m_pass.data(), int(firstLine), 0, g.band, g.planeRows, b.m_offsets.data(), 0,
                                  int(m_header.width)))
                Refused(k, "the library's pass read failed");
        }
        if (!m_maskA.empty()) {
            StageClock t(w.stages[kMask], b.m_pass.size());
            for (uint32_t c = 0; c < g.channels; ++c) {
                uint8_t* plane = b.m_pass.data() + size_t(c) * size_t(g.planeRows) * g.rowBytes;
                if (!m_core->ApplyPassMaskRows(m_maskA.data(), m_maskB.data(), m_maskWidth, 0, m_maskLines, m_maskLineBytes,
                                               plane, g.planeRows, int(g.rowBytes), 1, 0, 0, 0, 1, 0))
                    Refused(k, "the library refused the pass mask");
            }
        }
        Check(k, firstLine, b);
    }

    // Expansion, rotation and copy on the worker's own core object.
    void Arrange(int k, Worker& w) {
        const Geometry& g = m_geometry;
        PassBuffers& b = *w.buffers;
        CCoreModuleVirtual* core = w.object->core;
        if (g.expand) {
            StageClock t(w.stages[kExpand], b.m_wide.size());
            std::memset(b.m_wide.data(), 0, b.m_wide.size());
            core->ExpandTo2Bit(uint8_t(m_profile.plan.dropLevel), int(g.channels), b.m_pass.data(), b.m_wide.data(),
                               g.planeRows, int(m_header.width));
        }
        {
            StageClock t(w.stages[kRotate], b.m_heads.size());
            if (b.m_clearHeads) std::memset(b.m_heads.data(), 0, b.m_heads.size());
            if (!core->RotateHeadData(&b.m_rotate, 0, 0)) Refused(k, "the library refused the head rotation");
        }
        {
            StageClock t(w.stages[kCopy], b.m_stream.size());
            b.m_copy.passnumber = uint32_t(k);
            if (!core->CopyHeadData(&b.m_copy)) Refused(k, "the library refused the head data copy");
        }
    }

    // The write stage: pass k goes into the stream after pass k - 1.
    void WriteInTurn(int k, Worker& w) {
        {
            std::unique_lock<std::mutex> hold(m_turns);
            m_written.wait(hold, [&] { return m_failure || m_writtenPasses == k; });
            if (m_failure) return;
        }
        const std::vector<uint8_t>& stream = w.buffers->m_stream;
        if (m_stream) {
            StageClock t(w.stages[kWrite], stream.size());
            if (std::fwrite(stream.data(), 1, stream.size(), m_stream.get()) != stream.size()) StreamFailed("write failed");
        }
        m_result.bytesOut += stream.size();
        m_log->Drain();
        if (m_o.progress)
            Progress(k + 1, m_geometry.passes, Seconds(Clock::now() - m_passStart),
                     uint64_t(m_header.height) * JobLineStride(m_header) * uint64_t(k + 1) / uint64_t(m_geometry.passes));
        std::lock_guard<std::mutex> hold(m_turns);
        ++m_writtenPasses;
        m_written.notify_all();
    }

    // The stream could not be written: the partial file goes, and the
    // message names the stream and the system's reason.
    [[noreturn]] void StreamFailed(const std::string& what) {
        throw HostError(kExitFailed, m_result.streamPath + ": " + what + " (" + std::strerror(errno) +
                                         "); the incomplete stream was removed");
    }

    // The host's own bookkeeping after masking: coverage and pass pictures.
    // Its time is kept out of the pipeline's.
    void Check(int k, int64_t firstLine, const PassBuffers& b) {
        const auto start = Clock::now();
        const Geometry& g = m_geometry;
        const uint8_t* pass = b.m_pass.data();
        if (m_coverage) m_coverage->AddPass(pass, g.channels, g.planeRows, g.top, g.band, firstLine);
        for (int wanted : m_o.previewPasses) {
            if (wanted != k) continue;
            char name[64];
            std::snprintf(name, sizeof name, "/pass-%03d.png", k);
            WritePassPreview(m_o.out + name, pass, g.channels, g.planeRows, g.rowBytes, m_header.width, m_bits);
            m_result.previews.push_back(m_o.out + name);
        }
        m_checking += Seconds(Clock::now() - start);
    }

    // The stream becomes head.stream only whole and on disk: a print that
    // fails or is killed leaves the previous head.stream, if any, as it was.
    void CloseStream() {
        if (std::fflush(m_stream.get()) != 0 || fsync(fileno(m_stream.get())) != 0) StreamFailed("write failed");
        if (std::fclose(m_stream.release()) != 0) StreamFailed("write failed");
        if (std::rename((m_result.streamPath + ".part").c_str(), m_result.streamPath.c_str()) != 0)
            StreamFailed("cannot rename into place");
    }

    void Finish() {
        m_core->CloseJob();
        m_object->open = false;
        if (m_writer) {
            const std::string error = m_writer->Join();
            if (!error.empty()) throw HostError(kExitFailed, "job delivery failed: " + error);
            if (m_o.delivery == Delivery::kGrowing) std::remove(m_jobPath.c_str());
        }
        m_log->Drain();
        if (m_stream) CloseStream();
        char headline[512];
        std::snprintf(headline, sizeof headline,
                      "printed %s (%u x %u pixels, %u planes, %u bit) with %s: %d passes of a %d-line band, feed %d lines%s",
                      m_o.job.c_str(), m_header.width, m_header.height, m_header.colorplanes, m_bits,
                      m_profile.source.c_str(), int(m_record.passcount), m_geometry.band, m_geometry.feed,
                      m_maskA.empty() ? ", no pass masks" : "");
        m_result.headline = headline;
        m_result.passes = m_geometry.passes;
        m_result.width = m_header.width;
        m_result.height = m_header.height;
        m_result.planes = m_header.colorplanes;
        m_result.bits = m_bits;
        m_result.passCount = int(m_record.passcount);
        m_result.band = m_geometry.band;
        m_result.feed = m_geometry.feed;
        m_result.bytesIn = uint64_t(m_header.height) * JobLineStride(m_header);
        m_result.logRecords = m_log->Records();
        if (!m_coverage) return;
        m_result.coverage = m_coverage->Compare(m_o.job);
        if (!m_o.previews) return;
        const std::string job = m_o.out + "/job.png", printed = m_o.out + "/composite.png", map = m_o.out + "/coverage.png";
        m_coverage->WritePreviews(m_o.job, job, printed, map);
        m_result.previews.insert(m_result.previews.begin(), {job, printed, map});
    }

    struct CloseFile {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    const PrintOptions& m_o;
    PrinterProfile m_profile;
    CoreDataParam& m_record;
    const JobHeader m_header;
    const uint32_t m_bits;
    const std::string m_home;
    const CoreLibrary m_library;
    std::unique_ptr<platform::ServerLock> m_serverLock;
    std::unique_ptr<LogDrain> m_log;
    std::unique_ptr<CoreObject> m_object;   // before the writer: the writer ends first
    CCoreModuleVirtual* m_core = nullptr;
    std::string m_jobPath;
    std::unique_ptr<JobWriter> m_writer;
    std::vector<uint8_t> m_maskA, m_maskB;
    int m_maskLines = 0, m_maskLineBytes = 0, m_maskWidth = 0;
    Geometry m_geometry{};
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::unique_ptr<Coverage> m_coverage;
    std::unique_ptr<std::FILE, CloseFile> m_stream;
    std::mutex m_readTurn;                 // held by the worker in the read stage
    std::mutex m_turns;                    // guards the counters and the failure below
    std::condition_variable m_written;     // a pass was written, or a worker failed
    int m_nextPass = 0;
    int m_writtenPasses = 0;
    std::exception_ptr m_failure;
    bool m_finished = false;
    Clock::time_point m_passStart;
    double m_checking = 0;
    PrintResult m_result;
};

}  // namespace

PrintResult Print(const PrintOptions& o) {
    const JobHeader header = CheckJobFile(o.job);
    PrinterProfile profile = LoadProfile(o.profile);
    FitRecordToJob(profile, header, o);
    const char* env = std::getenv("QUORVEL_HOME");
    const std::string home = !o.home.empty() ? o.home : env ? env : "";
    if (home.empty()) throw HostError(kExitUsage, "print: no template folder (give --home DIR or set QUORVEL_HOME)");
    CheckTemplateFolder(profile, home, JobBitsPerPixel(header));
    setenv("QUORVEL_HOME", home.c_str(), 1);
    MakeFolders(o.out);
    return PrintSession(o, std::move(profile), header, home).Run();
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
    o.threads = int(args.Int("threads", 0, 1, 256));
    o.progress = !args.Has("quiet") && isatty(STDERR_FILENO);
    const PrintResult result = Print(o);
    std::fputs((args.Has("json") ? PrintResultJson(result) + "\n" : result.Summary()).c_str(), stdout);
    return kExitOk;
}

}  // namespace host
