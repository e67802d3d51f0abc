// Millisecond tick counts and local time.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 like a 32-bit tick
// count; only differences are meaningful.
uint32_t TickCount();

// A tick source that a component can be handed instead of TickCount, so
// tests can move time by hand.
using TickSource = std::function<uint32_t()>;

// Broken-down local time of now (tm_year counted from 1900, tm_mon from 0).
std::tm LocalNow();

}  // namespace platform
