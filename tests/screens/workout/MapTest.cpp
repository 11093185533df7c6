// The lap map: how a lap's fixes become pins and a route, the region it fits for a track, a
// track across the antimeridian and a lap without a usable fix, the live, single-lap and day
// views, and the screen as the meter shows it.

#include "model/Lap.h"
#include "model/NotificationNames.h"
#include "platform/device/gps/GpxTrack.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/maps/Mercator.h"
#include "platform/ui/Button.h"
#include "screens/workout/RAZLocation.h"
#include "screens/workout/RAZMap.h"
#include "screens/workout/RAZMapRouteLayerView.h"
#include "tests/engine/EngineTest.h"
#include "tests/screens/workout/MeterTest.h"
#include "tests/screens/workout/ScreenCheck.h"
#include "tests/screens/workout/TrackSample.h"

#include <cmath>

namespace {

using Kind = RAZLocation::Kind;

platform::Location fix(double lat, double lon, double seconds) {
    return platform::Location({lat, lon}, 0.0, 5.0, 5.0, platform::Date(seconds));
}

// Fixes just over 100 m apart northwards, `seconds` apart.
std::vector<platform::Location> northwards(int n, double seconds = 60.0) {
    std::vector<platform::Location> out;
    for (int i = 0; i < n; ++i)
        out.push_back(fix(47.0 + i * 0.0009, 8.0, i * seconds));
    return out;
}

std::vector<uint32_t> kinds(const std::vector<platform::Location>& fixes, bool live, bool metric) {
    auto annotations = RAZLocation::createAnnotationsFromLocations(fixes);
    RAZLocation::markAnnotations(annotations, live, metric);
    std::vector<uint32_t> out;
    for (const auto& a : annotations)
        out.push_back(a->annType);
    return out;
}

// Within about a metre: the track's bounds are taken in single precision, as its figures are
// kept, which near 180° of longitude is good to 1.5e-5°.
bool contains(const platform::CoordinateRegion& r, const platform::Coordinate& c) {
    constexpr double kSlack = 2e-5;
    return std::abs(c.latitude - r.center.latitude) <= r.span.latitudeDelta / 2 + kSlack &&
           std::abs(platform::mercator::longitudeDelta(r.center.longitude, c.longitude)) <=
               r.span.longitudeDelta / 2 + kSlack;
}

} // namespace

