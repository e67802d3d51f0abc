// Log records for the host and the fallback log file beside the executable.
#pragma once

#include <string>

#include "quorvel/log_queue.h"

namespace quorvel {

// Appends a record to the host's queue while the host's server runs. Never
// reports failure; a record that cannot be made leaves "WriteLog Error!" in
// the fallback log.
void WriteLog(QuorvelLogQueue* queue, int level, const char* text);

// printf-style WriteLog.
[[gnu::format(printf, 3, 4)]] void WriteLogF(QuorvelLogQueue* queue, int level, const char* format, ...);

// Appends the stamped text to LogFile/logItSelf.txt in the base folder.
void WriteFallbackLine(const char* text);

// "\r\n2026年12月15日08:05:09 " for the local time now.
std::string LogStamp();

// The lock name probed before each append. Tests give their own so that
// parallel test processes do not see one another's server.
void SetServerName(const std::string& name);

}  // namespace quorvel
