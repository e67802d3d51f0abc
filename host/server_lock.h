// The machine-wide print server lock, taken before a print touches anything.
#pragma once

#include <memory>

#include "platform/server_probe.h"

namespace host {

// Waits up to `waitSeconds` while another print server holds the lock;
// HostError(kExitBusy) when it is still held then.
std::unique_ptr<platform::ServerLock> TakeServerLock(double waitSeconds);

}  // namespace host
