#include "engine/HeartSensor.h"
#include "engine/RAZStatsManager.h"
#include "model/NotificationNames.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/LocationTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr float kTenSeconds = 10.0f / 3600.0f;

class RAZStatsManagerLocationTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        platform::LocationService::shared() = platform::LocationService();
        platform::AudioSession::shared().reset();
        HeartSensor::resetSharedInstance();
        manager = std::make_unique<RAZStatsManager>(*config);
        manager->isActive = true;
    }
    void TearDown() override {
        manager.reset();
        platform::LocationService::shared() = platform::LocationService();
        platform::AudioSession::shared().reset();
        HeartSensor::resetSharedInstance();
        EngineTest::TearDown();
    }
    void post(platform::NotificationName name) { platform::NotificationCenter::defaultCenter().post(name); }
    void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }
    void addSteps(int count) {
        for (int i = 0; i < count; ++i)
            manager->accelAddStep(1);
    }
    const Lap& lap() const { return config->day->getCurrentLap(); }
    // Counting, with location synced by a first leg.
    void startSynced() {
        post(note::startCounting);
        manager->gpsAddDistance(0.01f, kTenSeconds);
        ASSERT_TRUE(config->isGPSSynced);
    }
    // Counting on an empty day, with or without location synced.
    void startOnANewDay(bool synced) {
        config->day = std::make_unique<Day>();
        if (synced)
            startSynced();
        else
            post(note::startCounting);
    }

    std::unique_ptr<RAZStatsManager> manager;
};

TEST_F(RAZStatsManagerLocationTest, firstLegAfterStartOnlySyncs) {
    config->doUseGPS = true;
    post(note::startCounting);
    EXPECT_FALSE(config->isGPSSynced);
    EXPECT_EQ(config->gpsStatus, 4u); // no signal yet
    PostRecorder posts({note::newGPSUpdate, note::newGPSMoveUpdate, note::newGPSLocationAdded});
    manager->gpsAddDistance(0.012f, kTenSeconds);
    EXPECT_TRUE(config->isGPSSynced);
    EXPECT_EQ(manager->gpsDelayedDistance, 0.0f);
    EXPECT_TRUE(config->lastGPSDistances.empty());
    EXPECT_EQ(posts.order(),
              (std::vector<platform::NotificationName>{note::newGPSUpdate, note::newGPSMoveUpdate}));

    manager->gpsAddDistance(0.012f, kTenSeconds);
    EXPECT_EQ(manager->gpsDelayedDistance, 0.012f);
    EXPECT_EQ(config->lastGPSDistances, std::vector<float>{0.012f});
    EXPECT_EQ(posts.count(note::newGPSLocationAdded), 1u);

    // A restart leaves synced mode.
    post(note::stopCounting);
    post(note::startCounting);
    EXPECT_FALSE(config->isGPSSynced);
}

// The part of a minute walked before location came is a sample of its own with the calories
// its windows burnt, not scaled to a whole minute; its speed is a rate over the time it covered.
TEST_F(RAZStatsManagerLocationTest, partOfAMinuteBeforeTheFirstLegKeepsItsOwnCalories) {
    config->doUseGPS = true;
    post(note::startCounting);
    constexpr int kWindows = 3;
    for (int window = 0; window < kWindows; ++window) {
        addSteps(9);
        runFor(5.0);
    }
    const float burnt = manager->accelCaloriesSummForAverage;
    const float hours = manager->accelTimeSummForAverage;
    ASSERT_GT(burnt, 0.0f);
    ASSERT_FLOAT_EQ(hours, kWindows * 5.0f / 3600);
    manager->gpsAddDistance(0.01f, kTenSeconds);
    ASSERT_TRUE(config->isGPSSynced);
    ASSERT_EQ(lap().calories.size(), 1u);
    EXPECT_FLOAT_EQ(lap().calories[0], burnt);
    EXPECT_FLOAT_EQ(lap().calories[0], lap().getCalories());
    EXPECT_FLOAT_EQ(lap().speeds[0], kWindows * 9 * config->walkStride / 1000 / hours);
    EXPECT_EQ(lap().steps[0], uint32_t{kWindows * 9});
}

// The part of a minute before the first leg is stored whenever location comes, as a minute without
// location: altitude 0 and accuracies -1 whatever the lap before reached, speed 0 where it covered
// no time, and a heart rate only from a whole heart interval.
TEST_F(RAZStatsManagerLocationTest, thePartOfAMinuteBeforeTheFirstLegIsAMinuteWithoutLocation) {
    struct Case {
        const char* name;
        int secondsBeforeTheLeg;
    };
    const Case cases[] = {
        {"location at once", 0},
        {"location after 12 s", 12},
    };
    config->doUseHeartSensorMonitor = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOnANewDay(true);
        // A lap walked with fixes at 120 m and a pulse, then a new lap whose first leg comes late.
        for (int second = 0; second < 70; ++second) {
            addSteps(2);
            manager->beatDetected(HeartSensor::sharedInstance());
            runFor(1.0);
            manager->gps->prevLocation = fixNorth(1.5 * second, 0.0);
            manager->gpsAddDistance(0.0015f, 1.0f / 3600);
        }
        ASSERT_EQ(lap().altitudes.back(), 120u);
        post(note::startNewLap);
        for (int second = 0; second < c.secondsBeforeTheLeg; ++second) {
            addSteps(2);
            runFor(1.0);
        }
        manager->gpsAddDistance(0.0015f, 1.0f / 3600);
        ASSERT_TRUE(config->isGPSSynced);
        ASSERT_EQ(lap().steps.size(), 1u);
        EXPECT_EQ(lap().altitudes[0], 0u);
        EXPECT_EQ(lap().hAccuracies[0], 0u); // -1, stored unsigned
        EXPECT_EQ(lap().vAccuracies[0], 0u);
        EXPECT_EQ(lap().heartrates[0], 0u);
        // Two steps a second.
        const float walked = c.secondsBeforeTheLeg > 0 ? 2 * config->walkStride * 3.6f : 0.0f;
        EXPECT_NEAR(lap().speeds[0], walked, 0.01f);
        post(note::stopCounting);
    }
}

TEST_F(RAZStatsManagerLocationTest, legWhilePausedPostsOnlyTheUpdate) {
    startSynced();
    config->isPaused = true;
    PostRecorder posts({note::newGPSUpdate, note::newGPSMoveUpdate, note::newGPSLocationAdded});
    manager->gpsAddDistance(0.012f, kTenSeconds);
    EXPECT_EQ(posts.order(), std::vector<platform::NotificationName>{note::newGPSUpdate});
    EXPECT_EQ(manager->gpsDelayedDistance, 0.0f);
}