TEST(RAZLocationTest, tracksAreMarkedAtStartsEndsGapsAndEvery500Metres) {
    struct Case {
        const char* name;
        std::vector<platform::Location> fixes;
        bool live;
        bool metric;
        std::vector<uint32_t> kinds;
    };
    std::vector<platform::Location> gapThenMore{fix(47.0, 8.0, 0), fix(47.0001, 8.0, 301),
                                                fix(47.0002, 8.0, 310)};
    const Case cases[] = {
        {"empty", {}, false, true, {}},
        {"all at (0, 0)", {fix(0, 0, 0), fix(0, 0, 1)}, false, true, {0, 0}},
        {"half-missing positions are not drawn", {fix(0, 5, 0), fix(5, 0, 1)}, false, true, {0, 0}},
        {"one fix starts", {fix(47, 8, 0)}, false, true, {1}},
        {"one fix of a live lap is the live dot", {fix(47, 8, 0)}, true, true, {4}},
        {"301 s apart: still one stretch", {fix(47.0, 8.0, 0), fix(47.0001, 8.0, 301)}, false, true, {1, 2}},
        {"300 s apart is no gap", {fix(47.0, 8.0, 0), fix(47.0001, 8.0, 300)}, false, true, {1, 2}},
        {"a gap then more", gapThenMore, false, true, {1, 1, 2}},
        {"a mark every 500 m", northwards(12), false, true, {1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 2}},
        {"half a mile imperial", northwards(12), false, false, {1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2}},
        {"live ends in the dot", northwards(6), true, true, {1, 0, 0, 0, 0, 4}},
        {"a missing fix in the middle is skipped",
         {fix(47, 8, 0), fix(0, 0, 1), fix(47.0001, 8, 2)},
         false,
         true,
         {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kinds(c.fixes, c.live, c.metric), c.kinds);
    }
}

TEST(RAZLocationTest, onlyFixesAtZeroZeroFailTheTrackCheck) {
    EXPECT_FALSE(RAZLocation::checkForGPSData({}));
    EXPECT_FALSE(RAZLocation::checkForGPSData({fix(0, 0, 0), fix(0, 0, 1)}));
    EXPECT_TRUE(RAZLocation::checkForGPSData({fix(0, 0, 0), fix(0, 5, 1)}));
    EXPECT_TRUE(RAZLocation::checkForGPSData({fix(5, 0, 0)}));
    EXPECT_TRUE(RAZLocation::checkForGPSData({fix(0, 0, 0), fix(47, 8, 1)}));
    // Such a fix counts as a track but is never marked or drawn.
    auto annotations = RAZLocation::createAnnotationsFromLocations({fix(0, 5, 0), fix(5, 0, 1)});
    RAZLocation::markAnnotations(annotations, true, true);
    for (const auto& annotation : annotations)
        EXPECT_EQ(annotation->annType, RAZLocation::Plain);
}

TEST(RAZLocationTest, routeSplitsAtEveryStartAndSkipsMissingFixes) {
    platform::MapView map(platform::Rect(0, 0, 320, 387));
    auto annotations = RAZLocation::createAnnotationsFromLocations(
        {fix(47.0, 8.0, 0), fix(47.0001, 8.0, 301), fix(0, 0, 302), fix(47.0002, 8.0, 310)});
    RAZLocation::markAnnotations(annotations, false, true);
    RAZMapRouteLayerView route(annotations, map);
    ASSERT_EQ(route.routes.size(), 2u);
    EXPECT_EQ(route.routes[0].size(), 1u);
    EXPECT_EQ(route.routes[1].size(), 3u) << "the missing fix stays in its stretch";
    ASSERT_EQ(route.stretches().size(), 2u);
    EXPECT_EQ(route.stretches()[1].size(), 2u) << "but is not drawn";
}

class MapTest : public MeterTest {
protected:
    void SetUp() override {
        MeterTest::SetUp();
        config->metricMode = 2;
        config->goalMode = 1;
    }

    // The meter's map button: today's running lap, live. Null when the button pushed nothing:
    // the caller asserts before it touches the map.
    RAZMap* openFromMeter() {
        if (!meter)
            showMeter();
        meter->popToRootViewControllerAnimated(false);
        meter->mapButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        run(0.3);
        return meter->mapController.get();
    }

    // A history-like owner: the map pushed for a day and a lap (or none), not live.
    RAZMap& openFor(std::shared_ptr<Day> day, std::shared_ptr<Lap> lap) {
        if (!meter)
            showMeter();
        meter->popToRootViewControllerAnimated(false);
        if (!history)
            history = std::make_unique<RAZMap>(*config, day, lap);
        history->setData(day, lap);
        history->setIsLiveLap(false);
        meter->pushViewController(*history, false);
        run(0.3);
        return *history;
    }

    Lap& todaysLap() { return config->day->getCurrentLap(); }
    std::shared_ptr<Lap> todaysSharedLap() { return config->day->laps.back(); }

    std::unique_ptr<RAZMap> history;
};

TEST_F(MapTest, theRegionHoldsTheTrackAntimeridianIncludedAndNeverAnInvalidOne) {
    struct Case {
        const char* name;
        TrackWalk walk;
    };
    const Case cases[] = {
        {"a city walk", {{47.3769, 8.5417}, 200, 15.0, 5.0, 45.0, 1.0}},
        {"a few metres only", {{51.5, -0.12}, 5, 0.5, 5.0, 0.0, 0.0}},
        {"across the antimeridian", {{-16.8, 179.99}, 100, 10.0, 5.0, 90.0, 0.0}},
        {"southern hemisphere run", {{-33.92, 18.42}, 300, 20.0, 5.0, 200.0, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        todaysLap().locations.clear();
        walkTrack(todaysLap(), c.walk);
        RAZMap& map = openFor(config->day, todaysSharedLap());
        ASSERT_NE(map.map, nullptr);
        platform::CoordinateRegion region = map.map->region();
        EXPECT_GE(region.span.latitudeDelta, 0.0018 - 1e-9);
        EXPECT_GE(region.span.longitudeDelta, 0.0012 - 1e-9);
        EXPECT_LT(region.span.longitudeDelta, 1.0) << "the short way round the globe";
        for (const auto& location : todaysLap().locations)
            EXPECT_TRUE(contains(region, location.coordinate)) << platform::describe(region);
    }

    // A lap of positions the map cannot draw: it counts as a track, but nothing is put on the
    // map or drawn, and the map keeps its region.
    platform::CoordinateRegion before = history->map->region();
    todaysLap().locations = {fix(0, 0, 0), fix(0, 7, 1)};
    RAZMap& empty = openFor(config->day, todaysSharedLap());
    EXPECT_EQ(empty.map->region(), before);
    EXPECT_TRUE(empty.map->annotations().empty());
    ASSERT_NE(empty.routeLayer, nullptr);
    for (const auto& stretch : empty.routeLayer->stretches())
        EXPECT_TRUE(stretch.empty());
}

// Fitted to a finished lap, the map holds the track exactly: with nothing over it, the track
// reaches from edge to edge in the direction that limits the scale; under the day view's panel,
// the centre is the track's own moved up by half the panel at the scale that fits the track,
// and the whole track lies below the panel.
TEST_F(MapTest, theFittedRegionHoldsTheTrackExactlyAndStandsBelowThePanel) {
    struct Case {
        const char* name;
        TrackWalk walk;
    };
    const Case cases[] = {
        {"a city walk", {{47.3769, 8.5417}, 200, 15.0, 5.0, 45.0, 1.0}},
        {"northwards", {{60.17, 24.94}, 100, 20.0, 5.0, 5.0, 0.0}},
        {"eastwards", {{-33.92, 18.42}, 100, 20.0, 5.0, 85.0, 0.0}},
    };
    for (bool dayView : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dayView ? ", day view" : ", one lap"));
            todaysLap().locations.clear();
            walkTrack(todaysLap(), c.walk);
            RAZMap& map = openFor(config->day, dayView ? nullptr : todaysSharedLap());
            ASSERT_NE(map.map, nullptr);
            ASSERT_EQ(map.lapsListView->superview() != nullptr, dayView);
            const platform::MapView& view = *map.map;
            const double width = view.bounds().width(), height = view.bounds().height();
            const double panel = dayView ? map.lapsListView->frame().maxY() - view.frame().y() : 0.0;
            double minX = width, maxX = 0, minY = height, maxY = 0;
            double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
            for (const auto& fix : todaysLap().locations) {
                platform::Point p = view.convertCoordinate(fix.coordinate);
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
                const auto lat = static_cast<double>(static_cast<float>(fix.coordinate.latitude));
                const auto lon = static_cast<double>(static_cast<float>(fix.coordinate.longitude));
                minLat = std::min(minLat, lat), maxLat = std::max(maxLat, lat);
                minLon = std::min(minLon, lon), maxLon = std::max(maxLon, lon);
            }
            // Within a hundredth of a point: the bounds are kept in single precision.
            EXPECT_GE(minX, -0.01);
            EXPECT_LE(maxX, width + 0.01);
            EXPECT_GE(minY, panel - 0.01) << "the track lies below the panel";
            EXPECT_LE(maxY, height + 0.01);
            if (!dayView) {
                const bool edgeToEdge =
                    (minX < 0.5 && maxX > width - 0.5) || (minY < 0.5 && maxY > height - 0.5);
                EXPECT_TRUE(edgeToEdge) << minX << ".." << maxX << " x " << minY << ".." << maxY;
                continue;
            }
            const platform::CoordinateRegion track{{(maxLat + minLat) / 2, (maxLon + minLon) / 2},
                                                   {maxLat - minLat, maxLon - minLon}};
            platform::MapView probe(view.frame());
            ASSERT_TRUE(probe.setRegion(track, false));
            platform::Point centre = probe.convertCoordinate(track.center);
            centre.y -= std::floor(map.lapsListView->frame().height() / 2);
            const platform::Coordinate moved = probe.convertPoint(centre);
            EXPECT_NEAR(view.region().center.latitude, moved.latitude, 1e-9);
            EXPECT_NEAR(view.region().center.longitude, moved.longitude, 1e-9);
        }
    }
}

