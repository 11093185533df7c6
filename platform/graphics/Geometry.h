#pragma once

// Points, sizes and rectangles in points: origin at the top-left, x to the right, y downwards,
// as every view and drawing context of the toolkit measures them.

namespace platform {

struct Point {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0.0;
    double height = 0.0;

    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    Point center() const { return {origin.x + size.width / 2.0, origin.y + size.height / 2.0}; }

    // Edges included, so a touch on a view's last row still belongs to it.
    bool contains(Point p) const { return p.x >= x() && p.x <= maxX() && p.y >= y() && p.y <= maxY(); }
    bool intersects(const Rect& o) const {
        return x() < o.maxX() && o.x() < maxX() && y() < o.maxY() && o.y() < maxY();
    }
    Rect offsetBy(double dx, double dy) const { return {x() + dx, y() + dy, width(), height()}; }

    bool operator==(const Rect&) const = default;
};

// Whether `inner` lies within `outer`, give or take half a point: what rounding a frame may
// leave, far less than a glyph or a finger.
inline bool fitsWithin(const Rect& inner, const Rect& outer) {
    constexpr double kSlack = 0.5;
    return inner.x() >= outer.x() - kSlack && inner.y() >= outer.y() - kSlack &&
           inner.maxX() <= outer.maxX() + kSlack && inner.maxY() <= outer.maxY() + kSlack;
}

} // namespace platform
