// Runs one piece of work on several threads at once, the calling thread
// among them, and waits for all of them before it returns.
#pragma once

#include <functional>

namespace host {

// `work` runs on `threads` threads (at least the calling one). Every thread
// is joined before the call returns; the first exception any of them threw
// is then thrown again here.
void RunOnThreads(int threads, const std::function<void()>& work);

}  // namespace host