TEST_F(MapTest, liveViewFollowsNewFixesAndCentresOnTheLastUsableOne) {
    config->doUseGPS = true;
    config->isGPSSynced = true;
    config->isPaused = false;
    platform::Coordinate last = walkTrack(todaysLap(), {});
    RAZMap* map = openFromMeter();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->isNibLoaded);
    EXPECT_TRUE(map->isCurrentLap);
    EXPECT_TRUE(map->isLiveLap);
    EXPECT_EQ(map->title(), "Current lap");
    ASSERT_NE(map->indicatorsView, nullptr);
    EXPECT_NE(map->indicatorsView->superview(), nullptr);
    EXPECT_NE(map->progressView->superview(), nullptr);
    EXPECT_EQ(map->annotations.back()->annType, RAZLocation::Live);
    // The last fix sits in the middle of the map below the panel.
    platform::Point p = map->map->convertCoordinate(last);
    EXPECT_NEAR(p.x, 160.0, 0.5);
    EXPECT_NEAR(p.y, 387.0 / 2 + std::floor(map->indicatorsView->frame().height() / 2), 0.5);

    // A new fix moves the map; a missing one at the end never centres it on (0, 0).
    todaysLap().locations.push_back(fix(0, 0, 1e6));
    platform::post(note::newGPSLocationAdded);
    platform::Point still = map->map->convertCoordinate(last);
    EXPECT_NEAR(still.x, 160.0, 0.5);
    EXPECT_GT(std::abs(map->map->region().center.latitude), 40.0);
}

