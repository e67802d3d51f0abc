#include "host/print.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "host/cli.h"
#include "host/core_object.h"
#include "host/head_layout.h"
#include "host/head_probe.h"
#include "host/job_file.h"
#include "host/library.h"
#include "host/log_drain.h"
#include "host/memory_bandwidth.h"
#include "host/pass_buffers.h"
#include "host/pass_plan.h"
#include "host/print_summary.h"
#include "host/profile.h"
#include "host/profile_check.h"
#include "host/server_lock.h"
#include "host/stage_clock.h"
#include "host/virtual_printer.h"

namespace host {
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
        m_object = NewCoreObject(m_library);
        m_core = m_object->Core();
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
        ProbeHeadData(m_workers[0]->m_object->Core(), m_profile, m_geometry, m_o.job);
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
            m_record.sectionlines =
                m_o.sectionLines ? m_o.sectionLines : (m_record.sectionlines ? m_record.sectionlines : 64);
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
            throw HostError(kExitTemplates,
                            "template folder " + m_home + ": the library could not read the pass masks");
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
        if (!m_core->GetJobDataSize(&readable))
            throw HostError(kExitInput, m_jobPath + ": the library could not open the job");
        m_object->SetOpen(true);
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
            if (m_writer->Written() < need)
                throw HostError(kExitFailed, "section delivery failed: " + m_writer->Join());
            if (m_writer->Done()) m_core->SetTotalSizeKnown();
        } else if (m_o.delivery == Delivery::kGrowing) {
            const uint64_t need = JobHeaderSize(m_header) + uint64_t(lastLine + 1) * JobLineStride(m_header);
            const auto until = Clock::now() + std::chrono::seconds(60);
            uint64_t readable = 0;
            while (m_core->GetJobDataSize(&readable), readable < need) {
                if (Clock::now() > until)
                    throw HostError(kExitFailed, "the growing job stopped growing: " + m_writer->Join());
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
        std::unique_ptr<CoreObject> m_object;
        std::unique_ptr<PassBuffers> m_buffers;
        std::unique_ptr<VirtualPrinter> m_printer;  // reads the pass back for the coverage report
        std::vector<uint8_t> m_dots;
        StageTimes m_stages = NewStageTimes();
    };

    void MakeWorkers() {
        const int threads = m_o.threads > 0 ? m_o.threads : int(std::max(1u, std::thread::hardware_concurrency()));
        m_result.threads = std::max(1, std::min(threads, m_geometry.passes));
        for (int w = 0; w < m_result.threads; ++w) {
            auto worker = std::make_unique<Worker>();
            worker->m_object = NewCoreObject(m_library);
            worker->m_object->Core()->SetCoreDataParam(&m_record);
            worker->m_object->Core()->SetLogQueue(m_log->Queue());
            worker->m_buffers = std::make_unique<PassBuffers>(m_geometry, m_profile);
            if (m_coverage) {
                worker->m_printer =
                    std::make_unique<VirtualPrinter>(worker->m_buffers->m_rotate, worker->m_buffers->m_copy);
                worker->m_dots.resize(worker->m_printer->DotsBytes());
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
        for (const auto& worker : m_workers) AddStageTimes(total, worker->m_stages);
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
        PassBuffers& b = *w.m_buffers;
        const int64_t firstLine = FirstLine(k);
        m_core->SetCopyLines(int(m_header.height));
        m_core->SetPassIndex(k);
        {
            StageClock t(w.m_stages[kRead], b.m_pass.size());
            if (!m_core->ReadPass(b.m_pass.data(), int(firstLine), 0, g.band, g.planeRows, b.m_offsets.data(), 0,
                                  int(m_header.width)))
                Refused(k, "ReadPass");
        }
        if (m_masks) {
            StageClock t(w.m_stages[kMask], b.m_pass.size());
            for (uint32_t c = 0; c < g.head.channels; ++c) {
                uint8_t* plane = b.m_pass.data() + size_t(c) * size_t(g.planeRows) * g.head.rowBytes;
                const PassMasks& m = *m_masks;
                if (!m_core->ApplyPassMaskRows(m.a.data(), m.b.data(), m.width, 0, m.lines, m.lineBytes, plane,
                                               g.planeRows, int(g.head.rowBytes), 1, 0, 0, 0, 1, 0))
                    Refused(k, "ApplyPassMaskRows");
            }
        }
        PassPreviews(k, b);
    }

    // Expansion, rotation and copy on the worker's own core object.
    void Arrange(int k, Worker& w) {
        const PassPlan& g = m_geometry;
        PassBuffers& b = *w.m_buffers;
        CCoreModuleVirtual* core = w.m_object->Core();
        if (g.head.expand) {
            StageClock t(w.m_stages[kExpand], b.m_wide.size());
            std::memset(b.m_wide.data(), 0, b.m_wide.size());
            core->ExpandTo2Bit(uint8_t(m_profile.plan.dropLevel), int(g.head.channels), b.m_pass.data(),
                               b.m_wide.data(), g.planeRows, int(m_header.width));
        }
        {
            StageClock t(w.m_stages[kRotate], b.m_heads.size());
            b.ClearRowPadding();
            if (b.m_clearHeads) std::memset(b.m_heads.data(), 0, b.m_heads.size());
            if (!core->RotateHeadData(&b.m_rotate, 0, 0)) Refused(k, "RotateHeadData");
        }
        {
            StageClock t(w.m_stages[kCopy], b.m_stream.size());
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
        const std::vector<uint8_t>& stream = w.m_buffers->m_stream;
        if (m_stream) {
            StageClock t(w.m_stages[kWrite], stream.size());
            if (std::fwrite(stream.data(), 1, stream.size(), m_stream.get()) != stream.size())
                StreamFailed("write failed");
        }
        m_result.bytesOut += stream.size();
        m_log->Drain();
        if (m_o.progress)
            ShowProgress(
                k + 1, m_geometry.passes, Seconds(Clock::now() - m_passStart),
                uint64_t(m_header.height) * JobLineStride(m_header) * uint64_t(k + 1) / uint64_t(m_geometry.passes));
        std::lock_guard<std::mutex> hold(m_turns);
        ++m_writtenPasses;
        m_written.notify_all();
    }

    // The coverage report's stages: the pass as the heads receive it, read
    // back by the virtual printer and checked against what the plan gives it.
    void Fired(int k, Worker& w) {
        if (!w.m_printer) return;
        {
            StageClock t(w.m_stages[kDecode], w.m_buffers->m_stream.size());
            w.m_printer->Decode(w.m_buffers->m_stream.data(), w.m_dots.data());
        }
        StageClock t(w.m_stages[kCount], w.m_dots.size());
        m_coverage->CheckPass(k, w.m_dots.data(), w.m_buffers->m_stream.data(), w.m_buffers->m_stream.size());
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
            WritePassPreview(m_o.out + name, pass, g.head.channels, g.planeRows, uint32_t(g.head.rowBytes),
                             m_header.width, m_bits);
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
        m_object->SetOpen(false);
        if (m_writer) {
            const std::string error = m_writer->Join();
            if (!error.empty()) throw HostError(kExitFailed, "job delivery failed: " + error);
            if (m_o.delivery == Delivery::kGrowing) std::remove(m_jobPath.c_str());
        }
        m_log->Drain();
        if (m_stream) CloseStream();
        char headline[512];
        std::snprintf(
            headline, sizeof headline,
            "printed %s (%u x %u pixels, %u planes, %u bit) with %s: %d passes of a %d-line band, feed %d lines%s",
            m_o.job.c_str(), m_header.width, m_header.height, m_header.colorplanes, m_bits, m_profile.source.c_str(),
            int(m_record.passcount), m_geometry.band, m_geometry.feed, m_masks ? "" : ", no pass masks");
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
            paths = {m_o.out + "/job.png", m_o.out + "/composite.png", m_o.out + "/coverage.png",
                     m_o.out + "/heads.png"};
        m_result.coverage = m_coverage->Finish(paths, m_result.threads);
        if (m_o.previews)
            m_result.previews.insert(m_result.previews.begin(), {paths.job, paths.composite, paths.map, paths.heads});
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
    std::unique_ptr<CoreObject> m_object;  // before the writer: the writer ends first
    CCoreModuleVirtual* m_core = nullptr;
    std::string m_jobPath;
    std::unique_ptr<JobWriter> m_writer;
    std::optional<PassMasks> m_masks;
    PassPlan m_geometry;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::unique_ptr<Coverage> m_coverage;
    std::unique_ptr<std::FILE, CloseFile> m_stream;
    std::mutex m_readTurn;              // held by the worker in the read stage
    std::mutex m_turns;                 // guards the counters and the failure below
    std::condition_variable m_written;  // a pass was written, or a worker failed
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

}  // namespace host
