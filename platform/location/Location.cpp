/*
 * Writes a location fix to a keyed archive, reads it back, and measures the distance between two
 * fixes. Encoding and decoding share one set of keys, so each field is read from where it was
 * written.
 */
#include "platform/location/Location.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <GeographicLib/Geodesic.hpp>

namespace platform {

namespace {
// These strings are part of the archive format: changing one makes that field of existing archives
// read as its fallback.
constexpr std::string_view kLatitude = "kCLLocationCodingKeyCoordinateLatitude";
constexpr std::string_view kLongitude = "kCLLocationCodingKeyCoordinateLongitude";
constexpr std::string_view kAltitude = "kCLLocationCodingKeyAltitude";
constexpr std::string_view kHorizontalAccuracy = "kCLLocationCodingKeyHorizontalAccuracy";
constexpr std::string_view kVerticalAccuracy = "kCLLocationCodingKeyVerticalAccuracy";
constexpr std::string_view kTimestamp = "kCLLocationCodingKeyTimestamp";

// A fix from another writer may lack a key or carry it in another numeric form; what is missing
// reads as unknown rather than failing the whole track.
double numberOr(KeyedUnarchiver& coder, std::string_view key, double fallback) {
    const Value value = coder.decodeValue(key);
    return value.isNumber() ? value.numberValue() : fallback;
}
} // namespace

// A missing accuracy becomes -1, which means unknown; the other fields have no such marker and
// become 0.
Location::Location(KeyedUnarchiver& coder)
    : coordinate{numberOr(coder, kLatitude, 0.0), numberOr(coder, kLongitude, 0.0)},
      altitude(numberOr(coder, kAltitude, 0.0)),
      horizontalAccuracy(numberOr(coder, kHorizontalAccuracy, -1.0)),
      verticalAccuracy(numberOr(coder, kVerticalAccuracy, -1.0)),
      timestamp(numberOr(coder, kTimestamp, 0.0)) {}

void Location::registerClass() {
    // Must be the name className() returns, or fixes archived here would not decode to this class.
    KeyedUnarchiver::registerClass<Location>("CLLocation");
}

void Location::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeDouble(kLatitude, coordinate.latitude);
    coder.encodeDouble(kLongitude, coordinate.longitude);
    coder.encodeDouble(kAltitude, altitude);
    coder.encodeDouble(kHorizontalAccuracy, horizontalAccuracy);
    coder.encodeDouble(kVerticalAccuracy, verticalAccuracy);
    coder.encodeDouble(kTimestamp, timestamp.timeIntervalSinceReferenceDate());
}

double Location::distanceFromLocation(const Location& other) const {
    // Inverse takes degrees and fills this output argument with metres: from 0, 0 to latitude 0,
    // longitude 1 it is about 111319.
    double meters = 0.0;
    GeographicLib::Geodesic::WGS84().Inverse(coordinate.latitude, coordinate.longitude,
                                             other.coordinate.latitude, other.coordinate.longitude, meters);
    return meters;
}

} // namespace platform
