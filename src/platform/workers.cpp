/*
 * Spreads indexed tasks over threads that draw their next index from one shared atomic counter, so
 * a slow task holds up only its own worker. The thread setting is process-wide, but RunOnWorkers
 * does not consult it: the caller passes the number of threads.
 */
#include "platform/workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quip {
namespace {

std::atomic<unsigned> g_threads{0};

unsigned ProcessorsAllowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    // hardware_concurrency may give 0 when it cannot tell.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

unsigned WorkerThreads() {
    const unsigned count = g_threads.load();
    return count == 0 ? ProcessorsAllowed() : count;
}

void SetWorkerThreads(unsigned count) {
    g_threads.store(count);
}

void RunOnWorkers(std::size_t count, unsigned threads,
                  const std::function<void(unsigned worker, std::size_t index)>& task) {
    // Never more threads than indexes: 8 threads for 3 indexes become 3. A count of 0 gives 0
    // threads, and work(0) then finds nothing to do.
    threads = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), count));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&](unsigned worker) {
        try {
            for (std::size_t i = next++; i < count && !failed.load(); i = next++) {
                task(worker, i);
            }
        } catch (...) {
            std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) {
                failure = std::current_exception();
            }
            // Stops the other workers from beginning further tasks; those already running finish.
            failed = true;
        }
    };
    {
        // A jthread joins when destroyed, so this block must close before failure is read without
        // the lock.
        std::vector<std::jthread> helpers;
        try {
            helpers.reserve(threads > 0 ? threads - 1 : 0);
            for (unsigned worker = 1; worker < threads; ++worker) {
                helpers.emplace_back(work, worker);
            }
        } catch (const std::system_error&) {
            // No more threads to be had: the ones there are do the work.
        }
        work(0);
    }  // every helper has ended here
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace quip
