#pragma once

// The main run loop: everything the application does between events happens inside one of its
// calls, on the main thread. It keeps one queue of work ordered by due time — timer firings,
// delayed calls, calls handed over from other threads — and runs each item when the clock
// reaches it. Items due at the same time run first-come first-served.
//
//   RunLoop& loop = RunLoop::main();
//   m_tick = loop.scheduleTimer(1.0, true, [this] { tick(); }); // a Timer member of the owner
//   m_later.performAfterDelay(0.5, [this] { fade(); });         // a DelayedCalls member
//   RunLoop::performOnMain([this] { show(result); });           // from a worker thread
//   loop.runFor(10.0);
//
// How time passes depends on the clock: with a VirtualClock, runUntil() jumps the clock from one
// due item to the next and finally to the end date, so an hour replays in milliseconds; with any
// other clock it sleeps until the next item (waking early for performOnMain and stop).
//
// Only performOnMain()/post() and stop() may be called from other threads; scheduling and
// cancelling belong to the loop's own thread. A loop must outlive its Timers and DelayedCalls
// (the main loop lives for the whole process).

#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoopHandle.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class Timer;
class DelayedCalls;

class RunLoop {
public:
    // With no clock the loop reads the process-wide current clock (Clock.h) at each run.
    explicit RunLoop(Clock* clock = nullptr);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    static RunLoop& main();
    // Hands a call to the main loop from any thread; it runs there, in order of posting.
    static void performOnMain(std::function<void()> call) { main().post(std::move(call)); }

    // Fires after `interval` seconds, then (when repeating) every `interval` seconds after the
    // previous scheduled firing; firings the loop was too late for are skipped, not bunched.
    [[nodiscard]] Timer scheduleTimer(double interval, bool repeats, std::function<void()> callback);
    // Any thread.
    void post(std::function<void()> call);

    void runUntil(Date end);
    void runFor(double seconds);
    // Runs until stop(): for the real-time application loop.
    void run();
    // Any thread: the current run returns after the item it is running.
    void stop();
    // The wall clock was set `seconds` forward (or back, when negative). What is due stays as far
    // from now as it was, the current run's end included: a phone's timers run on its uptime, so
    // setting its clock neither stalls them nor makes them catch up.
    void wallClockMoved(double seconds);

private:
    friend class Timer;
    friend class DelayedCalls;

    using Handle = detail::RunLoopHandle;
    struct Slot {
        std::function<void()> callback;
        double fireTime = 0.0;
        double interval = 0.0;
        uint32_t generation = 1;
        bool repeats = false;
        bool active = false;
        bool firing = false;
    };
    struct Event {
        double time;
        uint64_t order;
        uint32_t slot;
        uint32_t generation;
    };

    Clock& clock() const;
    Handle schedule(double fireTime, double interval, bool repeats, std::function<void()> callback);
    void cancel(Handle handle);
    bool isScheduled(Handle handle) const;
    const Slot* slotOf(Handle handle) const;
    void push(uint32_t slot);
    void release(uint32_t slot);
    bool isStale(const Event& event) const;
    void dropStaleTop();
    void compactIfMostlyStale();
    void takePosted(double now);
    void fire(const Event& event, Clock& clock);
    void waitFor(double seconds);

    Clock* m_clock;
    // A deque keeps every slot (and the callback running in it) in place while callbacks
    // schedule more work.
    std::deque<Slot> m_slots;
    std::vector<uint32_t> m_freeSlots;
    std::vector<Event> m_heap;
    uint64_t m_nextOrder = 0;
    size_t m_staleEvents = 0;

    std::mutex m_postedMutex;
    std::condition_variable m_wake;
    std::vector<std::function<void()>> m_posted;
    // Whether m_posted may hold calls: the loop looks without the lock between events.
    std::atomic<bool> m_anyPosted{false};
    std::vector<std::function<void()>> m_taken;
    std::atomic<bool> m_stopRequested{false};
    double m_wallClockMoved = 0.0; // in total, so that a run in progress moves its end
};

} // namespace platform
