/*
 * Checks coordinates and regions before a map uses them, and words a region for the log.
 */
#include "platform/maps/MapTypes.h"

#include "platform/foundation/Format.h"

#include <cmath>

namespace platform {

// The limits themselves are valid, so both poles and both 180-degree meridians pass.
bool isValidCoordinate(const Coordinate& c) {
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && c.latitude >= -90.0 &&
           c.latitude <= 90.0 && c.longitude >= -180.0 && c.longitude <= 180.0;
}

// A span of zero is valid: it names a single point, for which MapView::scaleFor picks its closest
// zoom.
bool isValidRegion(const CoordinateRegion& r) {
    const CoordinateSpan& s = r.span;
    return isValidCoordinate(r.center) && std::isfinite(s.latitudeDelta) && std::isfinite(s.longitudeDelta) &&
           s.latitudeDelta >= 0.0 && s.latitudeDelta <= 180.0 && s.longitudeDelta >= 0.0 &&
           s.longitudeDelta <= 360.0;
}

std::string describe(const CoordinateRegion& r) {
    return format("centre %.6f,%.6f span %.6f,%.6f", r.center.latitude, r.center.longitude,
                  r.span.latitudeDelta, r.span.longitudeDelta);
}

} // namespace platform
