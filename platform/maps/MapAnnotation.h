#pragma once

// Something a map marks at a coordinate. The map does not own its annotations: whoever adds
// them keeps them alive until it removes them.

#include "platform/location/Location.h"

#include <string>

namespace platform {

class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual Coordinate coordinate() const = 0;
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
    // The annotation's class name, as delegates test it to choose a view.
    virtual const char* annotationClassName() const { return "MapAnnotation"; }
};

} // namespace platform
