#pragma once

// A named worker thread, started on request and stopped by cooperation: cancel() only sets a
// flag that the body polls (isCancelled(), or Thread::current()->isCancelled()).
//
//   m_worker = std::make_unique<platform::Thread>("pacer", [this] { pacerLoop(); });
//   m_worker->start();
//   ...
//   m_worker->cancel();
//   m_worker->join(); // or poll isFinished()
//
// Destroying a started Thread cancels it and waits for the body to return, so a body must poll
// its flag. Priorities are on the platform's scale of 0.0 (lowest) to 1.0 (highest), 0.5 being
// normal: the value is kept as given (clamped) and the scheduler is asked for the nearest nice
// level where the process may have it; a refusal is not an error.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace platform {

class Thread {
public:
    Thread(std::string name, std::function<void()> body);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body once; later calls do nothing.
    void start();
    void cancel() { m_cancelled.store(true, std::memory_order_release); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    bool isExecuting() const { return m_started.load() && !isFinished(); }
    bool isFinished() const { return m_finished.load(std::memory_order_acquire); }
    // Waits for the body to return (at once when never started or called from the body itself).
    void join();
    const std::string& name() const { return m_name; }

    // The Thread whose body is running on the caller's thread, or null (main or foreign thread).
    static Thread* current();
    static std::string currentName();
    static bool isMainThread();
    // Sleeps the calling thread; real time, whatever the clock: threads are not replayed.
    static void sleepForTimeInterval(double seconds);
    static void setThreadPriority(double priority);
    static double threadPriority();

private:
    void main();

    std::string m_name;
    std::function<void()> m_body;
    std::thread m_thread;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
};

} // namespace platform
