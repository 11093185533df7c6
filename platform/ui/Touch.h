#pragma once

// One finger lifted from the screen: where (in window coordinates) and on which view it landed.
// The simulated device makes them; responders receive them in touchesEnded.

#include "platform/graphics/Geometry.h"

namespace platform {

class View;

class Touch {
public:
    Touch(Point windowLocation, View* view) : m_windowLocation(windowLocation), m_view(view) {}

    View* view() const { return m_view; }
    Point windowLocation() const { return m_windowLocation; }
    // The location in `view`'s own coordinates (its bounds).
    Point locationInView(const View& view) const;

private:
    Point m_windowLocation;
    View* m_view;
};

} // namespace platform