TEST_F(RAZStatsManagerLocationTest, legsBecomeDistanceCaloriesAndStepsFromStride) {
    struct Case {
        const char* name;
        float km, hours;
        float stride; // the stride setting of the leg's kind, 0 for none
        float walk, jog, run;
    };
    const Case cases[] = {
        {"walk, 5.4 km/h", 0.015f, kTenSeconds, 0.7f, 0.7f, 1.0f, 1.4f},
        {"jog, 9 km/h", 0.025f, kTenSeconds, 1.0f, 0.7f, 1.0f, 1.4f},
        {"run, 14.4 km/h", 0.040f, kTenSeconds, 1.4f, 0.7f, 1.0f, 1.4f},
        {"stride 0 adds no steps", 0.015f, kTenSeconds, 0.0f, 0.0f, 1.0f, 1.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->walkStride = c.walk;
        config->jogStride = c.jog;
        config->runStride = c.run;
        startSynced();
        manager->gpsAddDistance(c.km, c.hours);
        manager->gpsAddDistance(c.km, c.hours);
        const float v = c.km / c.hours;
        const float calories = manager->bmiCalc->calculateCalories(v) * (c.hours * 60);
        EXPECT_EQ(manager->gpsDelayedDistance, c.km + c.km);
        EXPECT_EQ(manager->gpsDelayedTime, c.hours + c.hours);
        EXPECT_EQ(manager->gpsDelayedCalories, calories + calories);
        // Whole steps, the fraction dropped at every leg.
        const uint32_t perLeg = c.stride > 0.0f ? static_cast<uint32_t>(c.km / (c.stride / 1000)) : 0;
        EXPECT_EQ(manager->gpsDelayedSteps,
                  c.stride > 0.0f
                      ? static_cast<uint32_t>(static_cast<float>(perLeg) + c.km / (c.stride / 1000))
                      : 0u);
        EXPECT_TRUE(std::isfinite(manager->gpsDelayedCalories));
    }
}

TEST_F(RAZStatsManagerLocationTest, arbitrationChoosesTheSourceOfEachWindow) {
    enum class Store { synced, location, accel };
    struct Case {
        const char* name;
        bool active, dirty, override;
        uint32_t accelSteps;
        float accelSeconds, gpsSeconds;
        Store store;
    };
    const Case cases[] = {
        {"both usable: mean", true, false, false, 12, 20.0f, 20.0f, Store::synced},
        {"location lags 5 s", true, false, false, 12, 25.0f, 20.0f, Store::accel},
        {"location lags 4 s", true, false, false, 12, 24.0f, 20.0f, Store::synced},
        {"override", true, false, true, 12, 25.0f, 20.0f, Store::location},
        {"standing still", true, false, false, 1, 20.0f, 20.0f, Store::accel},
        {"standing, override", true, false, true, 1, 20.0f, 20.0f, Store::location},
        {"inactive", false, false, false, 1, 20.0f, 20.0f, Store::location},
        {"accelerometer dirty", true, true, false, 12, 20.0f, 20.0f, Store::location},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->day = std::make_unique<Day>();
        config->isGPSSynced = true;
        config->gpsOverrideAccel = c.override;
        manager->isActive = c.active;
        manager->isAccelDirty = c.dirty;
        manager->accelDelayedSteps = c.accelSteps;
        manager->accelDelayedTime = c.accelSeconds / 3600;
        manager->accelDelayedDistance = 0.020f;
        manager->accelDelayedCalories = 2.0f;
        manager->gpsDelayedSteps = 30;
        manager->gpsDelayedTime = c.gpsSeconds / 3600;
        manager->gpsDelayedDistance = 0.030f;
        manager->gpsDelayedCalories = 3.0f;
        manager->gpsSamplingTimer = 4;
        const float r = manager->gpsDelayedTime / manager->accelDelayedTime;
        manager->processSynced();
        switch (c.store) {
        case Store::synced:
            EXPECT_EQ(lap().getSteps(),
                      (static_cast<uint32_t>(static_cast<float>(c.accelSteps) * r) + 30) / 2);
            EXPECT_EQ(lap().getDistance(), (0.020f * r + 0.030f) / 2 * 1000);
            EXPECT_EQ(lap().getCalories(), (2.0f * r + 3.0f) / 2);
            EXPECT_EQ(manager->accelStepsSummForAverage, c.accelSteps);
            EXPECT_EQ(manager->gpsStepsSummForAverage, 30u);
            break;
        case Store::location:
            EXPECT_EQ(lap().getSteps(), 30u);
            EXPECT_EQ(lap().getDistance(), 0.030f * 1000);
            EXPECT_EQ(manager->accelStepsSummForAverage, 0u);
            break;
        case Store::accel:
            EXPECT_EQ(lap().getSteps(), c.accelSteps <= 0 ? 0u : c.accelSteps);
            EXPECT_EQ(lap().getDistance(), 0.020f * 1000);
            EXPECT_EQ(manager->gpsStepsSummForAverage, 0u);
            break;
        }
        // Both windows are gone either way.
        EXPECT_EQ(manager->accelDelayedSteps, 0u);
        EXPECT_EQ(manager->gpsDelayedDistance, 0.0f);
        EXPECT_EQ(manager->gpsSamplingTimer, 0u);
        manager->accelResetAverages();
        manager->gpsResetAverages();
    }
}

// A receiver with a leg every second weighs before the tick's 5 s flush is due: the steps still
// being counted belong to the window weighed.
TEST_F(RAZStatsManagerLocationTest, standingStillIsJudgedWithTheStepsStillBeingCounted) {
    config->walkStride = 0.75f;
    config->gpsOverrideAccel = false;
    struct Case {
        const char* name;
        uint32_t counted; // steps since the last weighing, not yet in the window
        bool mean;        // else the accelerometer's window is stored and the location dropped
    };
    const Case cases[] = {
        {"no step: standing", 0, false},
        {"one step: standing", 1, false},
        {"walking", 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->day = std::make_unique<Day>();
        config->isGPSSynced = true;
        // Four ticks since the last weighing: the window weighed spans them.
        manager->accelSamplingTimer = 0;
        manager->accelResetDelayed();
        manager->gpsResetDelayed();
        runFor(4.0);
        ASSERT_EQ(manager->accelSamplingTimer, 4u);
        manager->accelWalkStepsSumm = c.counted;
        // The window weighed holds the counted steps over the 4 s they took.
        const float accelTime = 4.0f / 3600;
        const float accelKm = static_cast<float>(c.counted) * 0.75f / 1000;
        // Location: 10 steps over the same 4 s.
        manager->gpsDelayedSteps = 10;
        manager->gpsDelayedTime = 4.0f / 3600;
        manager->gpsDelayedDistance = 0.0075f;
        manager->gpsDelayedCalories = 1.0f;
        manager->gpsSamplingTimer = 4;
        const float r = manager->gpsDelayedTime / accelTime;
        manager->processSynced();
        if (c.mean) {
            EXPECT_EQ(lap().getSteps(), (static_cast<uint32_t>(static_cast<float>(c.counted) * r) + 10) / 2);
            EXPECT_FLOAT_EQ(lap().getDistance(), (accelKm * r + 0.0075f) / 2 * 1000);
        } else {
            EXPECT_EQ(lap().getSteps(), c.counted);
            EXPECT_FLOAT_EQ(lap().getDistance(), accelKm * 1000);
        }
        EXPECT_EQ(manager->accelStepsSummForAverage, c.counted);
        EXPECT_EQ(manager->accelTimeSummForAverage, accelTime);
        EXPECT_EQ(manager->accelWalkStepsSumm, 0u);
        EXPECT_EQ(manager->accelDelayedSteps, 0u);
        EXPECT_EQ(manager->accelSamplingTimer, 0u);
        manager->accelResetAverages();
        manager->gpsResetAverages();
    }
}

// Two steps a second counted, and a leg a second of 2.1 strides: 8 steps in each 4 s window by
// either source, and 4 legs of 1 s against 4 s of counting (r = 1). The mean store, the whole part
// of 8 x r and the location's 8 halved, is then the detector's count.
TEST_F(RAZStatsManagerLocationTest, legsEverySecondStoreEveryCountedStepOnce) {
    config->walkStride = 0.75f;
    config->jogStride = 0.75f;
    config->runStride = 0.75f;
    config->gpsOverrideAccel = false;
    startSynced();
    const float leg = 2.1f * 0.75f / 1000;
    const float second = 1.0f / 3600;
    uint32_t counted = 0;
    auto walkWithLegs = [&](int seconds) {
        for (int s = 0; s < seconds; ++s) {
            addSteps(2);
            counted += 2;
            runFor(1.0);
            manager->gpsAddDistance(leg, second);
        }
    };
    walkWithLegs(20);
    EXPECT_EQ(lap().getSteps(), counted);
    EXPECT_NEAR(lap().getDistance(), 20 * (2 * 0.75f + 2.1f * 0.75f) / 2, 0.01f);
    EXPECT_EQ(manager->accelWalkStepsSumm, 0u);

    // Standing at a crossing, the legs pause; the first leg after it weighs the pause alone.
    const uint32_t beforePause = lap().getSteps();
    const float metresBeforePause = lap().getDistance();
    runFor(12.0);
    manager->gpsAddDistance(0.0f, 12 * second);
    EXPECT_EQ(lap().getSteps(), beforePause);
    EXPECT_EQ(lap().getDistance(), metresBeforePause);

    walkWithLegs(20);
    post(note::stopCounting);
    EXPECT_EQ(lap().getSteps(), counted);
}

TEST_F(RAZStatsManagerLocationTest, targetAlarmCountsWhatTheLapStoresOnce) {
    config->walkStride = 0.75f;
    config->gpsOverrideAccel = false;
    for (bool synced : {false, true}) {
        SCOPED_TRACE(synced ? "location synced" : "steps only");
        if (synced)
            startSynced();
        else
            post(note::startCounting);
        config->stopWatchState = 1;
        config->stopWatchMetersPassed = 0.0f;
        const float before = lap().getDistance();
        for (int s = 0; s < 40; ++s) {
            addSteps(2);
            runFor(1.0);
            // The location manager hands on a fix only every 10 m: a leg every seven seconds.
            if (synced && s % 7 == 6)
                manager->gpsAddDistance(7 * 1.6f / 1000, 7.0f / 3600);
        }
        post(note::stopCounting);
        const float stored = lap().getDistance() - before;
        ASSERT_GT(stored, 10.0f);
        EXPECT_NEAR(config->stopWatchMetersPassed, stored, 0.05f * stored);
        config->stopWatchState = 0;
    }
}

TEST_F(RAZStatsManagerLocationTest, fewerThanFourTicksKeepTheWindowsPending) {
    config->isGPSSynced = true;
    manager->gpsDelayedDistance = 0.030f;
    manager->gpsSamplingTimer = 3;
    manager->processSynced();
    EXPECT_EQ(manager->gpsDelayedDistance, 0.030f);
    EXPECT_EQ(lap().getDistance(), 0.0f);
}

TEST_F(RAZStatsManagerLocationTest, minuteIsFromTheAccelerometerTheMeanOrLocation) {
    struct Case {
        const char* name;
        uint32_t accelSteps;
        bool override;
        float speed; // expected speed sample
        uint32_t fixes;
    };
    // Accelerometer: 0.1 km in 1/60 h (6 km/h); location: 0.15 km in 1/60 h (9 km/h). Altitude
    // and accuracy are the minute's fixes' whichever source the speed comes from: a standing
    // minute still has its place on the altitude graph.
    const Case cases[] = {
        {"9 steps: accelerometer minute", 9, false, 6.0f, 2},
        {"9 steps, no fix in the minute", 9, false, 6.0f, 0},
        {"10 steps: mean minute", 10, false, 7.5f, 2},
        {"override: location minute", 10, true, 9.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->day = std::make_unique<Day>();
        config->isGPSSynced = true;
        config->gpsOverrideAccel = c.override;
        manager->accelStepsSummForAverage = c.accelSteps;
        manager->accelTimeSummForAverage = 1.0f / 60;
        manager->accelDistanceSummForAverage = 0.1f;
        manager->gpsStepsSummForAverage = 150;
        manager->gpsTimeSummForAverage = 1.0f / 60;
        manager->gpsDistanceSummForAverage = 0.15f;
        manager->gpsMaximalHAccuracy = c.fixes > 0 ? 14.5f : 0.0f;
        manager->gpsAltitudesSummForAverage = c.fixes > 0 ? 300.0f : 0.0f;
        manager->gpsSamplingsNumberForAverage = c.fixes;
        manager->gpsAverageSamplingTimer = 59;
        manager->processSynced();
        ASSERT_EQ(lap().speeds.size(), 1u);
        EXPECT_FLOAT_EQ(lap().speeds[0], c.speed);
        const bool located = c.fixes > 0;
        EXPECT_EQ(lap().hAccuracies[0], located ? 14u : 0u);
        EXPECT_EQ(lap().altitudes[0], located ? 150u : 0u);
        EXPECT_EQ(manager->gpsAverageSamplingTimer, 0u);
        EXPECT_EQ(manager->gpsSamplingsNumberForAverage, 0u);
    }
}

// A mean minute whose one side covered no time (no leg reached it, or no window) is that of the
// side that did: averaged with nothing, an even walk would read as half its pace and steps.
TEST_F(RAZStatsManagerLocationTest, aMeanMinuteWithOneSideEmptyIsTheOtherSidesAlone) {
    struct Case {
        const char* name;
        float accelTime;
        float gpsTime;
        float speed;
        uint32_t steps;
    };
    // Accelerometer: 20 steps, 0.1 km; location: 30 steps, 0.15 km; each over a whole minute
    // where it covered any time.
    const Case cases[] = {
        {"both sides: the mean", 1.0f / 60, 1.0f / 60, 7.5f, 25},
        {"no location time: the accelerometer's", 1.0f / 60, 0.0f, 6.0f, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->day = std::make_unique<Day>();
        config->isGPSSynced = true;
        config->gpsOverrideAccel = false;
        manager->accelStepsSummForAverage = 20;
        manager->accelTimeSummForAverage = c.accelTime;
        manager->accelDistanceSummForAverage = 0.1f;
        manager->gpsStepsSummForAverage = c.gpsTime > 0 ? 30 : 0;
        manager->gpsTimeSummForAverage = c.gpsTime;
        manager->gpsDistanceSummForAverage = c.gpsTime > 0 ? 0.15f : 0.0f;
        manager->gpsSamplingsNumberForAverage = 0;
        manager->gpsAverageSamplingTimer = 59;
        manager->processSynced();
        ASSERT_EQ(lap().speeds.size(), 1u);
        EXPECT_FLOAT_EQ(lap().speeds[0], c.speed);
        ASSERT_EQ(lap().steps.size(), 1u);
        EXPECT_EQ(lap().steps[0], c.steps);
    }
}

// A minute's step sample is its source's steps: as counted without location, normalised to one
// minute while synced (whether the minute ran short or long of one), the mean of both sources'
// normalised steps for a mean minute. The lap holds the steps its windows stored, which a synced
// sample does not echo.
TEST_F(RAZStatsManagerLocationTest, aMinutesStepSampleIsItsSourcesStepsNormalisedWhileSynced) {
    enum class Store { tick, firstFix, loss, legs };
    struct Case {
        const char* name;
        Store store;
        bool override;
        uint32_t accelSteps;
        float accelSeconds;
        uint32_t gpsSteps;
        float gpsSeconds;
        uint32_t lapSteps;
        uint32_t sample;
    };
    const Case cases[] = {
        {"unsynced whole minute", Store::tick, false, 91, 60.0f, 0, 0.0f, 91, 91},
        {"unsynced short minute", Store::tick, false, 37, 25.0f, 0, 0.0f, 37, 37},
        {"the part before the first fix", Store::firstFix, false, 37, 25.0f, 0, 0.0f, 37, 37},
        // 91 × 60 / 50 = 109.2; 92 × 60 / 70 = 78.86.
        {"synced accelerometer minute of 50 s", Store::loss, false, 91, 50.0f, 0, 0.0f, 91, 109},
        {"synced accelerometer minute of 70 s", Store::loss, false, 92, 70.0f, 0, 0.0f, 92, 78},
        // 76 × 60 / 50 = 91.2.
        {"location minute", Store::legs, true, 92, 70.0f, 76, 50.0f, 76, 91},
        // (78.86 + 91.2) / 2 = 85.03, though the lap stored the mean of unscaled windows.
        {"mean minute", Store::legs, false, 92, 70.0f, 76, 50.0f, 84, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->day = std::make_unique<Day>();
        config->isPaused = false;
        config->isGPSSynced = c.store == Store::loss || c.store == Store::legs;
        config->gpsOverrideAccel = c.override;
        manager->accelStepsSummForAverage = c.accelSteps;
        manager->accelTimeSummForAverage = c.accelSeconds / 3600;
        manager->accelDistanceSummForAverage = 0.05f;
        manager->gpsStepsSummForAverage = c.gpsSteps;
        manager->gpsTimeSummForAverage = c.gpsSeconds / 3600;
        manager->gpsDistanceSummForAverage = 0.06f;
        config->day->addSteps(c.lapSteps);
        switch (c.store) {
        case Store::tick:
            manager->accelAddAveragesToStore();
            break;
        case Store::firstFix:
            manager->gpsAddDistance(0.01f, kTenSeconds);
            ASSERT_TRUE(config->isGPSSynced);
            break;
        case Store::loss:
            manager->markGPSDirty();
            break;
        case Store::legs:
            manager->gpsAverageSamplingTimer = 59;
            manager->processSynced();
            break;
        }
        ASSERT_EQ(lap().steps.size(), 1u);
        EXPECT_EQ(lap().steps[0], c.sample);
        EXPECT_EQ(lap().getSteps(), c.lapSteps);
    }
}

// A save in the middle of a synced minute writes as its last sample the one a stop then stores:
// the pending windows join the minute as the stop weighs them, so a window the weighing drops
// (the location's while the accelerometer says the user stands, the accelerometer's while location
// stands in for it) is not in the written minute either.
TEST_F(RAZStatsManagerLocationTest, aSaveWithinASyncedMinuteWritesTheSampleAStopStores) {
    struct Case {
        const char* name;
        int stepsPerSecond;
        int lastStepsPerSecond;
        bool override;
    };
    const Case cases[] = {
        {"walking: the mean of both", 2, 2, false},
        {"walked, then stood: the location's last window is dropped", 2, 0, false},
        {"location stands in for the accelerometer", 2, 2, true},
        {"standing: the accelerometer's", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->gpsOverrideAccel = c.override;
        startOnANewDay(true);
        // Half a minute with a leg every second, then the last steps up to a leg not yet weighed
        // and a second without one: windows of the last steps are pending on both sides.
        for (int second = 0; second < 36 || manager->gpsDelayedTime <= 0.0f; ++second) {
            addSteps(second < 30 ? c.stepsPerSecond : c.lastStepsPerSecond);
            runFor(1.0);
            // The last legs at another pace: a window in the sample moves its rates.
            manager->gpsAddDistance((second < 30 ? 1.5f : 9.0f) / 1000, 1.0f / 3600);
        }
        addSteps(c.lastStepsPerSecond);
        runFor(1.0);
        // A day is saved only once it has covered some distance.
        config->day->addDistance(1.0f);
        config->day->save(manager->pendingForSave());
        const auto saved = Day::loadDay(CalendarDate::of(platform::now()));
        post(note::stopCounting);
        const Lap& written = saved->getCurrentLap();
        // Synced from the start: the minute in progress follows only the empty part of a minute
        // before the first leg. A stop stores no sample of seconds that only stood (they go into
        // the next one, as the countdown's do); a save, which may be the lap's last, writes them.
        ASSERT_EQ(written.steps.size(), 2u);
        if (c.stepsPerSecond == 0) {
            EXPECT_EQ(lap().steps.size(), 1u);
            continue;
        }
        ASSERT_EQ(lap().steps.size(), 2u);
        EXPECT_EQ(written.steps.back(), lap().steps.back());
        EXPECT_EQ(written.calories.back(), lap().calories.back());
        EXPECT_EQ(written.getSteps(), lap().getSteps());
    }
}

// Without location, a minute cut short seconds after the walker stood still (counting stopped,
// paused, a new lap or a new day) is the sample a save at that moment writes: it covers the seconds
// stood after the last window with steps, at the walk's pace over all the seconds it covered and
// with the calories of standing in them. The stood seconds store no steps, distance or calories in
// the lap, and the stopwatch counts them as the tick counts a window stood.
TEST_F(RAZStatsManagerLocationTest, aMinuteCutShortAfterStandingStillCoversTheSecondsStood) {
    enum class Cut { stop, pause, newLap, newDay };
    struct Case {
        const char* name;
        Cut cut;
    };
    const Case cuts[] = {
        {"counting stopped", Cut::stop},
        {"paused", Cut::pause},
        {"a new lap", Cut::newLap},
        {"a new day", Cut::newDay},
    };
    config->walkStride = config->jogStride = config->runStride = 0.75f;
    // Standing has calories the minute should hold.
    ASSERT_GT(manager->bmiCalc->calculateCalories(0.0f), 0.0f);
    for (const Case& c : cuts) {
        for (const int stood : {1, 2, 4}) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(stood) + " s stood");
            config->isPaused = false;
            config->stopWatchState = 1;
            config->stopWatchActiveTimeSpent = 0.0f;
            startOnANewDay(false);
            // A whole minute and one window of two steps a second, then standing short of a window.
            for (int second = 0; second < 65; ++second) {
                addSteps(2);
                runFor(1.0);
            }
            runFor(static_cast<double>(stood));
            const uint32_t steps = lap().getSteps();
            const float distance = lap().getDistance();
            const float calories = lap().getCalories();
            const auto pending = manager->pendingForSave();
            ASSERT_TRUE(pending.minute.has_value());
            EXPECT_EQ(pending.steps, 0u);
            const Lap* ended = &lap();
            std::unique_ptr<Day> endedDay;
            switch (c.cut) {
            case Cut::stop:
                post(note::stopCounting);
                break;
            case Cut::pause:
                config->isPaused = true;
                post(note::stopCounting);
                break;
            case Cut::newLap:
                post(note::startNewLap);
                ended = config->day->laps.front().get();
                break;
            case Cut::newDay:
                post(note::startNewDay);
                endedDay = Day::loadDay(CalendarDate::of(platform::now()));
                ASSERT_NE(endedDay, nullptr);
                ended = &endedDay->getCurrentLap();
                break;
            }
            ASSERT_EQ(ended->steps.size(), 2u);
            const Lap::MinuteFigures minute = ended->lastMinute();
            EXPECT_EQ(minute.steps, pending.minute->steps);
            EXPECT_EQ(minute.speed, pending.minute->speed);
            EXPECT_EQ(minute.calories, pending.minute->calories);
            // Ten steps of 0.75 m over the seconds walked and stood.
            const float covered = static_cast<float>(5 + stood) / 3600;
            EXPECT_EQ(minute.steps, 10.0f);
            EXPECT_FLOAT_EQ(minute.speed, 0.0075f / covered);
            const float walkSpeed = 0.0075f / (5.0f / 3600);
            EXPECT_FLOAT_EQ(minute.calories,
                            manager->bmiCalc->calculateCalories(walkSpeed) * 5 / 60 +
                                manager->bmiCalc->calculateCalories(0.0f) * static_cast<float>(stood) / 60);
            EXPECT_EQ(ended->getSteps(), steps);
            EXPECT_EQ(ended->getDistance(), distance);
            EXPECT_EQ(ended->getCalories(), calories);
            EXPECT_FLOAT_EQ(config->stopWatchActiveTimeSpent, static_cast<float>(65 + stood));
            config->isPaused = false;
            post(note::stopCounting);
        }
    }
}

// A minute cut short seconds after location comes back (a pause, a new lap, a save on a signal in
// the background) holds what was walked in the seconds it covered, whichever source it is weighed
// from: the steps of those seconds, the walk's speed and the calories of those seconds, never a
// few seconds' steps normalised to a minute, nor the steps counted before location came weighed
// as if walked since.
TEST_F(RAZStatsManagerLocationTest, aMinuteCutShortAfterLocationReturnsHoldsWhatWasWalkedInIt) {
    enum class Cut { pause, newLap, saveInTheBackground };
    struct Case {
        const char* name;
        Cut cut;
    };
    const Case cuts[] = {
        {"a pause", Cut::pause},
        {"a new lap", Cut::newLap},
        {"a save in the background", Cut::saveInTheBackground},
    };
    config->walkStride = config->jogStride = config->runStride = 0.75f;
    ASSERT_NE(manager->gps, nullptr);
    // Two steps and one leg of 2 strides a second: 5.4 km/h by both sources.
    constexpr float kLeg = 2 * 0.75f / 1000;
    constexpr float kSpeed = kLeg * 3600;
    double north = 0.0;
    auto walk = [&](int seconds, bool legs) {
        for (int s = 0; s < seconds; ++s) {
            addSteps(2);
            runFor(1.0);
            north += kLeg * 1000;
            if (!legs)
                continue;
            manager->gps->prevLocation = fixNorth(north, 0.0);
            manager->gpsAddDistance(kLeg, 1.0f / 3600);
        }
    };
    for (const bool override : {true, false}) {
        for (const Case& c : cuts) {
            for (const int seconds : {5, 10, 30}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(seconds) +
                             " s after location returns" +
                             (override ? ", location standing in for the accelerometer" : ""));
                config->gpsOverrideAccel = override;
                config->isPaused = false;
                manager->isActive = true;
                startOnANewDay(true);
                walk(70, true);
                // Location lost; the walk goes on without it into the middle of a 5 s window, and
                // the first leg back syncs.
                manager->markGPSDirty();
                walk(23, false);
                manager->gps->prevLocation = fixNorth(north, 0.0);
                manager->gpsAddDistance(kLeg, 1.0f / 3600);
                ASSERT_TRUE(config->isGPSSynced);
                walk(seconds, true);
                Lap::MinuteFigures minute;
                switch (c.cut) {
                case Cut::pause:
                    config->isPaused = true;
                    post(note::stopCounting);
                    minute = lap().lastMinute();
                    break;
                case Cut::newLap:
                    post(note::startNewLap);
                    minute = config->day->laps.front()->lastMinute();
                    break;
                case Cut::saveInTheBackground: {
                    post(platform::ApplicationNotifications::kWillResignActive);
                    const auto pending = manager->pendingForSave();
                    ASSERT_TRUE(pending.minute.has_value());
                    minute = *pending.minute;
                    break;
                }
                }
                const float walked = static_cast<float>(2 * seconds);
                EXPECT_GE(minute.steps, walked - 3);
                EXPECT_LE(minute.steps, walked + 3);
                EXPECT_GE(minute.speed, 0.8f * kSpeed);
                EXPECT_LE(minute.speed, 1.25f * kSpeed);
                const float burnt =
                    manager->bmiCalc->calculateCalories(kSpeed) * static_cast<float>(seconds) / 60;
                EXPECT_GE(minute.calories, 0.75f * burnt);
                EXPECT_LE(minute.calories, 1.25f * burnt);
                post(platform::ApplicationNotifications::kDidBecomeActive);
                config->isPaused = false;
                post(note::stopCounting);
            }
        }
    }
}

TEST_F(RAZStatsManagerLocationTest, trackGrowsUnlessTheUserStands) {
    config->doUseGPS = true;
    startSynced();
    ASSERT_NE(manager->gps, nullptr);
    struct Case {
        const char* name;
        uint32_t accelSteps;
        uint32_t counterSteps;
        bool override;
        bool added;
    };
    const Case cases[] = {
        {"the lap's first fix", 0, 0, false, true},
        {"standing", 1, 0, false, false},
        {"walking", 2, 0, false, true},
        {"walking, steps not yet in a window", 0, 2, false, true},
        {"one step in the window, one counted since", 1, 1, false, true},
        {"one step counted since", 0, 1, false, false},
        {"standing, override", 0, 0, true, true},
    };
    double metres = 0.0;
    size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->accelDelayedSteps = c.accelSteps;
        manager->accelWalkStepsSumm = c.counterSteps;
        config->gpsOverrideAccel = c.override;
        manager->gps->prevLocation = fixNorth(metres, metres);
        metres += 12.0;
        const platform::Location fix = fixNorth(metres, metres);
        const platform::Location old = fixNorth(metres - 12.0, metres - 12.0);
        manager->gps->didUpdateToLocation(manager->gps->locationManager, fix, &old);
        expected += c.added ? 1 : 0;
        ASSERT_EQ(lap().locations.size(), expected);
        if (c.added) {
            EXPECT_EQ(lap().locations.back(), fix);
        }
    }
}

TEST_F(RAZStatsManagerLocationTest, lostLocationStoresTheAccelerometerAndLeavesSyncedMode) {
    startSynced();
    addSteps(12);
    runFor(5.0);
    EXPECT_EQ(lap().getSteps(), 0u); // held back while synced
    config->lastGPSDistances = {1, 2, 3, 4, 5};
    manager->addLastGPSDistance(6.0f);
    EXPECT_EQ(config->lastGPSDistances, (std::vector<float>{2, 3, 4, 5, 6}));
    manager->markGPSDirty();
    EXPECT_FALSE(config->isGPSSynced);
    EXPECT_EQ(lap().getSteps(), 12u);
    EXPECT_EQ(manager->gpsDelayedDistance, 0.0f);
    EXPECT_TRUE(config->lastGPSDistances.empty());
    // The part of a minute before location came (no time passed: 0 steps at speed 0) and the
    // partial minute now.
    ASSERT_EQ(lap().steps.size(), 2u);
    EXPECT_EQ(lap().steps[0], 0u);
    EXPECT_EQ(lap().speeds[0], 0.0f);
}

// When location is lost the minute in progress is the accelerometer's, whichever source the synced
// rules would have weighed it from: its speed and calories come from the accelerometer's windows
// alone, normalised to a minute, and the location's sums go with the location. So do its steps.
TEST_F(RAZStatsManagerLocationTest, minuteInProgressAtALossIsTheAccelerometers) {
    struct Case {
        const char* name;
        uint32_t accelSteps;
        bool active, dirty, override;
    };
    const Case cases[] = {
        {"a walk the synced rules would average", 40, true, false, false},
        {"standing", 4, true, false, false},
        {"location replacing the accelerometer", 40, true, false, true},
        {"in the background", 40, false, false, false},
        {"the accelerometer interrupted", 40, true, true, false},
    };
    // Accelerometer: 0.05 km in 30 s (6 km/h); location: 0.1 km in 40 s (9 km/h).
    constexpr float kAccelHours = 30.0f / 3600;
    constexpr float kLocationHours = 40.0f / 3600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->day = std::make_unique<Day>();
        config->hoursCovered = 0.0f;
        config->isGPSSynced = true;
        config->gpsOverrideAccel = c.override;
        manager->isActive = c.active;
        manager->isAccelDirty = c.dirty;
        manager->accelStepsSummForAverage = c.accelSteps;
        manager->accelTimeSummForAverage = kAccelHours;
        manager->accelDistanceSummForAverage = 0.05f;
        manager->accelCaloriesSummForAverage = 2.0f;
        manager->gpsStepsSummForAverage = 130;
        manager->gpsTimeSummForAverage = kLocationHours;
        manager->gpsDistanceSummForAverage = 0.1f;
        manager->gpsCaloriesSummForAverage = 5.0f;
        config->day->addSteps(70);
        manager->markGPSDirty();
        EXPECT_FALSE(config->isGPSSynced);
        ASSERT_EQ(lap().speeds.size(), 1u);
        EXPECT_EQ(lap().steps[0], c.accelSteps * 2);
        EXPECT_FLOAT_EQ(lap().speeds[0], 0.05f / kAccelHours);
        EXPECT_FLOAT_EQ(lap().calories[0], 2.0f * ((1.0f / 60) / kAccelHours));
        EXPECT_FLOAT_EQ(config->hoursCovered, kAccelHours);
        EXPECT_EQ(manager->gpsTimeSummForAverage, 0.0f);
        EXPECT_EQ(manager->accelTimeSummForAverage, 0.0f);
    }
}

TEST_F(RAZStatsManagerLocationTest, stepsCountedIndoorsReachTheLapWhenLegsStop) {
    startSynced();
    for (int second = 0; second < 60; ++second) {
        addSteps(2);
        runFor(1.0);
    }
    runFor(5.0);
    // Synced mode ended after a bounded time without legs, and every step is stored.
    EXPECT_FALSE(config->isGPSSynced);
    EXPECT_EQ(lap().getSteps(), 120u);
}

// A window without steps stores no calories. While synced such windows wait in the pending window
// beside the last steps (no legs come while the user stands, or after the track ends); however
// that window is stored, the lap gets the calories of the window that held the steps, as without
// location, never those of the seconds stood after it.
TEST_F(RAZStatsManagerLocationTest, secondsStoodWhileWaitingForALegAddNoCalories) {
    enum class End { none, locationLost, countingStops, save, legAfterStanding };
    struct Case {
        const char* name;
        bool synced;
        End end;
    };
    const Case cases[] = {
        {"accelerometer only", false, End::none},
        {"location lost", true, End::locationLost},
        {"counting stops", true, End::countingStops},
        {"saved while pending", true, End::save},
        {"a leg after standing", true, End::legAfterStanding},
    };
    const float walked =
        manager->bmiCalc->calculateCalories(3 * config->walkStride / 1000 * 720) * (60.0f / 720);
    // Standing has calories to leak, and the accelerometer's steps are trusted.
    ASSERT_GT(manager->bmiCalc->calculateCalories(0.0f), 0.0f);
    config->gpsOverrideAccel = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOnANewDay(c.synced);
        addSteps(3);
        runFor(5.0);
        runFor(20.0); // four windows stood, still within the time synced mode waits for a leg
        ASSERT_EQ(config->isGPSSynced, c.synced);
        manager->updateCurrentLapStats();
        EXPECT_FLOAT_EQ(config->currentLapCalories, walked);
        float pending = 0.0f;
        switch (c.end) {
        case End::none:
            break;
        case End::locationLost:
            manager->markGPSDirty();
            break;
        case End::countingStops:
            post(note::stopCounting);
            break;
        case End::save:
            pending = manager->pendingForSave().calories;
            break;
        case End::legAfterStanding:
            manager->gpsAddDistance(0.012f, kTenSeconds); // lags the 25 s window: the steps decide
            break;
        }
        EXPECT_EQ(lap().getSteps(), c.end == End::save ? 0u : 3u);
        EXPECT_FLOAT_EQ(lap().getCalories() + pending, walked);
        post(note::stopCounting);
    }
}

