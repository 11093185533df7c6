// How the map looks without tiles: a ground colour by map type, a grid of meridians and
// parallels at a round step in degrees (labelled in the hybrid type), a scale bar in the
// lower left corner and the user's position as a blue dot.

#include "platform/foundation/Format.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/maps/MapView.h"
#include "platform/maps/Mercator.h"

#include <array>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Drawing takes the ground for the fill, the grid colour for the lines, and the text colour for
// both the captions and the scale bar's line.
struct Look {
    Color ground;
    Color grid;
    Color text;
};

// Satellite and hybrid differ in the grid colour alone. Standard leaves the switch, so the light
// look after it also serves a value outside the enum.
Look lookFor(MapType type) {
    switch (type) {
    case MapType::Satellite:
        return {{0.20, 0.27, 0.18, 1.0}, {0.35, 0.42, 0.30, 1.0}, {1.0, 1.0, 1.0, 1.0}};
    case MapType::Hybrid:
        return {{0.20, 0.27, 0.18, 1.0}, {0.95, 0.85, 0.45, 1.0}, {1.0, 1.0, 1.0, 1.0}};
    case MapType::Standard:
        break;
    }
    return {{0.95, 0.94, 0.91, 1.0}, {0.80, 0.80, 0.78, 1.0}, {0.2, 0.2, 0.2, 1.0}};
}

// Round steps, in degrees, from about a metre to a quarter of the globe.
constexpr std::array<double, 19> kGridSteps{0.00001, 0.00002, 0.00005, 0.0001, 0.0002, 0.0005, 0.001,
                                            0.002,   0.005,   0.01,    0.02,   0.05,   0.1,    0.2,
                                            0.5,     1.0,     5.0,     15.0,   45.0};
// Least distance wanted between neighbouring grid lines.
constexpr double kGridPoints = 60.0;
// Upper limit of the bar's length: scaleBar() rounds the distance down, so the bar comes out this
// long or shorter.
constexpr double kScaleBarPoints = 100.0;
// The bar's line above the map's lower edge (or its inset), and its caption above the line.
constexpr double kScaleBarLift = 14.0;
constexpr double kScaleBarCaptionRise = 16.0;

std::string metresText(double metres) {
    if (metres >= 1000.0)
        return format("%g km", metres / 1000.0);
    return format("%g m", metres);
}

} // namespace

// m_scale is the width of the whole world in points. At 1024 a point covers 0.35°, so 15° takes 43
// points, too few, and 45° takes 128 and is chosen.
double MapView::gridStep() const {
    // About one line every kGridPoints points across.
    double degreesPerPoint = 360.0 / m_scale;
    for (double step : kGridSteps)
        if (step / degreesPerPoint >= kGridPoints)
            return step;
    // Reached when the world is narrower than 480 points: the lines then stand closer than
    // kGridPoints.
    return kGridSteps.back();
}

// Picks the longest distance of 1, 2 or 5 times a power of ten that fits. At 7 metres per point
// the limit is 700 m, the power is 100, and 500 m gives a bar of 71.4 points.
MapView::ScaleBar MapView::scaleBar() const {
    double most = metresPerPoint() * kScaleBarPoints;
    // The negated comparison also catches NaN; the logarithm below needs a positive, finite value.
    if (!(most > 0.0) || !std::isfinite(most))
        return {};
    double power = std::pow(10.0, std::floor(std::log10(most)));
    double metres = power;
    // The factors rise, so the last one that fits wins.
    for (double factor : {2.0, 5.0})
        if (power * factor <= most)
            metres = power * factor;
    return {metres, metres / metresPerPoint()};
}

// Ignores the rectangle passed in and repaints the whole map. The ground has to come first because
// it covers everything, and the user's dot last so that no line crosses it.
void MapView::drawRect(GraphicsContext& context, const Rect&) {
    Look look = lookFor(m_mapType);
    context.setFillColor(look.ground);
    context.fillRect(bounds());
    drawGrid(context);
    drawScaleBar(context);
    if (m_showsUserLocation && m_userLocation)
        drawUserLocation(context);
}

