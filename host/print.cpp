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
#include "host/head_layout.h"
#include "host/head_probe.h"
#include "host/pass_buffers.h"
#include "host/pass_plan.h"
#include "host/profile_check.h"
#include "host/virtual_printer.h"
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
    "copy) into OUT/head.stream. Before the first pass it checks that the\n"
    "profile prints the job dot for dot (as profile --check does). Ends with a\n"
    "summary, the coverage report read back from the head stream by the\n"
    "virtual printer (how many dots are fired never, once, more than once, at\n"
    "another drop size, or outside the job) and the previews.\n"
    "\n"
    "Pass plan: a band of printnozzles x rowspercolor lines (printnozzles 0: as\n"
    "tall as the pass mask) moves by band / passcount lines per pass; the pass mask\n"
    "of the pass count is applied to the whole band, so that each line's dots\n"
    "are shared between the passes that cover it, for every head kind.\n"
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
enum Stage { kRead, kMask, kExpand, kRotate, kCopy, kWrite, kDecode, kCount, kStageCount };
const char* const kStageNames[kStageCount] = {"read", "mask", "expand", "rotate", "copy", "write", "decode", "count"};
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

void Progress(int done, int total, double seconds, uint64_t bytes) {
    const int width = 30;
    const int filled = total > 0 ? done * width / total : width;
    const double rate = seconds > 0 ? bytes / seconds / 1e6 : 0;
    const double left = done > 0 ? seconds * (total - done) / done : 0;
    std::fprintf(stderr, "\r  [%s%s] pass %d/%d  %.1f MB/s  %.1f s left ", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(width - filled), '.').c_str(), done, total, rate, left);
    if (done == total) std::fputs("\n", stderr);
}

// Names the file the library will miss before it misses it.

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
    std::snprintf(line, sizeof line, "  %-10s %7.3f s           (wall time of the whole print, %.2f times the pass loop)\n",
                  "print", printSeconds, seconds > 0 ? printSeconds / seconds : 0.0);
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
    PrintSession(const PrintOptions& o, PrintSetup setup)
        : m_o(o),
          m_profile(std::move(setup.profile)),
          m_record(m_profile.record),
          m_header(setup.header),
          m_bits(JobBitsPerPixel(setup.header)),
          m_home(setup.home),
          m_library(o.library.empty() ? DefaultLibraryPath() : o.library) {
        m_geometry = std::move(setup.plan);
        m_masks = std::move(setup.masks);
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
        if (m_o.coverage)
            m_coverage = std::make_unique<Coverage>(m_o.job, m_header, m_geometry, m_masks ? &*m_masks : nullptr,
                                                    uint8_t(m_profile.plan.dropLevel), m_o.previews);
        MakeWorkers();
        ProbeHeadData(m_workers[0]->object->core, m_profile, m_geometry, m_o.job);
        OpenJob();
        OpenStream();
        const auto start = Clock::now();
        RunPassLoop();
        m_result.seconds = Seconds(Clock::now() - start) - m_checking;
        Finish();
        m_finished = true;
        return std::move(m_result);
    }

