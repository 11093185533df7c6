#pragma once

// The device's location receiver: replays a GPX track through the platform's location service,
// each point at its recorded offset from the track's first point, as if it had just been
// measured (its time stamp is the moment of delivery). Points that carry an error code report
// that error instead. The location managers that are updating receive what it plays; each
// applies its own distance filter.
//
//   auto& receiver = platform::LocationReceiver::shared();
//   receiver.play(track, platform::now());
//   platform::RunLoop::main().runFor(track.duration());
//
// The replay keeps its own time on the monotonic clock: setting the wall clock (clockChanged())
// moves the fixes' time stamps, not their pace. One point is scheduled at a time, so a long track costs no
// more memory than the track itself. The track must outlive the replay (or stop() must come first).

#include "platform/device/gps/GpxTrack.h"
#include "platform/foundation/Timer.h"

#include <cstddef>

namespace platform {

class LocationReceiver {
public:
    static LocationReceiver& shared();

    void play(const GpxTrack& track, Date start);
    void stop();
    // The wall clock was set: the next point stays due on the replay's own time.
    void clockChanged();
    bool isPlaying() const { return m_track != nullptr; }
    // Fixes and errors handed to the location service since the last play().
    size_t delivered() const { return m_delivered; }

private:
    void scheduleNext();
    void deliverCurrent();

    const GpxTrack* m_track = nullptr;
    double m_start = 0.0;
    size_t m_next = 0;
    size_t m_delivered = 0;
    Timer m_timer;
};

} // namespace platform
