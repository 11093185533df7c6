#pragma once

// A worker thread's sleep on the device's clock, for a worker whose ticks must keep pace with
// the time the run loop plays (the pacer's 10 ms passes). With the real clock a sleep is real
// time. With a VirtualClock a sleeping worker is one more due item of the run loop: runUntil()
// moves the clock to the worker's wake-up, lets it run, and moves on only once it sleeps again or
// finishes, so a replayed minute holds as many passes as a real one, at the same moments.
//
//   auto sleeper = std::make_unique<platform::ClockSleeper>(); // before the worker starts
//   // on the worker:
//   while (!cancelled) { pass(); sleeper->sleepFor(0.01); }
//   sleeper->finish();
//
// From its creation until its first sleep, and from each wake-up until the next, the worker is
// awake and virtual time waits for it; finish() (or destruction) lets time go on without it. A
// cancelled platform::Thread wakes from its sleep at once, whatever the clock. A worker must not
// wait for the main thread while it is awake in virtual time: the main thread waits for it.

namespace platform {

class VirtualClock;

class ClockSleeper {
public:
    ClockSleeper();
    ~ClockSleeper();
    ClockSleeper(const ClockSleeper&) = delete;
    ClockSleeper& operator=(const ClockSleeper&) = delete;

    // On the worker. A step that is not a positive number returns at once.
    void sleepFor(double seconds);
    // On the worker, when it will sleep no more.
    void finish();

    // For the run loop: moves `clock` to `date` (seconds since the reference date), stopping at
    // every sleeper's wake-up on the way to let it run its pass. Waits first for workers that are
    // awake. Without sleepers it is clock.advanceTo(date).
    static void advanceTo(VirtualClock& clock, double date);

private:
    friend struct ClockSleepers;

    enum class State { Awake, Sleeping, Finished };
    State m_state = State::Awake;
    VirtualClock* m_clock = nullptr; // the clock a sleep waits on
    double m_wakeAt = 0.0;           // on that clock's monotonic reading
};

} // namespace platform
