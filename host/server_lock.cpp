/*
 * Polls every 50 ms for the machine-wide lock, building a fresh ServerLock on each try, until one
 * is held or the wait has run out.
 */
#include "host/server_lock.h"

#include <unistd.h>

#include <chrono>
#include <string>

#include "host/cli.h"
#include "quorvel/log_queue.h"

namespace host {

std::unique_ptr<platform::ServerLock> TakeServerLock(double waitSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::duration<double>(waitSeconds);
    for (;;) {
        auto lock = std::make_unique<platform::ServerLock>(kQuorvelServerName);
        if (lock->Held()) return lock;
        // A wait of zero or less still tries once before failing.
        if (Clock::now() >= until)
            throw HostError(kExitBusy,
                            std::string("another print server holds the lock \"") + kQuorvelServerName + "\"");
        usleep(50 * 1000);
    }
}

}  // namespace host
