/*
 * Drives the location filter owned by a real stats manager by handing fixes straight to its
 * delegate callback. Results are read from four places: the shared config, the current lap's
 * locations, the manager's delayed distance and time, and the notifications posted. A fix is first
 * judged against the platform's previous fix. The first one accepted after a start only seeds the
 * track, and later ones make legs measured from the last accepted fix. Error and authorization
 * tests follow the same route from callback or service to config status. The location service is
 * shared by the whole process, so it is replaced around each test.
 */
#include "engine/GMPGPS.h"

#include "engine/RAZStatsManager.h"
#include "model/NotificationNames.h"
#include "platform/foundation/RunLoop.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/LocationTestSupport.h"

namespace {

using platform::Location;

class GMPGPSTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Replaced before the manager is built, so that an authorization set by an earlier test
        // cannot reach this filter's start.
        platform::LocationService::shared() = platform::LocationService();
        manager = std::make_unique<RAZStatsManager>(*config);
        ASSERT_NE(manager->gps, nullptr);
        gps = manager->gps.get();
        gps->startUpdating();
    }
    void TearDown() override {
        // The manager goes first, while the config and the service it was built on still stand.
        // From here on `gps` dangles.
        manager.reset();
        platform::LocationService::shared() = platform::LocationService();
        EngineTest::TearDown();
    }
    // `old` is the platform's previous fix, which need not be the one the filter last accepted;
    // null means there is none.
    void deliver(const Location& fix, const Location* old) {
        gps->didUpdateToLocation(gps->locationManager, fix, old);
    }
    // Seeds the filter with a fix `metres` north at `seconds` (from a predecessor 10 m and 10 s
    // before it). Fix times here lie at or after now, so that none is too old.
    Location seed(double metres, double seconds) {
        // 10 m in 10 s is 3.6 km/h, inside the accepted pace, so the seed is taken wherever it is
        // placed.
        const Location before = fixNorth(metres - 10.0, seconds - 10.0);
        const Location first = fixNorth(metres, seconds);
        deliver(first, &before);
        // EXPECT and not ASSERT, because the fatal gtest macros only compile in functions
        // returning void.
        EXPECT_NE(gps->getCurrentLocation(), nullptr);
        return first;
    }
    // Looked up on each call, since a test may put a new Day into the config.
    const Lap& lap() const { return config->day->getCurrentLap(); }

    std::unique_ptr<RAZStatsManager> manager;
    GMPGPS* gps = nullptr;
};

TEST_F(GMPGPSTest, fixOlderThanFiveSecondsChangesNothing) {
    PostRecorder posts({note::gpsUpdated});
    // From here 20 m take 9.9 s, about 7.3 km/h. Pace and accuracy are fine, so age alone rejects
    // the first delivery.
    const Location old = fixNorth(0.0, -15.0);
    deliver(fixNorth(20.0, -5.1, 9.0, 321.0), &old);
    EXPECT_EQ(posts.count(note::gpsUpdated), 0u);
    EXPECT_EQ(config->gpsAltitude, 0.0f);
    EXPECT_EQ(config->gpsHAccuracy, -1.0f);

    // Exactly five seconds still counts as fresh: the limit is inclusive.
    deliver(fixNorth(20.0, -5.0, 9.0, 321.0), &old);
    EXPECT_EQ(posts.count(note::gpsUpdated), 1u);
    EXPECT_EQ(config->gpsAltitude, 321.0f);
    EXPECT_EQ(config->gpsHAccuracy, 9.0f);
    EXPECT_EQ(config->gpsVAccuracy, 12.0f);
}

