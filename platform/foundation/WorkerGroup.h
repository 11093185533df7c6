#pragma once

// Jobs that run on threads of their own and are all joined: an ended job's thread is joined at
// the group's next start or wait, and leaving the application waits until one shared moment for
// the jobs under way, cancels the rest and joins every thread before the process ends.
//
//   platform::WorkerGroup& uploads = *new platform::WorkerGroup();   // never destroyed
//   uploads.start([] { send(platform::WorkerGroup::cancelFlag()); }); // std::system_error without a thread
//   uploads.waitUntil(deadline);                                      // or cancelAll(deadline)
//
// A job sees its cancellation through cancelFlag() (a blocking send takes it as its `cancelled`)
// and must end soon after the flag is set. Cancelling reaches the jobs that run at that moment;
// jobs started later run uncancelled.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class WorkerGroup {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Leaving waits this long for work under way, from the moment the first wait of leaving began,
    // so that cancelling, joining and the process's own end still fit within 2 s.
    static constexpr double kExitWaitSeconds = 1.5;

    // Groups are never destroyed: they join their threads when the process leaves.
    WorkerGroup();
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // Runs `job` on a new thread. Throws std::system_error when no thread can be had; the job is
    // then not counted.
    void start(std::function<void()> job);
    // Jobs that have not ended.
    int running();
    // Waits until every job started so far has ended, or `until`; whether they ended.
    bool waitUntil(TimePoint until);
    // Cancels the jobs running now and waits for them until `until`; whether they ended.
    bool cancelAll(TimePoint until);
    // Waits until `until`, then cancels what still runs and joins every thread; whether the jobs
    // ended before `until`.
    bool finish(TimePoint until);

    // The cancel flag of the job running on the calling thread (null outside a job).
    static const std::atomic<bool>* cancelFlag();
    // The moment every wait of leaving ends: kExitWaitSeconds after the first call.
    static TimePoint exitDeadline();
    // Leaving: finishes every group by exitDeadline(). Runs by itself when the process exits.
    static bool finishAll();

private:
    // Joins the threads of ended jobs. Holds m_mutex.
    std::vector<std::thread> takeEnded();

    std::mutex m_mutex;
    std::condition_variable m_ended;
    uint64_t m_lastJob = 0;
    std::map<uint64_t, std::thread> m_threads;
    std::vector<uint64_t> m_endedJobs;
    int m_running = 0;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

} // namespace platform