TEST_F(RAZStatsManagerLocationTest, pendingStepsAreStoredWhenCountingStops) {
    struct Case {
        const char* name;
        bool synced;
    };
    for (const Case c : {Case{"accelerometer", false}, Case{"synced", true}}) {
        SCOPED_TRACE(c.name);
        startOnANewDay(c.synced);
        addSteps(10);
        runFor(5.0);
        addSteps(3);
        runFor(2.0);
        post(note::stopCounting);
        EXPECT_EQ(lap().getSteps(), 13u);
        EXPECT_EQ(manager->accelDelayedSteps, 0u);
        EXPECT_EQ(manager->accelWalkStepsSumm, 0u);
        EXPECT_GT(lap().getDistance(), 0.0f);
    }
}

TEST_F(RAZStatsManagerLocationTest, pendingStepsStayInTheLapTheyWereCountedIn) {
    post(note::startCounting);
    addSteps(4);
    runFor(2.0);
    PostRecorder posts({note::newLapStarted, note::refreshTodaysLaps, note::daysArchiveChanged});
    post(note::startNewLap);
    ASSERT_EQ(config->day->laps.size(), 2u);
    EXPECT_EQ(config->day->laps[0]->getSteps(), 4u);
    EXPECT_EQ(lap().getSteps(), 0u);
    EXPECT_EQ(posts.order(), std::vector<platform::NotificationName>{note::newLapStarted});

    // The day roll-over: the sender saved the day before the last steps were stored; they are
    // stored and the old day saved again before it is replaced.
    addSteps(5);
    config->day->addDistance(1.0f);
    config->day->save();
    posts.clear();
    post(note::startNewDay);
    EXPECT_EQ(posts.order(), (std::vector<platform::NotificationName>{
                                 note::newLapStarted, note::refreshTodaysLaps, note::daysArchiveChanged}));
    EXPECT_EQ(config->day->laps.size(), 1u);
    EXPECT_EQ(config->day->getSteps(), 0u);
    auto stored = Day::loadDay(CalendarDate::of(platform::now()));
    EXPECT_EQ(stored->getSteps(), 9u);
    EXPECT_TRUE(config->currentSteps.empty());
}

