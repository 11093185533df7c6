#pragma once

// One location fix, as the location service delivers it and a lap's track stores it: where
// (latitude and longitude in degrees, altitude in metres), how sure (horizontal and vertical
// accuracy in metres; negative means unknown) and when. In a keyed archive it is recorded as the
// platform's "CLLocation" with the platform's own key names; register() makes it decodable.

#include "platform/foundation/Coding.h"
#include "platform/foundation/Date.h"

#include <string>

namespace platform {

struct Coordinate {
    double latitude = 0.0;
    double longitude = 0.0;
    bool operator==(const Coordinate&) const = default;
};

class KeyedUnarchiver;

class Location : public Coding {
public:
    Location() = default;
    explicit Location(KeyedUnarchiver& coder);
    Location(Coordinate coordinate, double altitude, double horizontalAccuracy, double verticalAccuracy,
             Date timestamp)
        : coordinate(coordinate), altitude(altitude), horizontalAccuracy(horizontalAccuracy),
          verticalAccuracy(verticalAccuracy), timestamp(timestamp) {}

    bool operator==(const Location& other) const {
        return coordinate == other.coordinate && altitude == other.altitude &&
               horizontalAccuracy == other.horizontalAccuracy && verticalAccuracy == other.verticalAccuracy &&
               timestamp == other.timestamp;
    }

    // Metres along the WGS84 ellipsoid between the two coordinates (altitudes ignored).
    double distanceFromLocation(const Location& other) const;

    static void registerClass();
    std::string className() const override { return "CLLocation"; }
    void encodeWithCoder(KeyedArchiver& coder) const override;

    Coordinate coordinate;
    double altitude = 0.0;
    double horizontalAccuracy = -1.0;
    double verticalAccuracy = -1.0;
    Date timestamp;
};

} // namespace platform
