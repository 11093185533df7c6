/*
 * Strokes a route over a map: drawRect() sends each stretch through strokedPoints(), which has the
 * map convert the coordinates and then thins the result, and strokes what is left as one path. The
 * conversion is done anew at each drawing, so the line matches the map's region as of the last
 * redraw. setStretches() asks for a redraw itself.
 */
#include "platform/maps/RouteOverlayView.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/maps/MapView.h"

#include <cmath>

namespace platform {

RouteOverlayView::RouteOverlayView(MapView& map) : View(Rect({0, 0}, map.frame().size)), m_map(&map) {
    setBackgroundColor(Color::clearColor());
    setUserInteractionEnabled(false);
}

void RouteOverlayView::setStretches(std::vector<std::vector<Coordinate>> stretches) {
    m_stretches = std::move(stretches);
    setNeedsDisplay();
}

std::vector<Point> RouteOverlayView::thinned(std::span<const Point> points, double tolerance) {
    std::vector<Point> kept;
    if (points.empty())
        return kept;
    kept.push_back(points.front());
    // Squared distances are compared, which spares a square root per point.
    double least = tolerance * tolerance;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        // Measured from the last kept point, not the previous one, so small moves add up: with a
        // tolerance of 0.5, x values 0, 0.3, 0.6 and 1 leave 0, 0.6 and 1.
        double dx = points[i].x - kept.back().x;
        double dy = points[i].y - kept.back().y;
        if (dx * dx + dy * dy >= least)
            kept.push_back(points[i]);
    }
    // The last point stays however close it is, so the line ends at the last fix; a lone point is
    // not doubled.
    if (points.size() > 1)
        kept.push_back(points.back());
    return kept;
}

std::vector<Point> RouteOverlayView::strokedPoints(std::span<const Coordinate> stretch) const {
    std::vector<Point> points;
    points.reserve(stretch.size());
    for (const Coordinate& c : stretch)
        points.push_back(m_map->convertCoordinate(c));
    return thinned(points, kThinning);
}

void RouteOverlayView::drawRect(GraphicsContext& context, const Rect&) {
    if (!m_lineColor)
        m_lineColor = Color::blueColor();
    context.saveState();
    context.setStrokeColor(*m_lineColor);
    context.setFillColor(Color::blueColor());
    context.setLineWidth(5.0);
    context.setShouldAntialias(true);
    context.setLineCap(LineCap::Round);
    context.setLineJoin(LineJoin::Round);
    context.setAlpha(0.5);
    context.setShadow({0.0, 0.0}, 10.0, {1.0, 1.0, 1.0, 0.8});
    for (const auto& stretch : m_stretches) {
        std::vector<Point> points = strokedPoints(stretch);
        // An empty stretch has no front point to start a path from.
        if (points.empty())
            continue;
        context.beginPath();
        context.moveTo(points.front().x, points.front().y);
        for (size_t i = 1; i < points.size(); ++i)
            context.lineTo(points[i].x, points[i].y);
        // A stretch of one fix is a path without a segment: stroking it draws nothing, and its
        // pin alone marks the place.
        context.strokePath();
    }
    context.restoreState();
}

std::string RouteOverlayView::describeState() const {
    size_t fixes = 0;
    for (const auto& stretch : m_stretches)
        fixes += stretch.size();
    return format(" stretches=%zu fixes=%zu", m_stretches.size(), fixes);
}

} // namespace platform