TEST_F(MapTest, aNewOrResetLapNeverShowsThePreviousTrack) {
    walkTrack(todaysLap(), {});
    RAZMap* map = openFromMeter();
    ASSERT_NE(map, nullptr);
    ASSERT_FALSE(map->annotations.empty());
    ASSERT_NE(map->routeLayer, nullptr);

    // Reset of the running lap: the fixes go, and so does the drawn track.
    todaysLap().locations.clear();
    platform::post(note::resetCurrentLapStats);
    EXPECT_TRUE(map->annotations.empty());
    EXPECT_EQ(map->routeLayer, nullptr);
    EXPECT_TRUE(map->map->annotations().empty());

    // A new lap: the meter reopens the map for the new, empty lap.
    walkTrack(todaysLap(), {});
    platform::post(note::resetCurrentLapStats);
    ASSERT_FALSE(map->annotations.empty());
    config->day->newLap();
    platform::post(note::newLapStarted);
    EXPECT_FALSE(map->isCurrentLap);
    ASSERT_EQ(openFromMeter(), map) << "the meter reopens its one map";
    EXPECT_TRUE(map->isCurrentLap);
    EXPECT_TRUE(map->annotations.empty());
    EXPECT_EQ(map->routeLayer, nullptr);
    EXPECT_EQ(map->title(), "Current lap");
}

