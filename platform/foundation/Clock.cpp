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

void VirtualClock::advance(double seconds) {
    if (!(seconds > 0.0))
        return;
    m_seconds.store(m_seconds.load(std::memory_order_relaxed) + seconds, std::memory_order_release);
}

void VirtualClock::advanceTo(Date date) {
    if (date > now())
        setNow(date);
}

Clock& currentClock() {
    Clock* clock = installedClock().load(std::memory_order_acquire);
    return clock ? *clock : realClock();
}

void setCurrentClock(Clock* clock) {
    installedClock().store(clock, std::memory_order_release);
}

ScopedClock::ScopedClock(Clock& clock) : m_previous(installedClock().exchange(&clock)) {}

ScopedClock::~ScopedClock() {
    installedClock().store(m_previous, std::memory_order_release);
}

} // namespace platform
