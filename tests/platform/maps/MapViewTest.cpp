// The map view: regions it fits and refuses, conversions between coordinates and points (also
// across the antimeridian), annotation views and their reuse, the scale bar, and the text dump.

#include "platform/maps/MapView.h"

#include "platform/device/Screen.h"
#include "platform/foundation/Clock.h"
#include "platform/maps/Mercator.h"
#include "platform/maps/RouteOverlayView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using platform::Coordinate;
using platform::CoordinateRegion;
using platform::MapView;
using platform::Rect;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The smallest annotation: a place and nothing else. The map is handed the address of a pin that
// lives on the test's stack, so the pin stays with the test and not with the map.
struct Pin : platform::MapAnnotation {
    explicit Pin(Coordinate c) : where(c) {}
    Coordinate coordinate() const override { return where; }
    Coordinate where;
};

// Answers the map as a real delegate would and keeps count: asked rises with each request for a
// view, reused only when the queue had one. The region callbacks append to one string, so a single
// comparison checks both their number and their order.
struct Recorder : platform::MapViewDelegate {
    std::unique_ptr<platform::AnnotationView> viewForAnnotation(MapView& map,
                                                                platform::MapAnnotation& a) override {
        ++asked;
        // The queue is asked first and a view is made only when it gives none. The identifier has
        // to match the one passed to new views below, or a retired view is never found again.
        auto view = map.dequeueReusableAnnotationView("pin");
        if (view)
            ++reused;
        else
            view = std::make_unique<platform::AnnotationView>(&a, "pin");
        return view;
    }
    void regionWillChange(MapView&, bool) override { events += "will "; }
    void regionDidChange(MapView&, bool) override { events += "did "; }
    int asked = 0;
    int reused = 0;
    std::string events;
};

} // namespace

TEST(MapView, aFittedRegionHoldsTheWholeRequestAndKeepsItsCentre) {
    struct Case {
        const char* name;
        CoordinateRegion asked;
    };
    // In a frame of 320 by 416 the cases are bound by different sides: the city walk by its
    // height, the wide one by its width. A point has no extent to fit, and the last case spans all
    // 360 degrees of longitude.
    const Case cases[] = {
        {"a city walk", {{48.8566, 2.3522}, {0.02, 0.01}}}, {"wide and flat", {{-33.9, 18.4}, {0.001, 0.5}}},
        {"a point", {{51.5, -0.12}, {0.0, 0.0}}},           {"near the pole", {{80.0, 10.0}, {2.0, 2.0}}},
        {"the whole globe", {{0.0, 0.0}, {170.0, 360.0}}},
    };
    MapView map(Rect(0, 0, 320, 416));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinateRegion fitted = map.regionThatFits(c.asked);
        EXPECT_EQ(fitted.center, c.asked.center);
        // Asserted, because the conversions below use the region now on the map; after a refusal
        // they would measure the previous case's region.
        ASSERT_TRUE(map.setRegion(fitted, false));
        CoordinateRegion shown = map.region();
        // A billionth of a degree is about a tenth of a millimetre on the ground, so this leaves
        // room for rounding only.
        EXPECT_NEAR(shown.center.latitude, c.asked.center.latitude, 1e-9);
        // The map may show more than the fitted width but not less; the factor allows for relative
        // rounding, which matters at spans as far apart as 0 and 360 degrees.
        EXPECT_GE(shown.span.longitudeDelta, fitted.span.longitudeDelta * (1.0 - 1e-9));
        // Every corner of what was asked for lies inside the bounds.
        for (double dLat : {-0.5, 0.5})
            for (double dLon : {-0.5, 0.5}) {
                platform::Point p =
                    map.convertCoordinate({c.asked.center.latitude + dLat * c.asked.span.latitudeDelta,
                                           c.asked.center.longitude + dLon * c.asked.span.longitudeDelta});
                // A corner may land exactly on the frame's edge, since one side of a fitted region
                // can touch it. The millionth of a point keeps rounding from failing such a case.
                EXPECT_GE(p.x, -1e-6);
                EXPECT_LE(p.x, 320.0 + 1e-6);
                EXPECT_GE(p.y, -1e-6);
                EXPECT_LE(p.y, 416.0 + 1e-6);
            }
    }
}

