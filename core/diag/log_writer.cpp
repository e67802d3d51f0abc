/*
 * Turns host text into timestamped records on a host-owned queue, with a fallback text file for
 * when a record cannot be made. WriteLog checks the queue's enable flag, takes the queue's
 * recursive lock, and appends only while the server probe finds the named server running. Any
 * failure to allocate or append a record ends in one stamped line in the fallback file instead of
 * an error to the caller. The server name is shared state guarded by its own mutex, so
 * SetServerName can run while other threads log.
 */
#include "diag/log_writer.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/server_probe.h"

namespace quorvel {
namespace {

std::mutex g_nameLock;
std::string g_serverName = kQuorvelServerName;

std::string ServerName() {
    std::lock_guard<std::mutex> hold(g_nameLock);
    return g_serverName;
}

// Ten days in seconds; once the fallback file's last change is at least this old it is deleted, so
// the next line starts a fresh file.
constexpr time_t kFallbackLogMaxAge = 10 * 86400;

}  // namespace

void SetServerName(const std::string& name) {
    std::lock_guard<std::mutex> hold(g_nameLock);
    g_serverName = name;
}

std::string LogStamp() {
    const std::tm t = platform::LocalNow();
    char stamp[128];
    // The stamp starts with CRLF so that every entry begins on its own line; 128 bytes holds the
    // multibyte date characters and the numbers.
    std::snprintf(stamp, sizeof stamp, "\r\n%d年%.2d月%.2d日%.2d:%.2d:%.2d ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return stamp;
}

void WriteLog(QuorvelLogQueue* queue, int level, const char* text) {
    if (queue == nullptr || queue->enable == 0) return;
    std::lock_guard<std::recursive_mutex> hold(queue->lock);
    if (!platform::ServerRunning(ServerName())) return;
    try {
        QuorvelLogRecord* record = QuorvelAllocLogRecord();
        if (record == nullptr) throw std::bad_alloc();
        std::snprintf(record->text, sizeof record->text, "%s", text);
        std::snprintf(record->stamp, sizeof record->stamp, "%s", LogStamp().c_str());
        record->level = level;
        try {
            queue->records.push_back(record);
        } catch (...) {
            // The record is freed before rethrowing, so a failed push leaks nothing; the outer
            // catch then writes the fallback line.
            QuorvelFreeLogRecord(record);
            throw;
        }
    } catch (...) {
        WriteFallbackLine("WriteLog Error!");
    }
}

void WriteLogF(QuorvelLogQueue* queue, int level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text longer than 1023 bytes is cut short by vsnprintf and still logged.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WriteLog(queue, level, text);
}

void WriteFallbackLine(const char* text) {
    const std::string folder = platform::BaseFolder();
    if (folder.empty()) return;
    const std::string path = folder + "/LogFile/logItSelf.txt";

    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime >= kFallbackLogMaxAge) {
        std::remove(path.c_str());
    }
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return;
    const std::string line = LogStamp() + text;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

}  // namespace quorvel
