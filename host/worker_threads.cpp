/*
 * Runs the work on the calling thread plus threads - 1 new ones, keeps the first exception under a
 * mutex, and rethrows it once every thread has joined.
 */
#include "host/worker_threads.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

void RunOnThreads(int threads, const std::function<void()>& work) {
    std::exception_ptr failure;
    std::mutex failing;
    const auto guarded = [&] {
        try {
            work();
        } catch (...) {
            std::lock_guard<std::mutex> hold(failing);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    // With threads of 1 or less no thread is started, and the caller alone runs the work.
    for (int t = 1; t < threads; ++t) pool.emplace_back(guarded);
    guarded();
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace host
