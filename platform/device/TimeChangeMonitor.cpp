#include "platform/device/TimeChangeMonitor.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"

namespace platform {

void TimeChangeMonitor::start() {
    m_running = true;
    scheduleNextMidnight();
}

void TimeChangeMonitor::stop() {
    m_running = false;
    m_midnight.invalidate();
}

void TimeChangeMonitor::clockChanged() {
    if (!m_running)
        return;
    Application::shared().significantTimeChange();
    // The midnight waited for belonged to the old clock or zone.
    scheduleNextMidnight();
}

void TimeChangeMonitor::scheduleNextMidnight() {
    Date current = now();
    // A local day lasts 23 to 25 hours, so 36 hours after today's start lies in tomorrow.
    Date next = Calendar::startOfDay(Calendar::startOfDay(current).addingTimeInterval(36 * 3600.0));
    m_midnight = Timer::scheduled(next.timeIntervalSince(current), false, [this] {
        Application::shared().significantTimeChange();
        scheduleNextMidnight();
    });
}

} // namespace platform