TEST_F(MapTest, dayViewPagesThroughTheLapsWithATrack) {
    auto record = std::make_shared<Day>();
    Day& day = *record;
    walkTrack(day.getCurrentLap(), {{47.37, 8.54}, 50});
    day.newLap();
    day.newLap();
    walkTrack(day.getCurrentLap(), {{47.38, 8.55}, 80, 10.0, 5.0, 180.0, 0.0, 3600.0});
    RAZMap& map = openFor(record, nullptr);
    ASSERT_EQ(map.laps.size(), 2u);
    EXPECT_EQ(map.currentLap, 0);
    EXPECT_EQ(map.lap, day.laps[0]);
    EXPECT_EQ(map.lapLabel->text(), "Lap 1");
    EXPECT_EQ(map.lapLabel2->text(), "of 2");
    EXPECT_FALSE(map.prevLapButton->isEnabled());
    EXPECT_TRUE(map.nextLapButton->isEnabled());
    EXPECT_NE(map.title(), "Map") << "the lap's start and stop times";
    platform::CoordinateRegion first = map.map->region();

    map.nextLapButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(map.currentLap, 1);
    EXPECT_EQ(map.lap, day.laps[2]);
    EXPECT_EQ(map.lapLabel->text(), "Lap 2");
    EXPECT_TRUE(map.prevLapButton->isEnabled());
    EXPECT_FALSE(map.nextLapButton->isEnabled());
    EXPECT_NE(map.map->region(), first);
    std::string dump = writeScreen(*window, "map_day");
    expectNoOverlappingLabels(map.view());

    // One lap of it keeps the day's list behind it, without the list's panel.
    openFor(record, day.laps[2]);
    EXPECT_EQ(map.currentLap, -1);
    EXPECT_EQ(map.lap, day.laps[2]);
    EXPECT_EQ(map.laps, (std::vector<std::shared_ptr<Lap>>{day.laps[0], day.laps[2]}));
    EXPECT_EQ(map.lapsListView->superview(), nullptr);

    // A day without any track shows none, rather than the last day's route.
    openFor(std::make_shared<Day>(), nullptr);
    EXPECT_TRUE(map.laps.empty());
    EXPECT_EQ(map.lap, nullptr);
    EXPECT_TRUE(map.annotations.empty());
    EXPECT_EQ(map.routeLayer, nullptr);
    EXPECT_FALSE(map.prevLapButton->isEnabled());
    EXPECT_FALSE(map.nextLapButton->isEnabled());
    EXPECT_EQ(map.title(), "Map");
}

// The day view's title is the lap's start and stop in the locale's short time style, as History
// writes the same lap: the platform's default locale (C) reads as US English, with AM and PM.
TEST_F(MapTest, dayViewTitleWritesTheLapsTimesInTheLocalesShortTimeStyle) {
    auto record = std::make_shared<Day>();
    walkTrack(record->getCurrentLap(), {{47.37, 8.54}, 20});
    // A lap across midnight.
    record->laps[0]->start = platform::Calendar::localDate(2012, 3, 5, 23, 40);
    record->laps[0]->stop = platform::Calendar::localDate(2012, 3, 6, 0, 15);
    struct Case {
        const char* locale;
        const char* title;
    };
    const Case cases[] = {
        {"C", "11:40 PM-12:15 AM"}, {"en", "11:40 PM-12:15 AM"}, {"en_US", "11:40 PM-12:15 AM"},
        {"en_GB", "23:40-00:15"},   {"de_DE", "23:40-00:15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        platform::Locale::setCurrent(platform::Locale(c.locale));
        EXPECT_EQ(openFor(record, nullptr).title(), c.title);
    }
    platform::Locale::resetCurrent();
}

TEST_F(MapTest, menuSwitchesTheMapTypeAndRemembersIt) {
    walkTrack(todaysLap(), {});
    RAZMap* map = openFromMeter();
    ASSERT_NE(map, nullptr);
    struct Case {
        int button;
        uint32_t mapMode;
    };
    const Case cases[] = {{1, 1}, {4, 1}, {2, 2}, {0, 0}, {3, 0}};
    for (const Case& c : cases) {
        map->actionButton->tap();
        ASSERT_NE(map->actionSheet, nullptr);
        ASSERT_TRUE(map->actionSheet->answer(c.button));
        EXPECT_EQ(config->mapMode, c.mapMode) << c.button;
    }
}

TEST_F(MapTest, liveMapShowsTheValuesAndTheGoalWithoutOverlaps) {
    config->doUseGPS = true;
    config->isGPSSynced = true;
    config->currentLapSteps = 4213;
    config->currentLapDistance = 3.127f;
    config->currentLapTime = 0.6f;
    config->currentLapCalories = 187.4f;
    config->goalMetersToPass = 5000.0f;
    walkTrack(todaysLap(), {{47.3769, 8.5417}, 400, 8.0, 5.0, 30.0, 1.2});
    config->day->addDistance(2500.0f);
    RAZMap* map = openFromMeter();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->stepsLabel->text(), "4213");
    EXPECT_EQ(map->totalTimeLabel->text(), "36:00");
    EXPECT_EQ(map->averageSpeedLabel->text(), "5.2");
    EXPECT_EQ(map->progressCenter->frame().width(), 75.0);
    EXPECT_TRUE(map->progressLeft->isHighlighted());
    EXPECT_FALSE(map->progressRight->isHighlighted());
    writeScreen(*window, "map_live");
    expectNoOverlappingLabels(map->view());
}