TEST(MapView, regionsItCannotShowAreRefusedAndChangeNothing) {
    // Besides the empty track: NaN in the centre and in the span, a latitude past 90, a longitude
    // past 180, a span past 360 and an infinite one.
    const CoordinateRegion cases[] = {
        {{0.0, 0.0}, {-180.0, -360.0}}, // the bounds of an empty track
        {{kNaN, 0.0}, {0.01, 0.01}},    {{10.0, 10.0}, {kNaN, 0.01}},
        {{95.0, 0.0}, {0.01, 0.01}},    {{0.0, 181.0}, {0.01, 0.01}},
        {{0.0, 0.0}, {0.01, 361.0}},    {{0.0, 0.0}, {std::numeric_limits<double>::infinity(), 1.0}},
    };
    MapView map(Rect(0, 0, 320, 416));
    Recorder recorder;
    map.setDelegate(&recorder);
    ASSERT_TRUE(map.setRegion({{47.0, 8.0}, {0.01, 0.01}}, false));
    CoordinateRegion before = map.region();
    // The valid region above has already reported its own change. With the text emptied here,
    // whatever it holds at the end came from a refused call.
    recorder.events.clear();
    for (const CoordinateRegion& r : cases) {
        EXPECT_FALSE(map.setRegion(r, false)) << platform::describe(r);
        // An unusable region comes back from the fit as it went in. The descriptions are compared
        // because NaN is not equal to itself, so comparing the numbers would fail even for an
        // unchanged region.
        EXPECT_EQ(platform::describe(map.regionThatFits(r)), platform::describe(r));
    }
    EXPECT_FALSE(map.setCenterCoordinate({kNaN, 1.0}, false));
    EXPECT_EQ(map.region(), before);
    EXPECT_EQ(recorder.events, "");
    // The recorder was declared after the map and is destroyed before it, so the map lets go of
    // its pointer first.
    map.setDelegate(nullptr);
}

TEST(MapView, pointsAndCoordinatesConvertBothWaysAcrossTheAntimeridian) {
    MapView map(Rect(0, 0, 320, 416));
    // With a span of 0.4 around 179.95 the east edge lies at 180.15 or beyond, which is written
    // -179.85. So 179.9 is 0.05 degrees left of the centre and -179.9, meaning 180.1, is 0.15
    // right of it.
    ASSERT_TRUE(map.setRegion(map.regionThatFits({{-16.5, 179.95}, {0.1, 0.4}}), false));
    platform::Point west = map.convertCoordinate({-16.5, 179.9});
    platform::Point east = map.convertCoordinate({-16.5, -179.9});
    EXPECT_LT(west.x, 160.0);
    EXPECT_GT(east.x, 160.0) << "the short way round, not across the whole globe";
    EXPECT_LT(east.x, 320.0);
    // The way back has to wrap as well: the answer is -179.9 and not 180.1.
    Coordinate back = map.convertPoint(east);
    EXPECT_NEAR(back.latitude, -16.5, 1e-9);
    EXPECT_NEAR(back.longitude, -179.9, 1e-9);
    Coordinate centre = map.convertPoint({160.0, 208.0});
    EXPECT_NEAR(centre.longitude, 179.95, 1e-9);
}

