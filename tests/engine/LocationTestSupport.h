#pragma once

// Fixes for location tests: positions a given number of metres north of a fixed start, along the
// WGS84 geodesic, so that distances between them are known exactly.

#include "platform/foundation/Clock.h"
#include "platform/location/Location.h"

#include <GeographicLib/Geodesic.hpp>

inline platform::Location fixNorth(double metres, double secondsFromNow, double hAccuracy = 8.0,
                                   double altitude = 120.0, double vAccuracy = 12.0) {
    platform::Coordinate at{};
    GeographicLib::Geodesic::WGS84().Direct(46.05, 14.5, 0.0, metres, at.latitude, at.longitude);
    return platform::Location(
        at, altitude, hAccuracy, vAccuracy,
        platform::Date(platform::now().timeIntervalSinceReferenceDate() + secondsFromNow));
}
