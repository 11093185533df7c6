/*
 * Converts between degrees and the unit square: longitudeAt() undoes worldX(), and latitudeAt()
 * undoes worldY() within the latitude limit.
 */
#include "platform/maps/Mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::mercator {

double worldX(double longitude) {
    return (longitude + 180.0) / 360.0;
}

double worldY(double latitude) {
    // The projection runs to infinity at the poles; the clamp keeps y between 0 and 1.
    double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    return (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0;
}

double longitudeAt(double x) {
    return x * 360.0 - 180.0;
}

double latitudeAt(double y) {
    double n = std::numbers::pi * (1.0 - 2.0 * y);
    return std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
}

double longitudeDelta(double a, double b) {
    double d = std::fmod(b - a + 180.0, 360.0);
    // fmod keeps the dividend's sign: from 170 to -170 it gives -160, which becomes 200 and
    // returns 20.
    if (d < 0.0)
        d += 360.0;
    return d - 180.0;
}

double metresPerWorldUnit(double latitude) {
    double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    return kEquatorMetres * std::cos(lat);
}

} // namespace platform::mercator
