#pragma once

// The values a map view speaks in: a coordinate region (centre and spans in degrees) and the
// three map types.

#include "platform/location/Location.h"

#include <string>

namespace platform {

struct CoordinateSpan {
    double latitudeDelta = 0.0;
    double longitudeDelta = 0.0;
    bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
    Coordinate center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
};

enum class MapType { Standard = 0, Satellite = 1, Hybrid = 2 };

// A region a map can show: finite numbers, the centre on the globe, spans from 0 up to the
// whole globe. Anything else (negative spans from an empty bounding box, NaN) is refused.
bool isValidRegion(const CoordinateRegion& region);
bool isValidCoordinate(const Coordinate& coordinate);

std::string describe(const CoordinateRegion& region);

} // namespace platform
