/*
 * Appends each drawing step as an element to one list, in call order, so a context given the path
 * later can replay it.
 */
#include "platform/graphics/Path.h"

#include <cstddef>

namespace platform {

void Path::moveTo(double x, double y) {
    m_elements.push_back({Kind::MoveTo, {x, y}});
}

void Path::lineTo(double x, double y) {
    m_elements.push_back({Kind::LineTo, {x, y}});
}

void Path::addLines(const std::vector<Point>& points) {
    for (size_t i = 0; i < points.size(); ++i) {
        // A single point leaves just a move, and an empty list adds nothing.
        if (i == 0)
            moveTo(points[i].x, points[i].y);
        else
            lineTo(points[i].x, points[i].y);
    }
}

void Path::addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise) {
    m_elements.push_back({Kind::Arc, {cx, cy}, radius, startAngle, endAngle, clockwise});
}

void Path::closeSubpath() {
    m_elements.push_back({Kind::Close, {}});
}

} // namespace platform
