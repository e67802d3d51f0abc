/*
 * Truncates the steady clock's milliseconds to 32 bits for ticks, and breaks the current time into
 * local fields with localtime_r.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {

uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace platform