TEST_F(MapTest, livePanelShowsSpeedOrPaceInTheChosenUnits) {
    // Two miles in half an hour: 6.4 km/h, 4 mi/h; 9.3 min/km, 15 min/mi.
    struct Case {
        const char* name;
        uint32_t metricMode;
        bool pace;
        const char* caption;
        const char* value;
    } cases[] = {
        {"speed in km", 2, false, "Avg. speed (km/h)", "6.4"},
        {"speed in miles", 1, false, "Avg. speed (ml/h)", "4.0"},
        {"pace in km", 2, true, "Avg. pace (min/km)", "9.3"},
        {"pace in miles", 1, true, "Avg. pace (min/ml)", "15.0"},
    };
    config->currentLapDistance = 2.0f * 1.609344f;
    config->currentLapTime = 0.5f;
    config->currentLapSpeed = 0.0f; // no speed of the moment: the lap's average stands for it
    walkTrack(todaysLap(), {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        config->showPace = c.pace;
        RAZMap* map = openFromMeter();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->averageSpeedDescLabel->text(), c.caption);
        EXPECT_EQ(map->averageSpeedLabel->text(), c.value);
        EXPECT_EQ(map->speedLabel->text(), c.value);
    }
}

// The sample run's route, every point of it, split into two laps of a day: the day view fits each
// lap below its panel, and pages from one to the other.
TEST_F(MapTest, dayViewOfTheSampleRouteFitsEachLapAndPages) {
    auto track = platform::GpxTrack::read(ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.gpx");
    ASSERT_TRUE(track) << track.error().message;
    ASSERT_GT(track->points.size(), 10u);
    auto record = std::make_shared<Day>();
    Day& day = *record;
    size_t half = track->points.size() / 2;
    // Each half's totals, as the engine would have counted them.
    auto addTotals = [&day] {
        day.addSteps(640);
        day.addDistance(540.0f);
        day.addTime(300.0);
        day.addCalories(31.5f);
    };
    for (size_t i = 0; i < track->points.size(); ++i) {
        if (i == half) {
            addTotals();
            day.newLap();
        }
        Lap& lap = day.getCurrentLap();
        // The recording's times count from zero; the run is this morning's.
        platform::Location fix = track->points[i].fix;
        fix.timestamp = platform::now().addingTimeInterval(fix.timestamp.timeIntervalSinceReferenceDate());
        lap.locations.push_back(fix);
    }
    addTotals();
    // Adding totals moves a lap's times to now; the track's own times are the lap's.
    for (const auto& lap : day.laps) {
        lap->start = lap->locations.front().timestamp;
        lap->stop = lap->locations.back().timestamp;
    }
    RAZMap& map = openFor(record, nullptr);
    ASSERT_EQ(map.laps.size(), 2u);
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        double panelBottom = map.lapsListView->frame().maxY();
        for (const auto& fix : map.lap->locations) {
            platform::Point p = map.map->convertCoordinate(fix.coordinate);
            EXPECT_GE(p.y, panelBottom - 1.0) << "the track lies below the lap panel";
            EXPECT_LE(p.y, map.map->bounds().height() + 1.0);
            EXPECT_GE(p.x, -1.0);
            EXPECT_LE(p.x, 321.0);
        }
        // A pin stands above its point: its picture, head and all, stays out from under the panel.
        ASSERT_FALSE(map.map->annotations().empty());
        for (const auto* annotation : map.map->annotations()) {
            const platform::AnnotationView* pin = map.map->viewForAnnotation(*annotation);
            ASSERT_NE(pin, nullptr);
            EXPECT_GE(map.map->frame().y() + pin->frame().y(), panelBottom - 1.0)
                << (pin->image() ? pin->image()->name() : "a view") << " lies under the lap panel";
            // Nor is it cut by the screen's sides.
            EXPECT_GE(map.map->frame().x() + pin->frame().x(), -0.5)
                << (pin->image() ? pin->image()->name() : "a view") << " is cut by the west side";
            EXPECT_LE(map.map->frame().x() + pin->frame().maxX(), map.view().bounds().width() + 0.5)
                << (pin->image() ? pin->image()->name() : "a view") << " is cut by the east side";
        }
        writeScreen(*window, page == 0 ? "map_sample_lap1" : "map_sample_lap2");
        expectNoOverlappingLabels(map.view());
        map.nextLapButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    }
}

