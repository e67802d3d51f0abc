// The host's log queue. The host owns the queue and frees every record it
// takes from it with QuorvelFreeLogRecord; the library allocates records with
// QuorvelAllocLogRecord and appends them at the back under the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>

struct QuorvelLogRecord {
    char text[1024];  // zero-terminated message
    char stamp[260];  // zero-terminated time stamp
    int32_t level;
};
static_assert(sizeof(QuorvelLogRecord) == 1288);
static_assert(offsetof(QuorvelLogRecord, stamp) == 1024);
static_assert(offsetof(QuorvelLogRecord, level) == 1284);

struct QuorvelLogQueue {
    std::recursive_mutex lock;
    std::deque<QuorvelLogRecord*> records;
    int32_t enable = 0;  // 0: nothing is logged
};

inline QuorvelLogRecord* QuorvelAllocLogRecord() {
    return static_cast<QuorvelLogRecord*>(std::calloc(1, sizeof(QuorvelLogRecord)));
}

inline void QuorvelFreeLogRecord(QuorvelLogRecord* record) { std::free(record); }

// Names of the lock the host's print server holds while it runs; the library
// only probes it. Log records are appended only while it is held.
inline constexpr const char kQuorvelServerName[] = "QuorvelSrv";
