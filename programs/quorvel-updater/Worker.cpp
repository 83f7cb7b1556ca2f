/*
 * Runs posted jobs one at a time on a single thread, fed by a queue under a mutex. PostJob appends
 * and signals, RunJobs takes the oldest job and runs it, and StopWorker empties the queue, raises
 * a flag and waits for the thread to end.
 */
#include "programs/quorvel-updater/Worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The mutex guards `jobs` and `stopping`. `thread` is used without it, by StartWorker and
// StopWorker, so those two must not run at the same time.
struct WorkerState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
} worker;

void RunJobs()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(worker.mutex);
            // The condition is tested before the first sleep as well, so a job posted before the
            // thread started, or while another job ran, is not missed.
            worker.wake.wait(lock, [] { return worker.stopping || !worker.jobs.empty(); });
            // Woken with an empty queue, the thread can only have been asked to stop.
            if (worker.jobs.empty()) {
                return;
            }
            job = std::move(worker.jobs.front());
            worker.jobs.pop_front();
        }
        // Runs with the mutex released, so PostJob does not wait for a long job and a job may
        // itself post another. An exception that leaves a job would end the whole process.
        job();
    }
}

}  // namespace

bool StartWorker()
{
    try {
        worker.thread = std::thread(RunJobs);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void PostJob(std::function<void()> job)
{
    {
        std::lock_guard lock(worker.mutex);
        worker.jobs.push_back(std::move(job));
    }
    worker.wake.notify_one();
}

void StopWorker()
{
    {
        std::lock_guard lock(worker.mutex);
        worker.stopping = true;
        // Jobs still waiting are dropped without being run. RunJobs ends only on an empty queue,
        // so without this the join below would wait for all of them.
        worker.jobs.clear();
    }
    worker.wake.notify_one();
    // Not joinable when StartWorker failed or was not called; join would then throw. A job must
    // not call StopWorker, since the thread would have to wait for itself.
    if (worker.thread.joinable()) {
        worker.thread.join();
    }
}
