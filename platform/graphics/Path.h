#pragma once

// A path built apart from a drawing context and added to one later, for shapes that are drawn
// more than once (fill, then stroke) or built from a list of points.

#include "platform/graphics/Geometry.h"

#include <vector>

namespace platform {

class Path {
public:
    enum class Kind { MoveTo, LineTo, Arc, Close };

    struct Element {
        Kind kind;
        Point point;             // MoveTo, LineTo; the centre of an Arc
        double radius = 0.0;     // Arc
        double startAngle = 0.0; // Arc, radians
        double endAngle = 0.0;   // Arc, radians
        bool clockwise = false;  // Arc, in the y-down view coordinates
    };

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    // A move to the first point, then a line to each next one.
    void addLines(const std::vector<Point>& points);
    void addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise);
    void closeSubpath();

    bool empty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }
    void clear() { m_elements.clear(); }

private:
    std::vector<Element> m_elements;
};

} // namespace platform
