#pragma once

// One location fix, as the location service delivers it and a lap's track stores it: where
// (latitude and longitude in degrees, altitude in metres), how sure (horizontal and vertical
// accuracy in metres; negative means unknown) and when.

#include "platform/foundation/Date.h"

namespace platform {

struct Coordinate {
    double latitude = 0.0;
    double longitude = 0.0;
    bool operator==(const Coordinate&) const = default;
};

class Location {
public:
    Location() = default;
    Location(Coordinate coordinate, double altitude, double horizontalAccuracy, double verticalAccuracy,
             Date timestamp)
        : coordinate(coordinate), altitude(altitude), horizontalAccuracy(horizontalAccuracy),
          verticalAccuracy(verticalAccuracy), timestamp(timestamp) {}

    bool operator==(const Location&) const = default;

    Coordinate coordinate;
    double altitude = 0.0;
    double horizontalAccuracy = -1.0;
    double verticalAccuracy = -1.0;
    Date timestamp;
};

} // namespace platform
