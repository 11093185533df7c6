/*
 * Runs each job on a thread of its own and tracks it until the thread is joined. A job that ends
 * lists its number under the group's mutex, and a later start, waitUntil or finish collects that
 * thread and joins it after releasing the mutex. Cancelling only raises a flag that the job can
 * read through cancelFlag. At process exit a hook gives the listed groups one shared deadline,
 * then cancels and joins what is left.
 */
#include "platform/foundation/WorkerGroup.h"

#include <cstdlib>

namespace platform {

namespace {

thread_local const std::atomic<bool>* t_cancelFlag = nullptr;

// Every group, for the process's end. Never destroyed: the exit hook runs after static destructors
// of objects made later.
struct Groups {
    std::mutex mutex;
    std::vector<WorkerGroup*> all;
};

Groups& groups() {
    static auto* g = new Groups();
    return *g;
}

void finishAllAtExit() {
    WorkerGroup::finishAll();
}

// Call it without the group's mutex: a job still needs that mutex to report its end, so joining
// under it could block for good.
void joinAll(std::vector<std::thread>& threads) {
    for (auto& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // leaving from inside a job: that job cannot wait for itself
        else if (thread.joinable())
            thread.join();
    }
}

} // namespace

WorkerGroup::WorkerGroup() {
    Groups& g = groups();
    std::lock_guard lock(g.mutex);
    if (g.all.empty())
        std::atexit(finishAllAtExit);
    g.all.push_back(this);
}

void WorkerGroup::start(std::function<void()> job) {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(m_mutex);
        ended = takeEnded();
    }
    joinAll(ended);
    std::lock_guard lock(m_mutex);
    const uint64_t number = ++m_lastJob;
    // The job's own share keeps the flag alive after cancelAll has put a new one in its place.
    std::shared_ptr<std::atomic<bool>> cancelled = m_cancelled;
    // Made under the lock, so that the job cannot report its end before its thread is kept.
    std::thread thread([this, number, cancelled, job = std::move(job)] {
        t_cancelFlag = cancelled.get();
        job();
        t_cancelFlag = nullptr;
        std::lock_guard lock(m_mutex);
        --m_running;
        m_endedJobs.push_back(number);
        m_ended.notify_all();
    });
    ++m_running;
    m_threads.emplace(number, std::move(thread));
}

int WorkerGroup::running() {
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::vector<std::thread> WorkerGroup::takeEnded() {
    std::vector<std::thread> ended;
    // A number may have no thread left, as finish empties the map while late jobs are still
    // running.
    for (uint64_t number : m_endedJobs)
        if (auto found = m_threads.find(number); found != m_threads.end()) {
            ended.push_back(std::move(found->second));
            m_threads.erase(found);
        }
    m_endedJobs.clear();
    return ended;
}

bool WorkerGroup::waitUntil(TimePoint until) {
    std::vector<std::thread> ended;
    bool done;
    {
        std::unique_lock lock(m_mutex);
        done = m_ended.wait_until(lock, until, [this] { return m_running == 0; });
        ended = takeEnded();
    }
    joinAll(ended);
    return done;
}

bool WorkerGroup::cancelAll(TimePoint until) {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled->store(true, std::memory_order_release);
        // The jobs at work keep the raised flag; a fresh one lets later jobs start uncancelled.
        m_cancelled = std::make_shared<std::atomic<bool>>(false);
    }
    return waitUntil(until);
}

bool WorkerGroup::finish(TimePoint until) {
    // until bounds only this wait. Late jobs are cancelled and then joined without a limit, so a
    // job must watch its flag for finish to return.
    const bool ended = waitUntil(until);
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        if (!ended) {
            m_cancelled->store(true, std::memory_order_release);
            m_cancelled = std::make_shared<std::atomic<bool>>(false);
        }
        for (auto& [number, thread] : m_threads)
            threads.push_back(std::move(thread));
        m_threads.clear();
        m_endedJobs.clear();
    }
    // A cancelled job ends within a few dozen milliseconds.
    joinAll(threads);
    return ended;
}

const std::atomic<bool>* WorkerGroup::cancelFlag() {
    return t_cancelFlag;
}

WorkerGroup::TimePoint WorkerGroup::exitDeadline() {
    static const TimePoint deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(kExitWaitSeconds));
    return deadline;
}

bool WorkerGroup::finishAll() {
    std::vector<WorkerGroup*> all;
    {
        std::lock_guard lock(groups().mutex);
        all = groups().all;
    }
    const TimePoint deadline = exitDeadline();
    // The call stands left of && below so that it still runs once ended is false.
    bool ended = true;
    // Every group waits for the same moment, so that together they wait no longer than one.
    for (WorkerGroup* group : all)
        ended = group->waitUntil(deadline) && ended;
    // No group is cancelled before all have had their wait, so one late group does not cut the
    // others short.
    for (WorkerGroup* group : all)
        ended = group->finish(deadline) && ended;
    return ended;
}

} // namespace platform
