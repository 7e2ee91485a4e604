// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace quip {

// Worker threads for work that no window waits on in the meantime (the
// sort's "Sorting..." step): the calling thread takes part, and every worker
// has ended before a call returns.

// How many threads such work uses: as many as were set, else one for each
// processor this process may run on.
unsigned WorkerThreads();
// Sets how many threads such work uses (0: one for each processor). For
// tests and benchmarks that compare the work on one thread with the work on
// many.
void SetWorkerThreads(unsigned count);

// Runs task(worker, index) for every index below count, on up to threads
// threads; worker tells the threads apart (0 is the calling thread), so a
// task can keep scratch space per worker. Indexes are handed out in
// ascending order as threads become free. The first failure of a task is
// raised on the calling thread once every thread has ended; tasks not yet
// begun by then are skipped.
void RunOnWorkers(std::size_t count, unsigned threads,
                  const std::function<void(unsigned worker, std::size_t index)>& task);

// One thread for such work, joined at the latest when the object ends. Its
// stack is small, and the threads' allocations come from the one arena of
// the allocator (glibc's malloc), so that the address space the work takes
// with many threads stays close to what it takes on one, as an address-space
// limit (ulimit -v) asks. body must not raise.
class WorkerThread {
public:
    // Raises std::system_error when the system gives no thread.
    explicit WorkerThread(std::function<void()> body);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Waits until body has returned; does nothing the second time.
    void join();

private:
    static void* Run(void* self);

    std::function<void()> m_body;
    pthread_t m_thread{};
    bool m_joinable = false;
};

}  // namespace quip
