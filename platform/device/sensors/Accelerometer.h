#pragma once

// The device's one accelerometer, shared by the whole process. An owner sets the update interval
// and a single delegate; samples then reach the delegate on the main run loop, each at its
// recorded time. Clearing the delegate stops delivery: samples that fall due without a delegate
// are dropped, as the hardware would drop them, and the feed keeps its place in time.
//
//   auto& accel = platform::Accelerometer::shared();
//   accel.updateInterval = 1.0 / 30.0;
//   accel.delegate = &detector;
//   accel.play(recording, platform::now()); // samples at start + t
//   platform::RunLoop::main().runFor(600.0);
//
// The feed keeps its own time from the monotonic clock: setting the wall clock (clockChanged()
// tells it so) neither drops nor bunches samples; each still arrives its recorded time after the
// start. The feed does not resample: a recording's own times decide when samples arrive, whatever the
// update interval says. One sample is scheduled at a time, so a day-long feed from a file
// (AccelFile) costs no more memory than its read buffer.

#include "platform/device/sensors/AccelRecording.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationName.h"
#include "platform/foundation/Timer.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

struct Acceleration {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0; // the wall clock at delivery, seconds since the reference date
};

class Accelerometer;

class AccelerometerDelegate {
public:
    virtual void didAccelerate(Accelerometer& accelerometer, const Acceleration& acceleration) = 0;

protected:
    ~AccelerometerDelegate() = default;
};

class Accelerometer {
public:
    static Accelerometer& shared();

    // Posted on the default centre (object: the accelerometer) the moment the feed runs out, so
    // that what counts the walk can end it there rather than at its next tick.
    static constexpr NotificationName kDidRunOut{"AccelerometerDidRunOutNotification"};

    // Plays `recording` from `start`; replaces any feed that is still playing. The recording
    // must outlive the feed (or stop() must come first).
    void play(const AccelRecording& recording, Date start);
    // Plays a source from its first sample on, read as the samples fall due.
    void play(AccelSource& source, Date start);
    void stop();
    // The wall clock was set: the next sample stays due on the feed's own time.
    void clockChanged();
    bool isPlaying() const { return m_source != nullptr; }
    // The feed played its last sample: the recording is over, and the phone has no more motion to
    // report until the next play(). A feed stopped by its owner has not run out.
    bool hasRunOut() const { return m_ranOut; }
    // The monotonic instant the feed played its last sample; meaningful while hasRunOut().
    double ranOutAt() const { return m_ranOutAt; }
    // Samples handed to a delegate since the last play().
    size_t delivered() const { return m_delivered; }

    double updateInterval = 0.0;
    AccelerometerDelegate* delegate = nullptr;
    // Sees each sample the delegate gets, just before it, without taking the delegate's place
    // (the ad SDK's motion reading): nobody's delegate is displaced or called after it is gone,
    // and with no delegate the observer sees nothing either.
    std::function<void(const Acceleration&)> observer;
    // While the phone's own lock is on no samples arrive; the feed keeps its place in time.
    bool suspended = false;
    // Called once when the feed runs out (hasRunOut() is true by then, after kDidRunOut), so that
    // what replays the rest of the phone's walk beside it (a location track) can end with it.
    std::function<void()> onRunOut;

private:
    void scheduleNext();
    void scheduleCurrent();
    void deliverCurrent();

    std::unique_ptr<AccelSource> m_recording; // a recording played from memory
    AccelSource* m_source = nullptr;
    AccelSample m_current;
    double m_start = 0.0;
    size_t m_delivered = 0;
    bool m_ranOut = false;
    double m_ranOutAt = 0.0;
    Timer m_timer;
};

} // namespace platform
