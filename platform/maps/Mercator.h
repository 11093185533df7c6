#pragma once

// Web Mercator as map views use it: the globe as a square world from (0, 0) at the north-west
// corner to (1, 1) at the south-east one, latitudes held within ±85.05113° where the square ends.

#include "platform/location/Location.h"

namespace platform::mercator {

inline constexpr double kMaxLatitude = 85.05112877980659;
// Metres around the equator on the sphere Web Mercator uses.
inline constexpr double kEquatorMetres = 40075016.685578488;

double worldX(double longitude);
double worldY(double latitude);
double longitudeAt(double x);
double latitudeAt(double y);
// Longitude difference b - a brought into [-180, 180): the short way round the globe.
double longitudeDelta(double a, double b);
// Ground metres per world unit at a latitude.
double metresPerWorldUnit(double latitude);

} // namespace platform::mercator