TEST_F(RAZStatsManagerLocationTest, figuresSavedWhilePendingAreCountedOnceWhenTheLapEnds) {
    for (platform::NotificationName end : {note::stopCounting, note::startNewLap, note::startNewDay}) {
        SCOPED_TRACE(end);
        config->day = std::make_unique<Day>();
        post(note::startCounting);
        addSteps(4);
        runFor(2.0);
        config->day->addDistance(1.0f);
        // The autosave writes the lap with what is pending; counting goes on.
        const Day::Pending pending = manager->pendingForSave();
        EXPECT_EQ(pending.steps, 4u);
        config->day->save(pending);
        EXPECT_EQ(lap().getSteps(), 0u);
        EXPECT_EQ(config->currentLapSteps, 4u);
        EXPECT_EQ(Day::loadDay(CalendarDate::of(platform::now()))->getCurrentLap().getSteps(), 4u);
        addSteps(3);
        runFor(3.0);
        EXPECT_EQ(lap().getSteps(), 7u);
        addSteps(2);
        post(end);
        // The new day is empty; the old one is read back as saved.
        const auto saved = Day::loadDay(CalendarDate::of(platform::now()));
        const Day& day = end == note::startNewDay ? *saved : *config->day;
        EXPECT_EQ(day.laps.front()->getSteps(), 9u);
        post(note::stopCounting);
    }
}

