#include "platform/device/sensors/Accelerometer.h"

#include "platform/foundation/Clock.h"

namespace platform {

Accelerometer& Accelerometer::shared() {
    static Accelerometer accelerometer;
    return accelerometer;
}

void Accelerometer::play(const AccelRecording& recording, Date start) {
    stop();
    m_recording = &recording;
    m_start = monotonicNow() + start.timeIntervalSince(now());
    m_next = 0;
    m_delivered = 0;
    scheduleNext();
}

void Accelerometer::stop() {
    m_timer.invalidate();
    m_recording = nullptr;
}

void Accelerometer::clockChanged() {
    // The waiting timer was set on the old wall clock.
    if (m_recording)
        scheduleNext();
}

void Accelerometer::scheduleNext() {
    if (m_next >= m_recording->samples.size()) {
        m_recording = nullptr;
        return;
    }
    const double due = m_start + m_recording->samples[m_next].t;
    const double delay = due - monotonicNow();
    m_timer = RunLoop::main().scheduleTimer(delay > 0.0 ? delay : 0.0, false, [this] { deliverCurrent(); });
}

void Accelerometer::deliverCurrent() {
    const AccelSample& sample = m_recording->samples[m_next];
    ++m_next;
    if (delegate && !suspended) {
        ++m_delivered;
        delegate->didAccelerate(*this,
                                {sample.x, sample.y, sample.z, now().timeIntervalSinceReferenceDate()});
    }
    // The delegate may have stopped or replaced the feed.
    if (m_recording)
        scheduleNext();
}

} // namespace platform
