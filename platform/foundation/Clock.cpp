/*
 * Keeps the process-wide current clock in one atomic pointer, where null stands for the real
 * clock. Installing publishes the pointer and each reading loads it afresh, so a swap takes effect
 * at the next call. A virtual clock's date and monotonic reading are separate atomics, so a reader
 * may briefly see one moved without the other.
 */
#include "platform/foundation/Clock.h"

#include <chrono>

namespace platform {

namespace {

RealClock& realClock() {
    static RealClock clock;
    return clock;
}

std::atomic<Clock*>& installedClock() {
    static std::atomic<Clock*> clock{nullptr};
    return clock;
}

} // namespace

Date RealClock::now() const {
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromUnixTime(std::chrono::duration<double>(sinceEpoch).count());
}

double RealClock::monotonic() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void VirtualClock::addMonotonic(double seconds) {
    double current = m_monotonic.load(std::memory_order_relaxed);
    // A failed exchange reloads `current`, so concurrent steps add up: two threads adding 1 to 5
    // reach 7.
    while (!m_monotonic.compare_exchange_weak(current, current + seconds, std::memory_order_release,
                                              std::memory_order_relaxed)) {
    }
}

void VirtualClock::advance(double seconds) {
    // Negated because NaN fails every comparison; `seconds <= 0.0` would let it through.
    if (!(seconds > 0.0))
        return;
    double current = m_seconds.load(std::memory_order_relaxed);
    while (!m_seconds.compare_exchange_weak(current, current + seconds, std::memory_order_release,
                                            std::memory_order_relaxed)) {
    }
    addMonotonic(seconds);
}

void VirtualClock::advanceTo(Date date) {
    double target = date.timeIntervalSinceReferenceDate();
    double current = m_seconds.load(std::memory_order_relaxed);
    // Never backwards, even when two threads advance at once.
    while (target > current && !m_seconds.compare_exchange_weak(current, target, std::memory_order_release,
                                                                std::memory_order_relaxed)) {
    }
    // True only if this thread's exchange succeeded, leaving the old date in `current`: moving 10
    // to 15 adds 5.
    if (target > current)
        addMonotonic(target - current);
}

Clock& currentClock() {
    Clock* clock = installedClock().load(std::memory_order_acquire);
    return clock ? *clock : realClock();
}

void setCurrentClock(Clock* clock) {
    installedClock().store(clock, std::memory_order_release);
}

// Guards must end in reverse order, as each restores the pointer it found.
ScopedClock::ScopedClock(Clock& clock) : m_previous(installedClock().exchange(&clock)) {}

ScopedClock::~ScopedClock() {
    installedClock().store(m_previous, std::memory_order_release);
}

} // namespace platform
