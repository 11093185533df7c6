// The route over a map: thinning keeps the line's shape at the screen's resolution, and the
// overlay strokes one line per stretch.

#include "platform/maps/RouteOverlayView.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/maps/MapView.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

using platform::Point;

// Projects the point on the segment and clamps the foot to its ends. With a = (0, 0), b = (10, 0)
// and p = (12, 3) the raw t is 120 / 100 = 1.2, clamped to 1, so the distance is measured to b:
// about 3.61.
double distanceToSegment(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    // This is the squared length, which is what the projection divides by; no root is needed.
    double length = dx * dx + dy * dy;
    // Two equal neighbours make a segment of no length. t is then 0 instead of a division by zero,
    // and the distance is that to a.
    double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Needs at least one point. Starting from the distance to the first one gives a line of a single
// point an answer although it has no segment.
double distanceToLine(Point p, const std::vector<Point>& line) {
    double best = std::hypot(p.x - line.front().x, p.y - line.front().y);
    for (size_t i = 1; i < line.size(); ++i)
        best = std::min(best, distanceToSegment(p, line[i - 1], line[i]));
    return best;
}

// A wandering walk: small steps with turns, as fixes a second apart look at a city scale.
std::vector<Point> walk(size_t n, double step) {
    // The fixed seed repeats the same walk on each call, so the count at the end of the thinning
    // test is taken on the very points checked in its table.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> turn(-0.4, 0.4);
    std::vector<Point> points{{100.0, 100.0}};
    double heading = 0.0;
    for (size_t i = 1; i < n; ++i) {
        heading += turn(random);
        points.push_back(
            {points.back().x + step * std::cos(heading), points.back().y + step * std::sin(heading)});
    }
    return points;
}

} // namespace

TEST(RouteOverlayView, thinningNeverMovesTheLineByMoreThanTheTolerance) {
    struct Case {
        const char* name;
        std::vector<Point> points;
    };
    // The dense walk takes ten steps to cover the tolerance of 0.5, while each step of the sparse
    // one is six times as long as it. The last case returns to its start in steps below the
    // tolerance before it leaves.
    const Case cases[] = {
        {"empty", {}},
        {"one point", {{5, 5}}},
        {"two points closer than the tolerance", {{5, 5}, {5.1, 5.1}}},
        {"dense wandering walk", walk(5000, 0.05)},
        {"sparse walk", walk(200, 3.0)},
        {"back and forth on one spot", {{0, 0}, {0.2, 0}, {0, 0}, {0.2, 0}, {10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kept = platform::RouteOverlayView::thinned(c.points, 0.5);
        if (c.points.empty()) {
            EXPECT_TRUE(kept.empty());
            continue;
        }
        EXPECT_EQ(kept.front(), c.points.front());
        EXPECT_EQ(kept.back(), c.points.back());
        EXPECT_LE(kept.size(), c.points.size());
        // Measured both ways: no original point may lie farther than the tolerance from the
        // thinned line, and no kept point may lie off the original one.
        for (const Point& p : c.points)
            ASSERT_LE(distanceToLine(p, kept), 0.5 + 1e-9);
        for (const Point& p : kept)
            ASSERT_LE(distanceToLine(p, c.points), 1e-9) << "kept points are points of the line";
    }
    // Returning the input unchanged would pass all the checks above. This one demands that fewer
    // than a fifth of the dense points remain.
    EXPECT_LT(platform::RouteOverlayView::thinned(walk(5000, 0.05), 0.5).size(), 1000u);
}

TEST(RouteOverlayView, strokesOneLinePerStretchInTheMapsPoints) {
    platform::MapView map(platform::Rect(0, 0, 320, 416));
    ASSERT_TRUE(map.setRegion(map.regionThatFits({{47.0, 8.0}, {0.01, 0.01}}), false));
    platform::RouteOverlayView route(map);
    EXPECT_EQ(route.frame(), platform::Rect(0, 0, 320, 416));
    EXPECT_FALSE(route.isUserInteractionEnabled());
    route.setStretches({{{47.0, 8.0}, {47.001, 8.0}}, {{47.002, 8.001}}});
    platform::RecordingContext context;
    // Drawn straight into the recording context, which notes the calls as text; no window or
    // screen takes part.
    route.drawRect(context, route.bounds());
    ASSERT_TRUE(route.lineColor().has_value());
    EXPECT_EQ(*route.lineColor(), platform::Color::blueColor());
    EXPECT_EQ(context.callsNamed("strokePath").size(), 2u);
    // A white glow under a half-transparent line.
    EXPECT_EQ(context.callsNamed("setShadow"), std::vector<std::string>{"setShadow 0 0 10 1 1 1 0.8"});
    // One entry for two stretches: the drawing state is set once and holds for both strokes.
    EXPECT_EQ(context.callsNamed("setAlpha"), std::vector<std::string>{"setAlpha 0.5"});
    EXPECT_EQ(context.callsNamed("setLineWidth"), std::vector<std::string>{"setLineWidth 5"});
    auto moves = context.callsNamed("moveTo");
    ASSERT_EQ(moves.size(), 2u);
    platform::Point first = map.convertCoordinate({47.0, 8.0});
    // %g rounds to six significant digits, so the expected text goes through the same format
    // rather than comparing the numbers.
    EXPECT_EQ(moves[0], platform::format("moveTo %g %g", first.x, first.y));
    // The lone fix of the second stretch begins a path with no segment: no line, no dot.
    platform::Point second = map.convertCoordinate({47.001, 8.0});
    EXPECT_EQ(context.callsNamed("lineTo"),
              std::vector<std::string>{platform::format("lineTo %g %g", second.x, second.y)});
}
