#pragma once

// One map annotation per fix of a lap's track, and the operations that build a lap's
// annotations, give the notable ones a kind and tell whether a lap has a track at all.
//
// A fix at latitude 0 or longitude 0 is no usable position: it never starts, ends or carries a
// mark and is never drawn. checkForGPSData is more lenient: only fixes at (0, 0) fail it, so a
// lap whose fixes all lie on the equator or the prime meridian opens an empty map.

#include "platform/location/Location.h"
#include "platform/maps/MapAnnotation.h"

#include <cstdint>
#include <memory>
#include <vector>

class RAZLocation : public platform::MapAnnotation {
public:
    enum Kind : uint32_t { Plain = 0, Start = 1, Stop = 2, Mark = 3, Live = 4 };

    explicit RAZLocation(const platform::Location& location)
        : location(location), coord(location.coordinate) {}

    platform::Coordinate coordinate() const override { return coord; }
    const char* annotationClassName() const override { return "RAZLocation"; }
    bool isUsable() const { return isUsable(coord); }
    static bool isUsable(const platform::Coordinate& c) { return c.latitude != 0.0 && c.longitude != 0.0; }

    static std::vector<std::unique_ptr<RAZLocation>>
    createAnnotationsFromLocations(const std::vector<platform::Location>& locations);
    static void markAnnotations(const std::vector<std::unique_ptr<RAZLocation>>& annotations, bool isLiveLap,
                                bool isMetric);
    static bool checkForGPSData(const std::vector<platform::Location>& locations);
    // The picture the lap map gives an annotation of this kind.
    static const char* imageNameForKind(uint32_t kind);

    platform::Location location;
    platform::Coordinate coord;
    uint32_t annType = Plain;
};