TEST(MapView, annotationViewsComeFromTheDelegateFollowTheRegionAndAreReused) {
    MapView map(Rect(0, 0, 320, 416));
    Recorder recorder;
    map.setDelegate(&recorder);
    ASSERT_TRUE(map.setRegion(map.regionThatFits({{47.0, 8.0}, {0.01, 0.01}}), false));
    EXPECT_EQ(recorder.events, "will did ");
    Pin a({47.0, 8.0}), b({47.002, 8.002});
    // The first pin is listed twice on purpose. The map keeps it once and asks for its view once,
    // hence two annotations and two requests.
    map.addAnnotations({&a, &b, &a});
    EXPECT_EQ(map.annotations().size(), 2u);
    EXPECT_EQ(recorder.asked, 2);
    platform::AnnotationView* view = map.viewForAnnotation(a);
    ASSERT_NE(view, nullptr);
    // Left edge plus half the width is the view's middle. The pin stands on the region's centre,
    // so that is half of 320.
    EXPECT_NEAR(view->frame().x() + view->frame().width() / 2, 160.0, 1e-6);
    // The new centre is 0.002 degrees east of the first pin, so its view slides left. The pointer
    // fetched before the move is used again: the same view is moved, not replaced.
    ASSERT_TRUE(map.setCenterCoordinate({47.002, 8.002}, false));
    EXPECT_LT(view->frame().x() + view->frame().width() / 2, 160.0) << "views move with the map";

    map.removeAllAnnotations();
    EXPECT_TRUE(map.annotations().empty());
    EXPECT_EQ(map.viewForAnnotation(a), nullptr);
    map.addAnnotation(b);
    // The first two requests found an empty queue and made new views. Removing all annotations
    // retired those, so the third request is the only one served from the queue.
    EXPECT_EQ(recorder.reused, 1);
    map.setDelegate(nullptr);
}

TEST(MapView, scaleBarShowsARoundDistanceOfAtMostAHundredPoints) {
    struct Case {
        double span;
        double metres;
    };
    // At 47°N, with 320 points across.
    const Case cases[] = {{0.01, 200.0}, {0.1, 2000.0}, {1.0, 20000.0}, {0.0005, 10.0}};
    MapView map(Rect(0, 0, 320, 416));
    for (const Case& c : cases) {
        // A latitude span of zero leaves the width alone to decide the scale. At this latitude
        // 0.01 degrees of longitude is about 759 m, or 2.37 m to a point. A hundred points then
        // cover 237 m, and the round 200 m below that takes about 84 points.
        ASSERT_TRUE(map.setRegion(map.regionThatFits({{47.0, 8.0}, {0.0, c.span}}), false));
        MapView::ScaleBar bar = map.scaleBar();
        EXPECT_EQ(bar.metres, c.metres) << c.span;
        EXPECT_LE(bar.points, 100.0);
        EXPECT_GT(bar.points, 40.0);
    }
}

// In the screen's text dump each view's own state follows its frame and colour after a blank, as
// every other view's does: "bg=#f2f0e8 type=standard", not "bg=#f2f0e8type=standard".
TEST(MapView, itsViewsStatesStandApartInTheTextDump) {
    platform::VirtualClock clock{platform::Date(0)};
    // Declared ahead of the controller and the window, so the virtual clock stays in force until
    // both are gone.
    platform::ScopedClock use{clock};
    platform::ViewController controller;
    controller.setView(std::make_unique<platform::View>(Rect{0, 0, 320, 480}));
    // The parent view takes ownership; the reference stays usable for as long as the parent keeps
    // the map.
    auto& map = *controller.view().addSubview(std::make_unique<MapView>(Rect(0, 0, 320, 416)));
    map.setBackgroundColor(platform::Color{0.95, 0.94, 0.91, 1.0});
    ASSERT_TRUE(map.setRegion(map.regionThatFits({{47.0, 8.0}, {0.01, 0.01}}), false));
    Pin pin({47.0, 8.0});
    map.addAnnotation(pin);
    auto& route = *controller.view().addSubview(std::make_unique<platform::RouteOverlayView>(map));
    route.setBackgroundColor(platform::Color{0, 0, 0, 0});
    route.setStretches({{{47.0, 8.0}, {47.001, 8.001}}});
    platform::Window window;
    window.setRootViewController(&controller);
    window.makeKeyAndVisible();
    const std::string dump = platform::Screen(window).textDump();
    for (const char* state : {" type=standard", " stretches=1 fixes=2", " pin"})
        EXPECT_NE(dump.find(state), std::string::npos) << state << " in\n" << dump;
    for (const char* glued : {"type=", "stretches=", "pin"}) {
        // Each occurrence is looked at, not just the first, since a word may stand in the dump
        // more than once. The search resumes one character past the last hit.
        for (size_t at = dump.find(glued); at != std::string::npos; at = dump.find(glued, at + 1))
            EXPECT_EQ(dump[at - 1], ' ') << glued << " in\n" << dump;
    }
    // The pin is destroyed before the controller that owns the map, so it is taken off the map
    // while it still exists.
    map.removeAllAnnotations();
}
