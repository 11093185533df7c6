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
// moves the fixes' time stamps, not their pace. One point is scheduled at a time; a GpxFile is read
// as the replay reaches its points, so that a long track costs no memory beyond the point due.
// The track or file must outlive the replay (or stop() must come first). A file that can no
// longer be read ends the replay, logged.

#include "platform/device/gps/GpxTrack.h"
#include "platform/foundation/Timer.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace platform {

class LocationReceiver {
public:
    static LocationReceiver& shared();

    void play(const GpxTrack& track, Date start);
    void play(GpxFile& file, Date start);
    void stop();
    // The wall clock was set: the next point stays due on the replay's own time.
    void clockChanged();
    bool isPlaying() const { return m_pending.has_value(); }
    // Fixes and errors handed to the location service since the last play().
    size_t delivered() const { return m_delivered; }

private:
    void start(std::function<std::optional<GpxPoint>()> source, Date start);
    void scheduleNext();
    void deliverCurrent();

    // Where the points come from, and the one due next (none: not playing).
    std::function<std::optional<GpxPoint>()> m_source;
    std::optional<GpxPoint> m_pending;
    Date m_first;
    double m_start = 0.0;
    size_t m_delivered = 0;
    Timer m_timer;
};

} // namespace platform