void MapView::drawGrid(GraphicsContext& context) const {
    Look look = lookFor(m_mapType);
    double step = gridStep();
    double width = bounds().width();
    double height = bounds().height();
    Coordinate topLeft = convertPoint({0, 0});
    Coordinate bottomRight = convertPoint({width, height});
    context.saveState();
    context.setStrokeColor(look.grid);
    context.setLineWidth(1.0);
    context.setFillColor(look.text);
    Font font = Font::systemFontOfSize(9.0);
    bool labels = m_mapType == MapType::Hybrid;
    // Meridians: walk from the left edge eastwards by the step, wrapping at the antimeridian.
    double visibleDegrees = std::min(width / m_scale * 360.0, 360.0);
    // First multiple of the step at or east of the left edge: -73.2 with a step of 5 starts at
    // -70.
    double first = std::ceil(topLeft.longitude / step) * step;
    // The bound goes one step past the visible width; the test on x drops lines that fall outside.
    for (double offset = 0.0; offset <= visibleDegrees + step; offset += step) {
        // Brings a sum past the antimeridian back into range: 185 becomes -175.
        double longitude = mercator::longitudeDelta(0.0, first + offset);
        double x = convertCoordinate({m_center.latitude, longitude}).x;
        if (x < 0.0 || x > width)
            continue;
        context.beginPath();
        context.moveTo(x, 0.0);
        context.lineTo(x, height);
        context.strokePath();
        if (labels)
            context.drawText(format("%g°", longitude), Rect(x + 2, 2, 60, 12), font, TextAlignment::Left);
    }
    // worldY() clamps latitudes beyond the limit, so a parallel out there would have no position
    // of its own.
    double south = std::max(bottomRight.latitude, -mercator::kMaxLatitude);
    double north = std::min(topLeft.latitude, mercator::kMaxLatitude);
    for (double latitude = std::ceil(south / step) * step; latitude <= north; latitude += step) {
        double y = convertCoordinate({latitude, m_center.longitude}).y;
        context.beginPath();
        context.moveTo(0.0, y);
        context.lineTo(width, y);
        context.strokePath();
        if (labels)
            context.drawText(format("%g°", latitude), Rect(2, y - 12, 60, 12), font, TextAlignment::Left);
    }
    context.restoreState();
}

// Height from the map's lower edge to the top of the caption, 30 points without an inset. It has
// to follow the layout in drawScaleBar().
double MapView::scaleBarReach() const {
    return m_scaleBarBottomInset + kScaleBarLift + kScaleBarCaptionRise;
}

void MapView::drawScaleBar(GraphicsContext& context) const {
    ScaleBar bar = scaleBar();
    if (bar.points <= 0.0)
        return;
    Look look = lookFor(m_mapType);
    double x = 10.0;
    double y = bounds().height() - m_scaleBarBottomInset - kScaleBarLift;
    context.saveState();
    context.setStrokeColor(look.text);
    context.setLineWidth(2.0);
    // One open path: left tick, line, right tick. Smaller y is higher up, so the ticks point
    // upwards.
    context.beginPath();
    context.moveTo(x, y - 5.0);
    context.lineTo(x, y);
    context.lineTo(x + bar.points, y);
    context.lineTo(x + bar.points, y - 5.0);
    context.strokePath();
    context.setFillColor(look.text);
    // The caption's box starts 16 points above the line and is 12 high, which leaves 4 between
    // them.
    context.drawText(metresText(bar.metres), Rect(x + 4.0, y - kScaleBarCaptionRise, 80.0, 12.0),
                     Font::systemFontOfSize(10.0), TextAlignment::Left);
    context.restoreState();
}

// Needs m_userLocation to be set; drawRect() checks that before calling.
void MapView::drawUserLocation(GraphicsContext& context) const {
    Point p = convertCoordinate(*m_userLocation);
    // Three discs from large to small, each painted over the middle of the one before: a
    // translucent halo, a white disc, and a blue one that leaves a white ring 2 points wide.
    context.saveState();
    context.setFillColor(Color{0.1, 0.45, 1.0, 0.25});
    context.beginPath();
    context.addArc(p.x, p.y, 14.0, 0.0, 2.0 * std::numbers::pi, false);
    context.fillPath();
    context.setFillColor(Color::whiteColor());
    context.beginPath();
    context.addArc(p.x, p.y, 7.0, 0.0, 2.0 * std::numbers::pi, false);
    context.fillPath();
    context.setFillColor(Color{0.1, 0.45, 1.0, 1.0});
    context.beginPath();
    context.addArc(p.x, p.y, 5.0, 0.0, 2.0 * std::numbers::pi, false);
    context.fillPath();
    context.restoreState();
}

std::string MapView::describeState() const {
    // Indexed by the numeric value of the map type, so the order of the names must follow the
    // enum.
    static constexpr std::array<const char*, 3> kTypes{"standard", "satellite", "hybrid"};
    std::string state = format(" type=%s %s annotations=%zu", kTypes[static_cast<size_t>(m_mapType)],
                               describe(region()).c_str(), m_annotations.size());
    // The same condition as in drawRect(), so the position is reported exactly when the dot is
    // drawn.
    if (m_showsUserLocation && m_userLocation)
        state += format(" user=%.6f,%.6f", m_userLocation->latitude, m_userLocation->longitude);
    return state;
}

} // namespace platform