TEST_F(GMPGPSTest, plausibilityDecidesWhichFixesSeed) {
    struct Case {
        const char* name;
        double oldAccuracy, newAccuracy, metres, seconds;
        bool accepted;
    };
    // Pace is metres over seconds times 3.6, and passes between about 1.5 and 30 km/h: 5.1 m in 12
    // s is 1.53 km/h. The last row moves at 3.24 km/h, a good pace, so it is the distance of under
    // a metre that rejects it. Both fixes need a known accuracy of 100 m or better.
    const Case cases[] = {
        {"3.6 km/h", 8.0, 8.0, 10.0, 10.0, true},
        {"0.36 km/h", 8.0, 8.0, 1.0, 10.0, false},
        {"36 km/h", 8.0, 8.0, 100.0, 10.0, false},
        {"30 km/h passes", 8.0, 8.0, 100.0 / 12.0, 1.0, true},
        {"just over 1.5 km/h", 8.0, 8.0, 5.1, 12.0, true},
        {"new accuracy 150 m", 8.0, 150.0, 10.0, 10.0, false},
        {"old accuracy 150 m", 150.0, 8.0, 10.0, 10.0, false},
        {"accuracy 100 m passes", 100.0, 100.0, 10.0, 10.0, true},
        {"unknown accuracy", 8.0, -1.0, 10.0, 10.0, false},
        {"under a metre", 8.0, 8.0, 0.9, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->day = std::make_unique<Day>();
        // Starting again forgets the last accepted fix. Without it, an accepted row would become a
        // leg of an earlier row, and a rejected row would still find a current location.
        gps->startUpdating();
        PostRecorder posts({note::gpsUpdated, note::newGPSLocationAdded, note::newGPSUpdate});
        const Location old = fixNorth(0.0, 0.0, c.oldAccuracy);
        deliver(fixNorth(c.metres, c.seconds, c.newAccuracy, 77.0), &old);
        // Live figures follow every fresh fix.
        EXPECT_EQ(config->gpsAltitude, 77.0f);
        // Holds for rejected rows too: 150 and even -1 reach the config.
        EXPECT_EQ(config->gpsHAccuracy, static_cast<float>(c.newAccuracy));
        EXPECT_EQ(gps->getCurrentLocation() != nullptr, c.accepted);
        EXPECT_EQ(lap().locations.size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(posts.count(note::newGPSLocationAdded), c.accepted ? 1u : 0u);
        // A seed is not a leg and grades nothing.
        EXPECT_EQ(posts.count(note::newGPSUpdate), 0u);
        EXPECT_EQ(config->gpsSignalStrength, 0);
    }
}

TEST_F(GMPGPSTest, signalGradesFollowHorizontalAccuracy) {
    // The upper bounds belong to the better grade: 10 gives 5 bars, 10.5 gives 4.
    const std::pair<float, int32_t> grades[] = {{3.0f, 5},  {10.0f, 5}, {10.5f, 4}, {20.0f, 4}, {20.1f, 3},
                                                {40.0f, 3}, {40.5f, 2}, {70.0f, 2}, {70.5f, 1}, {100.0f, 1}};
    for (const auto& [accuracy, bars] : grades)
        EXPECT_EQ(GMPGPS::signalStrength(accuracy), bars) << accuracy;

    // The second accepted fix grades the signal.
    const Location old = seed(0.0, 0.0);
    // 35 m falls in the band above 20 and up to 40, hence 3 bars.
    deliver(fixNorth(10.0, 10.0, 35.0), &old);
    EXPECT_EQ(config->gpsSignalStrength, 3);
}

TEST_F(GMPGPSTest, firstAcceptedFixOnlySeedsAndEachStartSeedsAgain) {
    // Set beforehand so that the very first leg is credited to the delayed totals.
    config->isGPSSynced = true;
    PostRecorder posts({note::newGPSUpdate, note::newGPSLocationAdded});
    // Without a previous fix from the platform nothing counts.
    deliver(fixNorth(0.0, 0.0), nullptr);
    EXPECT_EQ(gps->getCurrentLocation(), nullptr);

    const Location a = fixNorth(0.0, 0.0);
    const Location b = fixNorth(15.0, 10.0);
    deliver(b, &a);
    EXPECT_EQ(posts.count(note::newGPSUpdate), 0u);
    EXPECT_EQ(posts.count(note::newGPSLocationAdded), 1u);
    ASSERT_EQ(lap().locations.size(), 1u);
    EXPECT_EQ(lap().locations[0], b);

    const Location c = fixNorth(30.0, 20.0);
    deliver(c, &b);
    EXPECT_EQ(posts.count(note::newGPSUpdate), 1u);
    // b to c is 15 m in 10 s, kept as kilometres and hours. The 15 m from a to b were never
    // credited.
    EXPECT_FLOAT_EQ(manager->gpsDelayedDistance, 0.015f);
    EXPECT_FLOAT_EQ(manager->gpsDelayedTime, 10.0f / 3600.0f);

    gps->stopUpdating();
    EXPECT_EQ(gps->getCurrentLocation(), nullptr);
    gps->startUpdating();
    const Location d = fixNorth(45.0, 30.0);
    deliver(d, &c);
    // Had the restart kept c as the last accepted fix, d would have made a second leg.
    EXPECT_EQ(posts.count(note::newGPSUpdate), 1u);
    EXPECT_EQ(*gps->getCurrentLocation(), d);
}

TEST_F(GMPGPSTest, droppedFixesKeepTheirDistanceForTheNextLeg) {
    config->isGPSSynced = true;
    const Location a = seed(0.0, 0.0);
    const Location bad = fixNorth(10.0, 10.0, 150.0);
    deliver(bad, &a);
    // The platform's previous fix is the bad one: this one is dropped too.
    const Location afterBad = fixNorth(20.0, 20.0);
    // Its own accuracy is good, but a leg needs a usable predecessor as well.
    deliver(afterBad, &bad);
    EXPECT_EQ(manager->gpsDelayedDistance, 0.0f);
    deliver(fixNorth(30.0, 30.0), &afterBad);
    // The leg runs from the seed, 30 m in 30 s, and not from `afterBad`, which would give only 10
    // m.
    EXPECT_FLOAT_EQ(manager->gpsDelayedDistance, 0.030f);
    EXPECT_FLOAT_EQ(manager->gpsDelayedTime, 30.0f / 3600.0f);
}

TEST_F(GMPGPSTest, legTimeIsTheSecondsInSinglePrecisionOverAnHour) {
    config->isGPSSynced = true;
    const Location a = seed(0.0, 0.0);
    // A leg under two seconds whose seconds, divided before they are narrowed, give another float.
    const auto legSeconds = [&a](const Location& fix) {
        // Taken from the stored timestamps, as a date may not hold a tenth of a second exactly.
        return fix.timestamp.timeIntervalSince(a.timestamp);
    };
    Location b = a;
    bool found = false;
    // 1.5 m in 0.3 to 2.0 s is 18 down to 2.7 km/h, so each candidate is a plausible leg.
    for (int tenths = 3; tenths <= 20 && !found; ++tenths) {
        b = fixNorth(1.5, tenths * 0.1);
        const double seconds = legSeconds(b);
        found = static_cast<float>(seconds) / 3600.0f != static_cast<float>(seconds / 3600.0);
    }
    // Without such a leg the two orders of rounding agree and the test would prove nothing.
    ASSERT_TRUE(found);
    const float expected = static_cast<float>(legSeconds(b)) / 3600.0f;
    deliver(b, &a);
    // Exact on purpose: EXPECT_FLOAT_EQ tolerates a few units in the last place and would accept
    // either order.
    EXPECT_EQ(manager->gpsDelayedTime, expected);
}

TEST_F(GMPGPSTest, tooFastIncrementReseedsAndSlowOneIsCredited) {
    struct Case {
        const char* name;
        double metres, secondsSinceSeed;
        float creditedKm; // 0: the gap is dropped and the track starts over
    };
    // Both the step from the platform's previous fix and the last one are walking pace, but the
    // whole stretch since the last accepted fix is not.
    const Case cases[] = {
        {"a ride: 3 km in 5 minutes", 3000.0, 300.0, 0.0f},
        {"just too fast: 600 m in a minute", 600.0, 60.0, 0.0f},
        {"fast but a pace: 450 m in a minute", 450.0, 60.0, 0.450f},
        {"standing through a gap: 20 m in 10 minutes", 20.0, 600.0, 0.020f},
        {"a long stop: 15 m in an hour", 15.0, 3600.0, 0.015f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->isGPSSynced = true;
        manager->gpsResetDelayed();
        gps->startUpdating();
        seed(0.0, 0.0);
        const Location old = fixNorth(c.metres - 10.0, c.secondsSinceSeed - 10.0);
        const Location now = fixNorth(c.metres, c.secondsSinceSeed);
        deliver(now, &old);
        EXPECT_NEAR(manager->gpsDelayedDistance, c.creditedKm, 1e-5f);
        EXPECT_EQ(*gps->getCurrentLocation(), now);
        // The next leg runs from the new fix either way.
        deliver(fixNorth(c.metres + 12.0, c.secondsSinceSeed + 10.0), &now);
        // 12 m in 10 s adds 0.012 km to whatever was credited, which shows that the dropped
        // stretch is not made up later.
        EXPECT_NEAR(manager->gpsDelayedDistance, c.creditedKm + 0.012f, 1e-5f);
    }
}

TEST_F(GMPGPSTest, errorsResetFiguresAndTellTheEngine) {
    struct Case {
        const char* name;
        int code;
        uint32_t status;
        int32_t bars;
        // Posts of gpsUpdated expected beyond the one that each error must bring.
        size_t statusPostsFromFilter;
    };
    const Case cases[] = {
        // The engine's status then reads: no signal; denied; signal, no longer synced.
        {"location unknown", platform::kCLErrorLocationUnknown, 4, 0, 0},
        {"denied", platform::kCLErrorDenied, 1, 0, 1},
        {"network", platform::kCLErrorNetwork, 5, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Status, altitude and accuracy start at values no row expects, so a figure left untouched
        // fails. The 3 bars must survive a network error only.
        config->gpsStatus = 6;
        config->gpsSignalStrength = 3;
        config->gpsAltitude = 250.0f;
        config->gpsHAccuracy = 12.0f;
        config->isGPSSynced = true;
        config->lastGPSDistances = {0.01f, 0.02f};
        manager->gpsDelayedDistance = 0.5f;
        PostRecorder posts({note::gpsUpdated, note::gpsStatusUpdated});
        gps->didFailWithError(gps->locationManager, c.code);
        EXPECT_EQ(config->gpsStatus, c.status);
        EXPECT_EQ(config->gpsSignalStrength, c.bars);
        EXPECT_EQ(config->gpsAltitude, 0.0f);
        EXPECT_EQ(config->gpsHAccuracy, -1.0f);
        EXPECT_EQ(config->gpsVAccuracy, -1.0f);
        // The engine leaves synced mode and drops the pending location figures.
        EXPECT_FALSE(config->isGPSSynced);
        EXPECT_EQ(manager->gpsDelayedDistance, 0.0f);
        EXPECT_TRUE(config->lastGPSDistances.empty());
        EXPECT_GE(posts.count(note::gpsUpdated), c.statusPostsFromFilter + 1);
        EXPECT_EQ(posts.order().back(), note::gpsUpdated);
        // Updates go on.
        EXPECT_TRUE(gps->locationManager.isUpdating());
    }
}

TEST_F(GMPGPSTest, lostLocationInTheBackgroundIsRemembered) {
    for (const bool background : {false, true}) {
        config->gpsWasLost = false;
        config->isBackground = background;
        config->notifyOnGPSLost = true;
        // Set again on each pass, because the error itself ends synced mode.
        config->isGPSSynced = true;
        gps->didFailWithError(gps->locationManager, platform::kCLErrorLocationUnknown);
        EXPECT_EQ(config->gpsWasLost, background);
    }
}

TEST_F(GMPGPSTest, startingWithAccessDeniedReportsStatusOne) {
    // SetUp has already started the filter, so it is stopped to make the next start meet the
    // denial.
    gps->stopUpdating();
    platform::LocationService::shared().authorization = platform::AuthorizationStatus::denied;
    PostRecorder posts({note::gpsStatusUpdated});
    gps->startUpdating();
    EXPECT_NE(config->gpsStatus, 1u); // the answer comes on the run loop
    platform::RunLoop::main().runFor(0.1);
    EXPECT_EQ(config->gpsStatus, 1u);
    EXPECT_GE(posts.count(note::gpsStatusUpdated), 1u);
}

TEST_F(GMPGPSTest, accuracyAndDistanceFilterFollowTheNavigationSetting) {
    EXPECT_EQ(gps->locationManager.distanceFilter, 10.0);
    EXPECT_EQ(gps->locationManager.desiredAccuracy, platform::kCLLocationAccuracyBest);
    config->gpsBestForNavigation = true;
    // The setting is taken up when a filter is built, so a second one is made after the change; it
    // needs no start.
    GMPGPS navigation(*config, *manager);
    EXPECT_EQ(navigation.locationManager.distanceFilter, 5.0);
    EXPECT_EQ(navigation.locationManager.desiredAccuracy, platform::kCLLocationAccuracyBestForNavigation);
}

} // namespace