TEST_F(MapTest, memoryPressureDropsTheHiddenMapsInterfaceAndTheNextOpeningLoadsItAgain) {
    walkTrack(todaysLap(), {});
    RAZMap* map = openFromMeter();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->isNibLoaded);
    platform::post(platform::ApplicationNotifications::kDidReceiveMemoryWarning);
    EXPECT_TRUE(map->isNibLoaded) << "kept while on screen";
    meter->popToRootViewControllerAnimated(false);
    platform::post(platform::ApplicationNotifications::kDidReceiveMemoryWarning);
    EXPECT_FALSE(map->isNibLoaded);
    EXPECT_EQ(map->map, nullptr);
    EXPECT_TRUE(map->annotations.empty());
    ASSERT_EQ(openFromMeter(), map) << "the meter reopens its one map";
    ASSERT_TRUE(map->isNibLoaded);
    EXPECT_FALSE(map->annotations.empty());
    EXPECT_NE(map->routeLayer, nullptr);
    writeScreen(*window, "map_reloaded");
}

TEST_F(MapTest, theGoalStripLightsTheSameCapsAsTheMetersAtTheThresholds) {
    config->doUseNewTheme = true;
    config->goalMetersToPass = 5000.0f;
    RAZMap* map = openFromMeter();
    ASSERT_NE(map, nullptr);
    struct Case {
        float meters;
        bool leftOn, rightOn;
    };
    // 50 / 5000 and 4950 / 5000 are the floats nearest 0.01 and 0.99: one just below, one above.
    for (const Case& c : {Case{50.0f, false, false}, Case{4950.0f, true, true}}) {
        SCOPED_TRACE(c.meters);
        config->day = std::make_unique<Day>();
        config->day->getCurrentLap().addDistance(c.meters);
        map->updateDailyGoalState();
        meter->updateDailyGoalState();
        EXPECT_EQ(meter->progressLeft->isHighlighted(), c.leftOn);
        EXPECT_EQ(meter->progressRight->isHighlighted(), c.rightOn);
        EXPECT_EQ(map->progressLeft->isHighlighted(), c.leftOn);
        EXPECT_EQ(map->progressRight->isHighlighted(), c.rightOn);
        EXPECT_EQ(map->progressCenter->frame().width(), meter->progressCenter->frame().width());
    }
}
