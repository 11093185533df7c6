/*
 * Plays one feed of samples by holding a single pending sample and a one-shot timer on the main
 * run loop. Starting a feed pulls the first sample and arms the timer; when it fires, the sample
 * is handed out and the next is pulled, until the source is empty or the feed is stopped. A
 * non-null m_source marks a feed as playing.
 */
#include "platform/device/sensors/Accelerometer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

Accelerometer& Accelerometer::shared() {
    static Accelerometer accelerometer;
    return accelerometer;
}

namespace {

class RecordingSource final : public AccelSource {
public:
    explicit RecordingSource(const AccelRecording& recording) : m_recording(recording) {}
    void rewind() override { m_next = 0; }
    bool next(AccelSample& sample) override {
        if (m_next >= m_recording.samples.size())
            return false;
        sample = m_recording.samples[m_next++];
        return true;
    }

private:
    const AccelRecording& m_recording;
    size_t m_next = 0;
};

} // namespace

void Accelerometer::play(const AccelRecording& recording, Date start) {
    auto source = std::make_unique<RecordingSource>(recording);
    play(*source, start);
    // Stored only after play() returns, because its stop() resets m_recording.
    m_recording = std::move(source);
}

void Accelerometer::play(AccelSource& source, Date start) {
    stop();
    m_source = &source;
    m_source->rewind();
    // The feed's own time runs on the monotonic clock, so setting the wall clock moves no sample.
    m_start = monotonicNow() + start.timeIntervalSince(now());
    m_delivered = 0;
    scheduleNext();
}

void Accelerometer::stop() {
    m_ranOut = false;
    m_timer.invalidate();
    m_source = nullptr;
    m_recording.reset();
}

// Rearms for m_current instead of pulling another sample, which would skip the one still waiting.
void Accelerometer::clockChanged() {
    // The waiting timer was set on the old wall clock.
    if (m_source)
        scheduleCurrent();
}

void Accelerometer::scheduleNext() {
    if (!m_source->next(m_current)) {
        // stop() clears m_ranOut, so the flag is set after it, and before observers and onRunOut
        // can ask.
        stop();
        m_ranOut = true;
        m_ranOutAt = monotonicNow();
        NotificationCenter::defaultCenter().post(kDidRunOut, this);
        if (onRunOut)
            onRunOut();
        return;
    }
    scheduleCurrent();
}

void Accelerometer::scheduleCurrent() {
    // Counted from the start, not from the previous sample, so timer lateness doesn't add up. With
    // m_start 100 and t 2.5, a clock at 102.6 gives -0.1, which becomes a delay of 0.
    const double due = m_start + m_current.t;
    const double delay = due - monotonicNow();
    m_timer = RunLoop::main().scheduleTimer(delay > 0.0 ? delay : 0.0, false, [this] { deliverCurrent(); });
}

void Accelerometer::deliverCurrent() {
    const AccelSample sample = m_current;
    if (delegate && !suspended) {
        ++m_delivered;
        const Acceleration acceleration{sample.x, sample.y, sample.z, now().timeIntervalSinceReferenceDate()};
        if (observer)
            observer(acceleration);
        // Tested again because the observer may have cleared the delegate.
        if (delegate)
            delegate->didAccelerate(*this, acceleration);
    }
    // The delegate may have stopped or replaced the feed.
    if (m_source)
        scheduleNext();
}

} // namespace platform