private:
    int64_t FirstLine(int k) const { return m_geometry.FirstLine(k); }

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

    // Pass masks: the catalogue pair is loaded by the library (the host
    // applies the library's copies); the host's own masks need no loading.
    void LoadMasks() {
        if (!m_masks || !m_masks->catalogue) return;
        m_core->SetThreadMaskEnable(1);
        if (!m_core->LoadThreadTemplate(m_profile.plan.templateSet))
            throw HostError(kExitTemplates, "template folder " + m_home + ": the library could not read the pass masks");
        const int lines = m_core->GetTemplateLines(), lineBytes = m_core->GetTemplateLineBytes();
        if (lines != m_masks->lines || lineBytes != m_masks->lineBytes || m_core->GetTemplateWidth() != m_masks->width)
            throw HostError(kExitFailed, "the library reports pass masks of another size than " + m_masks->source);
        if (m_core->GetTemplateData(m_masks->a.data(), m_masks->b.data(), 0, 0) == nullptr)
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

    // A library call refused a pass: the message names the call, the pass
    // and the descriptors' geometry, and the log when it holds something.
    [[noreturn]] void Refused(int k, const std::string& call) {
        m_log->Drain();
        const int records = m_log->Records();
        throw HostError(kExitFailed, "pass " + std::to_string(k) + ": the library's " + call + " refused the pass (" +
                                         DescribeHeadLayout(m_geometry.head) + ")" +
                                         (records > 0 ? "; see " + m_result.logPath : ""));
    }

    // One worker per thread: its own pass buffers, and its own core object
    // for the operations that keep state in the object (the rotation and the
    // copy keep their last descriptor there). The pass read and the pass
    // masks run on the print's core object, one pass at a time.
    struct Worker {
        std::unique_ptr<CoreObject> object;
        std::unique_ptr<PassBuffers> buffers;
        std::unique_ptr<VirtualPrinter> printer;  // reads the pass back for the coverage report
        std::vector<uint8_t> dots;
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
            worker->buffers = std::make_unique<PassBuffers>(m_geometry, m_profile);
            if (m_coverage) {
                worker->printer = std::make_unique<VirtualPrinter>(worker->buffers->m_rotate, worker->buffers->m_copy);
                worker->dots.resize(worker->printer->DotsBytes());
            }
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
                Fired(k, w);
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
        const PassPlan& g = m_geometry;
        PassBuffers& b = *w.buffers;
        const int64_t firstLine = FirstLine(k);
        m_core->SetCopyLines(int(m_header.height));
        m_core->SetPassIndex(k);
        {
            StageClock t(w.stages[kRead], b.m_pass.size());
            if (!m_core->ReadPass(b.m_pass.data(), int(firstLine), 0, g.band, g.planeRows, b.m_offsets.data(), 0,
                                  int(m_header.width)))
                Refused(k, "ReadPass");
        }
        if (m_masks) {
            StageClock t(w.stages[kMask], b.m_pass.size());
            for (uint32_t c = 0; c < g.head.channels; ++c) {
                uint8_t* plane = b.m_pass.data() + size_t(c) * size_t(g.planeRows) * g.head.rowBytes;
                const PassMasks& m = *m_masks;
                if (!m_core->ApplyPassMaskRows(m.a.data(), m.b.data(), m.width, 0, m.lines, m.lineBytes,
                                               plane, g.planeRows, int(g.head.rowBytes), 1, 0, 0, 0, 1, 0))
                    Refused(k, "ApplyPassMaskRows");
            }
        }
        PassPreviews(k, b);
    }

    // Expansion, rotation and copy on the worker's own core object.
    void Arrange(int k, Worker& w) {
        const PassPlan& g = m_geometry;
        PassBuffers& b = *w.buffers;
        CCoreModuleVirtual* core = w.object->core;
        if (g.head.expand) {
            StageClock t(w.stages[kExpand], b.m_wide.size());
            std::memset(b.m_wide.data(), 0, b.m_wide.size());
            core->ExpandTo2Bit(uint8_t(m_profile.plan.dropLevel), int(g.head.channels), b.m_pass.data(), b.m_wide.data(),
                               g.planeRows, int(m_header.width));
        }
        {
            StageClock t(w.stages[kRotate], b.m_heads.size());
            b.ClearRowPadding();
            if (b.m_clearHeads) std::memset(b.m_heads.data(), 0, b.m_heads.size());
            if (!core->RotateHeadData(&b.m_rotate, 0, 0)) Refused(k, "RotateHeadData");
        }
        {
            StageClock t(w.stages[kCopy], b.m_stream.size());
            b.m_copy.passnumber = uint32_t(k);
            if (!core->CopyHeadData(&b.m_copy)) Refused(k, "CopyHeadData");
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

    // The coverage report's stages: the pass as the heads receive it, read
    // back by the virtual printer and checked against what the plan gives it.
    void Fired(int k, Worker& w) {
        if (!w.printer) return;
        {
            StageClock t(w.stages[kDecode], w.buffers->m_stream.size());
            w.printer->Decode(w.buffers->m_stream.data(), w.dots.data());
        }
        StageClock t(w.stages[kCount], w.dots.size());
        m_coverage->CheckPass(k, w.dots.data(), w.buffers->m_stream.data(), w.buffers->m_stream.size());
    }

    // The stream could not be written: the partial file goes, and the
    // message names the stream and the system's reason.
    [[noreturn]] void StreamFailed(const std::string& what) {
        throw HostError(kExitFailed, m_result.streamPath + ": " + what + " (" + std::strerror(errno) +
                                         "); the incomplete stream was removed");
    }

    // Pictures of chosen passes after masking; their time is kept out of the
    // pipeline's.
    void PassPreviews(int k, const PassBuffers& b) {
        const auto start = Clock::now();
        const PassPlan& g = m_geometry;
        const uint8_t* pass = b.m_pass.data();
        for (int wanted : m_o.previewPasses) {
            if (wanted != k) continue;
            char name[64];
            std::snprintf(name, sizeof name, "/pass-%03d.png", k);
            WritePassPreview(m_o.out + name, pass, g.head.channels, g.planeRows, uint32_t(g.head.rowBytes), m_header.width, m_bits);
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
                      m_masks ? "" : ", no pass masks");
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
        PreviewPaths paths;
        if (m_o.previews)
            paths = {m_o.out + "/job.png", m_o.out + "/composite.png", m_o.out + "/coverage.png", m_o.out + "/heads.png"};
        m_result.coverage = m_coverage->Finish(paths, m_result.threads);
        if (m_o.previews) m_result.previews.insert(m_result.previews.begin(), {paths.job, paths.composite, paths.map, paths.heads});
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
    std::optional<PassMasks> m_masks;
    PassPlan m_geometry;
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
    const auto start = Clock::now();
    PrintSetup setup = PreparePrint(o.job, o.profile, o.passes, o.home, "print");
    setenv("QUORVEL_HOME", setup.home.c_str(), 1);
    MakeFolders(o.out);
    PrintResult result = PrintSession(o, std::move(setup)).Run();
    result.printSeconds = Seconds(Clock::now() - start);
    result.memoryBandwidth = MemoryBandwidth(result.bytesIn);
    return result;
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
    o.passes = PassCountOption(args, "print");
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
