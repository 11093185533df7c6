/*
 * Both play() overloads wrap their points in a source function and hand it to start(), which pulls
 * the first point and arms a one-shot timer. Each firing delivers the pending point, pulls the
 * next and arms the timer again, until the source returns none.
 */
#include "platform/device/gps/LocationReceiver.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/location/LocationManager.h"

#include <algorithm>

namespace platform {

LocationReceiver& LocationReceiver::shared() {
    static LocationReceiver receiver;
    return receiver;
}

void LocationReceiver::play(const GpxTrack& track, Date start) {
    size_t next = 0;
    this->start(
        [&track, next]() mutable {
            return next < track.points.size() ? std::optional<GpxPoint>(track.points[next++]) : std::nullopt;
        },
        start);
}

void LocationReceiver::play(GpxFile& file, Date start) {
    // The file may be partly read already. A failed rewind also ends whatever was playing before.
    if (auto rewound = file.rewind(); !rewound) {
        warn("Location receiver: " + rewound.error().message + "; the track is not replayed");
        stop();
        return;
    }
    this->start(
        [&file]() -> std::optional<GpxPoint> {
            auto point = file.next();
            if (!point) {
                warn("Location receiver: " + point.error().message + "; the replay ends here");
                return std::nullopt;
            }
            return std::move(point.value());
        },
        start);
}

void LocationReceiver::start(std::function<std::optional<GpxPoint>()> source, Date start) {
    stop();
    m_source = std::move(source);
    // Converts the wall-clock start to monotonic time: with the monotonic clock at 100 and a start
    // 5 s ahead, m_start is 105.
    m_start = monotonicNow() + start.timeIntervalSince(now());
    m_delivered = 0;
    m_pending = m_source();
    if (m_pending)
        m_first = m_pending->fix.timestamp;
    scheduleNext();
}

void LocationReceiver::stop() {
    m_timer.invalidate();
    m_pending.reset();
    m_source = nullptr;
}

void LocationReceiver::clockChanged() {
    // The waiting timer was set on the old wall clock.
    if (m_pending)
        scheduleNext();
}

void LocationReceiver::scheduleNext() {
    if (!m_pending) {
        m_source = nullptr;
        return;
    }
    const double offset = m_pending->fix.timestamp.timeIntervalSince(m_first);
    // With m_start 105, a point 3 s after the first is due at 108, so at 106 the delay is 2.
    // Overdue points get zero and go out in order, none skipped.
    const double delay = std::max(0.0, m_start + offset - monotonicNow());
    m_timer = Timer::scheduled(delay, false, [this] { deliverCurrent(); });
}

void LocationReceiver::deliverCurrent() {
    const GpxPoint point = std::move(*m_pending);
    // Advances before the service is called, so a stop() made during delivery leaves nothing
    // pending and scheduleNext() arms no timer.
    m_pending = m_source();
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
