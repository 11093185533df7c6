#pragma once

// Tracks for the lap map: fixes walked from a starting point in a gently turning line, a given
// number of metres and seconds apart.

#include "model/Lap.h"
#include "platform/foundation/Clock.h"
#include "platform/location/Location.h"

#include <cmath>
#include <numbers>

struct TrackWalk {
    platform::Coordinate from{47.3769, 8.5417};
    int fixes = 100;
    double metres = 10.0;
    double seconds = 5.0;
    double headingDegrees = 45.0;
    double turnDegrees = 0.5;
    double startSeconds = 0.0;
};

inline platform::Coordinate walkTrack(Lap& lap, const TrackWalk& w) {
    platform::Coordinate at = w.from;
    double heading = w.headingDegrees * std::numbers::pi / 180.0;
    platform::Date start = platform::now().addingTimeInterval(w.startSeconds);
    for (int i = 0; i < w.fixes; ++i) {
        lap.locations.emplace_back(at, 400.0, 10.0, 10.0, start.addingTimeInterval(i * w.seconds));
        at.latitude += w.metres * std::cos(heading) / 111320.0;
        at.longitude +=
            w.metres * std::sin(heading) / (111320.0 * std::cos(at.latitude * std::numbers::pi / 180.0));
        if (at.longitude > 180.0)
            at.longitude -= 360.0;
        heading += w.turnDegrees * std::numbers::pi / 180.0;
    }
    return lap.locations.back().coordinate;
}