// A minute cut short is a sample of its own, however it ends: counting stopped, paused or left
// within a minute, a new lap or a new day begun in one, steps heard in the countdown, location legs
// weighed against the accelerometer or none; and a save made in the middle of a minute writes it
// too. Without a track nothing is normalised or averaged, so each lap's step series adds up to its
// steps. A minute cut short holds the steps walked in it, never more than a whole minute of the
// walk; on a steady walk every minute that counted steps over some time reads the walk's speed.
// What a minute did not measure is marked, not carried over from the one before: a lap's part of a
// minute before its first leg is at 0 m, as no fix reached it.
TEST_F(RAZStatsManagerLocationTest, everyMinuteCutShortIsASampleOfItsOwn) {
    config->walkStride = config->jogStride = config->runStride = 0.75f;
    config->gpsOverrideAccel = false;
    config->doUseHeartSensorMonitor = true;
    ASSERT_NE(manager->gps, nullptr);
    bool track = false;
    bool withLegs = false;
    const float leg = 2.1f * 0.75f / 1000;
    double north = 0.0;
    auto walk = [&](int seconds) {
        for (int s = 0; s < seconds; ++s) {
            addSteps(2);
            manager->beatDetected(HeartSensor::sharedInstance());
            runFor(1.0);
            if (track) {
                north += 1.575;
                manager->gps->prevLocation = fixNorth(north, 0.0);
                manager->gpsAddDistance(leg, 1.0f / 3600);
            }
        }
    };
    auto start = [&] {
        config->isPaused = false;
        if (track)
            startSynced();
        else
            post(note::startCounting);
    };
    auto pause = [&] {
        config->isPaused = true;
        post(note::stopCounting);
        addSteps(6);
        runFor(20.0);
    };
    auto addsUp = [&](const Day& day, const char* which) {
        SCOPED_TRACE(which);
        if (withLegs)
            return;
        for (size_t i = 0; i < day.laps.size(); ++i) {
            const Lap& lap = *day.laps[i];
            uint64_t sum = 0;
            for (uint32_t minute : lap.steps)
                sum += minute;
            EXPECT_EQ(sum, lap.getSteps()) << "lap " << i << " of " << day.laps.size();
        }
    };
    // With legs a whole minute holds 2.1 steps a second, without them 2.
    constexpr uint32_t kWholeMinuteSteps = 126;
    bool legsThroughout = true;
    auto noDips = [&](const Day& day, const char* which) {
        SCOPED_TRACE(which);
        for (size_t i = 0; i < day.laps.size(); ++i) {
            const Lap& lap = *day.laps[i];
            const std::string series = "lap " + std::to_string(i) + ": steps " +
                                       ::testing::PrintToString(lap.steps) + ", speeds " +
                                       ::testing::PrintToString(lap.speeds);
            ASSERT_EQ(lap.speeds.size(), lap.steps.size()) << series;
            float fastest = 0.0f;
            for (float speed : lap.speeds)
                fastest = std::max(fastest, speed);
            for (size_t minute = 0; minute < lap.steps.size(); ++minute) {
                // Legs that stop leave synced mode 30 s later: the minute then ends cut short,
                // with the steps of all its seconds, 70 of them here, not scaled to one minute.
                if (legsThroughout) {
                    EXPECT_LE(lap.steps[minute], kWholeMinuteSteps) << series;
                }
                if (lap.steps[minute] > 0 && lap.speeds[minute] > 0.0f) {
                    EXPECT_GE(lap.speeds[minute], 0.75f * fastest) << series;
                }
            }
            EXPECT_GT(lap.getRecentPulse(), 0u) << "lap " << i;
            if (track && legsThroughout) {
                ASSERT_FALSE(lap.altitudes.empty());
                EXPECT_EQ(lap.altitudes.front(), 0u) << "lap " << i;
                for (uint32_t altitude : lap.altitudes)
                    EXPECT_TRUE(altitude == 0u || altitude == 120u) << "lap " << i;
            }
        }
    };
    auto savedMidMinute = [&] {
        config->day->save(manager->pendingForSave());
        const auto saved = Day::loadDay(CalendarDate::of(platform::now()));
        addsUp(*saved, "saved in the middle of a minute");
        noDips(*saved, "saved in the middle of a minute");
    };
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"ends within a minute",
         [&] {
             walk(75);
             savedMidMinute();
         }},
        {"ends within its first minute", [&] { walk(20); }},
        {"ends seconds into a minute", [&] { walk(62); }},
        {"ends within the second a minute ended",
         [&] {
             // With legs the minute ends at the leg of its 59th second, with no fix after it.
             walk(track ? 59 : 60);
             addSteps(2);
         }},
        {"paused within a minute and started again",
         [&] {
             walk(70);
             pause();
             start();
             walk(50);
             savedMidMinute();
         }},
        {"steps in the countdown",
         [&] {
             config->isAccelSuspended = true;
             addSteps(5);
             runFor(10.0);
             config->isAccelSuspended = false;
             walk(65);
         }},
        {"a new lap within a minute",
         [&] {
             walk(70);
             post(note::startNewLap);
             if (track)
                 manager->gpsAddDistance(0.01f, 10.0f / 3600);
             walk(50);
             savedMidMinute();
         }},
        {"a new day within a minute",
         [&] {
             walk(95);
             post(note::startNewDay);
             const auto ended = Day::loadDay(CalendarDate::of(platform::now()));
             addsUp(*ended, "the day ended");
             noDips(*ended, "the day ended");
             walk(10);
         }},
        {"location comes back within a minute of starting again",
         [&] {
             walk(70);
             pause();
             // Started again, location has no fix for the first seconds: the first leg only syncs,
             // and the part of the minute walked before it is a sample of its own.
             const bool tracked = track;
             config->isPaused = false;
             post(note::startCounting);
             track = false;
             walk(16);
             track = tracked;
             if (track)
                 manager->gpsAddDistance(0.01f, 10.0f / 3600);
             walk(50);
         }},
        {"a new lap before location comes back",
         [&] {
             walk(70);
             post(note::startNewLap);
             // The new lap's first seconds have no fix: their part of a minute goes on at the
             // level the lap before left, not at 0.
             const bool tracked = track;
             track = false;
             walk(16);
             track = tracked;
             if (track)
                 manager->gpsAddDistance(0.01f, 10.0f / 3600);
             walk(50);
         }},
        {"legs stop within a minute",
         [&] {
             walk(40);
             legsThroughout = !track;
             track = false;
             walk(50);
         }},
    };
    for (const bool withTrack : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withTrack ? ", with a track" : ", without a track"));
            config->day = std::make_unique<Day>();
            track = withLegs = withTrack;
            legsThroughout = true;
            start();
            c.run();
            post(note::stopCounting);
            EXPECT_GT(config->day->getSteps(), 0u);
            addsUp(*config->day, "the day in progress");
            track = withTrack;
            noDips(*config->day, "the day in progress");
        }
    }
}

