// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workers.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quip {
namespace {

std::atomic<unsigned> g_threads{0};

// The work keeps little on its stack (the deepest is a radix sort's counts and
// the collator's own buffers, a few KiB); the default, 8 MiB for each thread,
// would add up to more than the sort's own memory under an address-space limit.
constexpr std::size_t kWorkerStack = std::size_t{256} << 10;

// glibc's malloc gives each new thread an arena of its own that reserves 64 MiB
// of address space; a dozen threads reserve more than the sort of a big file
// needs. The workers allocate seldom (each thread keeps its own small caches),
// so they share the one arena instead. Set before the first worker starts.
void OneArenaForWorkers() {
#ifdef M_ARENA_MAX
    static const bool once = [] {
        ::mallopt(M_ARENA_MAX, 1);
        return true;
    }();
    (void)once;
#endif
}

unsigned ProcessorsAllowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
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
            failed = true;
        }
    };
    {
        std::vector<std::unique_ptr<WorkerThread>> helpers;
        try {
            helpers.reserve(threads > 0 ? threads - 1 : 0);
            for (unsigned worker = 1; worker < threads; ++worker) {
                helpers.push_back(
                    std::make_unique<WorkerThread>([&work, worker] { work(worker); }));
            }
        } catch (const std::exception&) {
            // No more threads (or no memory for one) to be had: the ones there
            // are do the work.
        }
        work(0);
    }  // every helper has ended here
    if (failure) {
        std::rethrow_exception(failure);
    }
}

WorkerThread::WorkerThread(std::function<void()> body) : m_body(std::move(body)) {
    OneArenaForWorkers();
    pthread_attr_t attributes;
    int rc = ::pthread_attr_init(&attributes);
    if (rc == 0) {
        rc = ::pthread_attr_setstacksize(&attributes, kWorkerStack);
        if (rc == 0) {
            rc = ::pthread_create(&m_thread, &attributes, &WorkerThread::Run, this);
        }
        ::pthread_attr_destroy(&attributes);
    }
    if (rc != 0) {
        throw std::system_error(rc, std::generic_category(), "pthread_create");
    }
    m_joinable = true;
}

WorkerThread::~WorkerThread() {
    join();
}

void WorkerThread::join() {
    if (m_joinable) {
        ::pthread_join(m_thread, nullptr);
        m_joinable = false;
    }
}

void* WorkerThread::Run(void* self) {
    static_cast<WorkerThread*>(self)->m_body();
    return nullptr;
}

}  // namespace quip
