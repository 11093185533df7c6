#pragma once

// Where "now" comes from. Everything that asks what time it is asks platform::now(), which reads
// the process-wide current clock: the real clock by default, a VirtualClock in tests and in
// replays. A virtual clock stands still until someone advances it (usually the run loop, which
// jumps it from one due event to the next).
//
//   platform::VirtualClock clock(platform::Date(0));
//   platform::ScopedClock use(clock);   // platform::now() reads `clock` until `use` goes
//   clock.advance(1.5);
//
// Besides the date, every clock gives a monotonic reading in seconds (monotonicNow()): it never
// goes back and does not follow changes of the date, so durations measured with it survive the
// user setting the clock. A VirtualClock's monotonic reading moves with advance() and
// advanceTo() only; setNow() changes the date alone.
//
// Reading a clock is safe from any thread. Installing one is not meant to race with readers
// that still hold the previous clock: install clocks at start-up or at the top of a test.

#include "platform/foundation/Date.h"

#include <atomic>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // Seconds from an arbitrary origin; never decreases.
    virtual double monotonic() const = 0;
};

// The system's wall clock.
class RealClock final : public Clock {
public:
    Date now() const override;
    double monotonic() const override;
};

// A clock that moves only when told to.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Date start = Date()) : m_seconds(start.timeIntervalSinceReferenceDate()) {}

    Date now() const override { return Date(m_seconds.load(std::memory_order_acquire)); }
    double monotonic() const override { return m_monotonic.load(std::memory_order_acquire); }
    void setNow(Date date) {
        m_seconds.store(date.timeIntervalSinceReferenceDate(), std::memory_order_release);
    }
    // Moves forward only: a negative or NaN step leaves the clock where it is.
    void advance(double seconds);
    void advanceTo(Date date);

private:
    void addMonotonic(double seconds);

    std::atomic<double> m_seconds;
    std::atomic<double> m_monotonic{0.0};
};

// The clock platform::now() reads. Passing nullptr restores the real clock.
Clock& currentClock();
void setCurrentClock(Clock* clock);

inline Date now() {
    return currentClock().now();
}

inline double monotonicNow() {
    return currentClock().monotonic();
}

// Installs a clock for the lifetime of the guard and restores the previous one afterwards.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

} // namespace platform