TEST_F(RAZStatsManagerLocationTest, resettingTheOnlyLapRemovesTheDayFile) {
    for (const size_t laps : {size_t{1}, size_t{2}}) {
        SCOPED_TRACE(laps);
        config->day = std::make_unique<Day>();
        if (laps == 2)
            config->day->newLap();
        config->day->addSteps(7);
        config->day->addDistance(5.0f);
        config->day->getCurrentLap().heartrates = {70};
        config->day->save();
        const std::string file = Day::getFilePath(CalendarDate::of(platform::now()));
        ASSERT_TRUE(platform::FileManager::fileExists(file));
        post(note::resetCurrentLapStats);
        EXPECT_EQ(lap().getSteps(), 0u);
        EXPECT_EQ(lap().heartrates, std::vector<uint32_t>{70});
        EXPECT_EQ(platform::FileManager::fileExists(file), laps == 2);
    }
}

TEST_F(RAZStatsManagerLocationTest, lapChangeWhileCountingRestartsLocation) {
    config->doUseGPS = true;
    startSynced();
    ASSERT_TRUE(manager->gps->locationManager.isUpdating());
    manager->gpsDelayedDistance = 0.5f;
    post(note::startNewLap);
    EXPECT_FALSE(config->isGPSSynced);
    EXPECT_TRUE(manager->gps->locationManager.isUpdating());
    EXPECT_EQ(manager->gps->getCurrentLocation(), nullptr);
    // The first leg in the new lap only syncs again.
    manager->gpsAddDistance(0.012f, kTenSeconds);
    EXPECT_TRUE(config->isGPSSynced);
    EXPECT_EQ(lap().getDistance(), 0.0f);
}

