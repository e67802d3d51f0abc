/*
 * Writes the print's log file, holding the host's own lines and the records the library queued.
 * Drain takes the whole queue in one swap under the queue's lock, then writes and frees the
 * records outside it. m_write keeps Note and Drain from interleaving lines.
 */
#include "host/log_drain.h"

#include <cstring>
#include <deque>

#include "host/cli.h"

namespace host {

LogDrain::LogDrain(const std::string& path) : m_out(path, std::ios::trunc) {
    if (!m_out) throw HostError(kExitFailed, path + ": cannot create the log file");
    m_queue.enable = 1;
}

void LogDrain::Note(const std::string& text) {
    std::lock_guard<std::mutex> hold(m_write);
    m_out << "host: " << text << "\n";
}

void LogDrain::Drain() {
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

}  // namespace host
