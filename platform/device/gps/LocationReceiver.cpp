#include "platform/device/gps/LocationReceiver.h"

#include "platform/foundation/Clock.h"
#include "platform/location/LocationManager.h"

#include <algorithm>

namespace platform {

LocationReceiver& LocationReceiver::shared() {
    static LocationReceiver receiver;
    return receiver;
}

void LocationReceiver::play(const GpxTrack& track, Date start) {
    stop();
    m_track = &track;
    m_start = monotonicNow() + start.timeIntervalSince(now());
    m_next = 0;
    m_delivered = 0;
    scheduleNext();
}

void LocationReceiver::stop() {
    m_timer.invalidate();
    m_track = nullptr;
}

void LocationReceiver::clockChanged() {
    // The waiting timer was set on the old wall clock.
    if (m_track)
        scheduleNext();
}

void LocationReceiver::scheduleNext() {
    if (!m_track || m_next >= m_track->points.size()) {
        m_track = nullptr;
        return;
    }
    const Date first = m_track->points.front().fix.timestamp;
    const double offset = m_track->points[m_next].fix.timestamp.timeIntervalSince(first);
    const double delay = std::max(0.0, m_start + offset - monotonicNow());
    m_timer = Timer::scheduled(delay, false, [this] { deliverCurrent(); });
}

void LocationReceiver::deliverCurrent() {
    const GpxPoint& point = m_track->points[m_next++];
    ++m_delivered;
    if (point.error) {
        LocationService::shared().fail(*point.error);
    } else {
        Location fix = point.fix;
        fix.timestamp = now();
        LocationService::shared().deliver(fix);
    }
    scheduleNext();
}

} // namespace platform