TEST_F(RAZStatsManagerLocationTest, lapTimeFollowsTheMonotonicClock) {
    post(note::startCounting);
    struct Step {
        const char* name;
        double dateShift;  // the user sets the date by this much
        double advance;    // then this much time really passes
        double lapSeconds; // lap time afterwards
    };
    const Step steps[] = {
        {"one second", 0.0, 1.0, 1.0},
        {"date set back an hour", -3600.0, 1.0, 2.0},
        {"date set forward a day", 86400.0, 1.0, 3.0},
        {"a late tick", 0.0, 600.0, 3.0 + RAZStatsManager::kLongestTickSeconds},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        m_clock.setNow(platform::Date(m_clock.now().timeIntervalSinceReferenceDate() + step.dateShift));
        m_clock.advance(step.advance);
        manager->samplingProcessor();
        EXPECT_DOUBLE_EQ(lap().timeWalk, step.lapSeconds);
    }
}

TEST_F(RAZStatsManagerLocationTest, statusCodesFollowTheState) {
    struct Case {
        const char* name;
        uint32_t gpsStatusBefore;
        bool use, paused, synced, background;
        int32_t bars;
        uint32_t gpsStatus, bgStatus;
    };
    const Case cases[] = {
        {"services off", 1, true, false, false, true, 3, 1, 1},
        {"not used", 4, false, false, false, true, 3, 2, 1},
        {"paused", 4, true, true, false, true, 3, 3, 7},
        {"no signal", 5, true, false, false, true, 0, 4, 2},
        {"weak, not synced", 4, true, false, false, true, 1, 5, 4},
        {"synced, one bar", 4, true, false, true, true, 1, 6, 4},
        {"synced, two bars", 4, true, false, true, true, 2, 6, 5},
        {"no background", 4, true, false, true, false, 2, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->gpsStatus = c.gpsStatusBefore;
        config->doUseGPS = c.use;
        config->isPaused = c.paused;
        config->isGPSSynced = c.synced;
        config->backgroundSupported = c.background;
        config->gpsSignalStrength = c.bars;
        manager->updateGPSStatus();
        EXPECT_EQ(config->gpsStatus, c.gpsStatus);
        EXPECT_EQ(config->bgStatus, c.bgStatus);
    }
    config->isPaused = false;
    config->gpsOverrideAccel = true;
    config->isGPSSynced = true;
    manager->updateAccelStatus();
    EXPECT_EQ(config->accelStatus, 5u);
}

TEST_F(RAZStatsManagerLocationTest, becomingActiveWithServicesOffStopsTheFilter) {
    config->doUseGPS = true;
    post(note::startCounting);
    ASSERT_TRUE(manager->gps->locationManager.isUpdating());
    config->gpsAltitude = 55.0f;
    platform::LocationService::shared().servicesEnabled = false;
    post(platform::ApplicationNotifications::kDidBecomeActive);
    EXPECT_EQ(config->gpsStatus, 1u);
    EXPECT_FALSE(manager->gps->locationManager.isUpdating());

    // Back on: status 4 and the filter runs again.
    platform::LocationService::shared().servicesEnabled = true;
    post(platform::ApplicationNotifications::kDidBecomeActive);
    EXPECT_EQ(config->gpsStatus, 4u);
    EXPECT_TRUE(manager->gps->locationManager.isUpdating());
}

TEST_F(RAZStatsManagerLocationTest, switchingLocationOffWhileCountingLeavesSyncedMode) {
    config->doUseGPS = true;
    startSynced();
    config->doUseGPS = false;
    PostRecorder posts({note::gpsStatusUpdated});
    post(note::gpsTurnedOff);
    EXPECT_FALSE(config->isGPSSynced);
    EXPECT_FALSE(manager->gps->locationManager.isUpdating());
    EXPECT_EQ(config->gpsStatus, 2u);
    EXPECT_GE(posts.count(note::gpsStatusUpdated), 1u);
    config->doUseGPS = true;
    post(note::gpsTurnedOn);
    EXPECT_TRUE(manager->gps->locationManager.isUpdating());
}

} // namespace
