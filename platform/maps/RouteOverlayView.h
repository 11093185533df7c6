#pragma once

// A transparent view laid over a map that strokes a route: one line per stretch, each through
// its coordinates in order, placed by the map's coordinate-to-point conversion. It takes no
// touches. Before stroking, a stretch is thinned at the screen's resolution: a point closer
// than half a point to the last kept one is left out, so a 4-hour track of a fix a second
// strokes a few hundred segments while no drawn point moves by more than half a point.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/location/Location.h"
#include "platform/ui/View.h"

#include <optional>
#include <span>
#include <vector>

namespace platform {

class MapView;

class RouteOverlayView : public View {
public:
    static constexpr double kThinning = 0.5;

    // Covers the map's bounds; keeps a reference to the map, which must outlive it.
    explicit RouteOverlayView(MapView& map);
    const char* className() const override { return "RouteOverlayView"; }

    MapView& map() const { return *m_map; }
    const std::vector<std::vector<Coordinate>>& stretches() const { return m_stretches; }
    void setStretches(std::vector<std::vector<Coordinate>> stretches);
    // Unset until the first drawing, which makes it the platform's blue.
    const std::optional<Color>& lineColor() const { return m_lineColor; }
    void setLineColor(Color color) { m_lineColor = color; }

    // The points a stretch is stroked through, thinned; the first and last always stay.
    std::vector<Point> strokedPoints(std::span<const Coordinate> stretch) const;
    static std::vector<Point> thinned(std::span<const Point> points, double tolerance);

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    MapView* m_map;
    std::vector<std::vector<Coordinate>> m_stretches;
    std::optional<Color> m_lineColor;
};

} // namespace platform
