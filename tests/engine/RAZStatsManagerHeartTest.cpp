/*
 * Exercises how the stats engine turns heartbeats, pace and calories into graph points, stopwatch
 * totals, lap samples and a monitor status. Tests feed beats straight into the engine, then let
 * the main run loop advance so that its periodic work runs, and read the results from the shared
 * `config`. Beats are gathered over 5 s intervals, which feed both a 15 s average and a per-minute
 * lap sample. The monitor is switched by direct calls, by notifications or by a beat that arrives
 * when it should be off, and recorders check which notifications go out and in what order.
 */
#include "engine/HeartSensor.h"
#include "engine/RAZStatsManager.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "tests/engine/EngineTest.h"

#include <algorithm>
#include <cmath>

namespace {

// Gives each test an active engine with a controllable random byte. The audio session and heart
// sensor are process-wide, so they are reset both before and after a test; otherwise a plugged
// headset or a leftover delegate would carry over into the next one.
class RAZStatsManagerHeartTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        platform::AudioSession::shared().reset();
        HeartSensor::resetSharedInstance();
        manager = std::make_unique<RAZStatsManager>(*config);
        // The lambda reads `nextByte` at the time of each draw, so a test can change the wobble
        // between calls without installing a new source.
        manager->randomByte = [this] { return nextByte; };
        manager->applicationDidBecomeActive();
    }
    void TearDown() override {
        // The engine goes first, because it may still be the sensor's delegate and was built on
        // `config`; the shared objects and the base fixture are taken down after it.
        manager.reset();
        platform::AudioSession::shared().reset();
        HeartSensor::resetSharedInstance();
        EngineTest::TearDown();
    }
    void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }
    static void post(platform::NotificationName name) {
        platform::NotificationCenter::defaultCenter().post(name);
    }
    // Calls the engine's delegate method directly instead of going through the sensor, so beats
    // arrive even when the reader is not listening. No time passes here; `runFor` has to follow
    // for an interval to close.
    void beats(int count) {
        for (int i = 0; i < count; ++i)
            manager->beatDetected(HeartSensor::sharedInstance());
    }

    std::unique_ptr<RAZStatsManager> manager;
    uint8_t nextByte = 0;
};

TEST_F(RAZStatsManagerHeartTest, graphPointTable) {
    struct Case {
        const char* name;
        float calories, speed, steps;
        uint32_t beats;
        uint8_t random;
        float wantCalories, wantSpeed, wantSteps;
    };
    // Calories are scaled by 0.95 and then raised by up to a tenth according to the random byte:
    // 10 becomes 9.5 at byte 0 and 10.45 at byte 255. With half a step the calories, speed and
    // steps are recorded as zero, while the heart rate of 71 is kept.
    const Case cases[] = {
        {"half a step records zeros but the rate", 10.0f, 4.0f, 0.5f, 71, 255, 0.0f, 0.0f, 0.0f},
        {"lowest wobble", 10.0f, 4.0f, 1.0f, 0, 0, 9.5f, 4.0f, 1.0f},
        {"highest wobble", 10.0f, 4.0f, 7.0f, 80, 255, 10.0f * 0.95f * 1.1f, 4.0f, 7.0f},
        {"middle wobble", 2.0f, 5.5f, 9.0f, 90, 128, 2.0f * 0.95f * (1.0f + 128.0f / 255 / 10), 5.5f, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextByte = c.random;
        manager->addMainGraphCalories(c.calories, c.speed, c.steps, c.beats);
        EXPECT_FLOAT_EQ(config->currentCalories.back(), c.wantCalories);
        EXPECT_EQ(config->currentSpeed.back(), c.wantSpeed);
        EXPECT_EQ(config->currentSteps.back(), c.wantSteps);
        EXPECT_EQ(config->currentHeartrate.back(), static_cast<float>(c.beats));
    }
    // Indexes 1 and 2 are the lowest and highest wobble rows, which relies on the series being
    // empty before the loop.
    EXPECT_GE(config->currentCalories[1], 9.5f);
    EXPECT_LE(config->currentCalories[2], 10.45f + 1e-5f);
}

TEST_F(RAZStatsManagerHeartTest, secureWobbleStaysInItsBand) {
    // Without an injected source the engine draws its own bytes, so exact values cannot be
    // predicted; 200 draws are checked against the band from 9.5 to 10.45, with a little slack for
    // float rounding.
    manager->randomByte = nullptr;
    for (int i = 0; i < 200; ++i) {
        manager->addMainGraphCalories(10.0f, 1.0f, 3.0f, 0);
        EXPECT_GE(config->currentCalories.back(), 9.5f);
        EXPECT_LE(config->currentCalories.back(), 10.45f + 1e-5f);
    }
}

TEST_F(RAZStatsManagerHeartTest, seriesKeepTheLatest57Points) {
    for (int i = 1; i <= 60; ++i)
        manager->addMainGraphCalories(1.0f, static_cast<float>(i), 2.0f, static_cast<uint32_t>(i));
    for (const auto* series :
         {&config->currentCalories, &config->currentSpeed, &config->currentSteps, &config->currentHeartrate})
        EXPECT_EQ(series->size(), 57u);
    // Sixty points were added and 57 kept, so the oldest three, with speeds 1 to 3, have been
    // dropped from the front.
    EXPECT_EQ(config->currentSpeed.front(), 4.0f);
    EXPECT_EQ(config->currentHeartrate.back(), 60.0f);

    // Series read back from an older settings file may be longer; one point brings them down.
    config->currentSteps.assign(100, 1.0f);
    manager->addMainGraphCalories(1.0f, 1.0f, 2.0f, 0);
    EXPECT_EQ(config->currentSteps.size(), 57u);
}

TEST_F(RAZStatsManagerHeartTest, targetAlarmSumsGrowOnlyWhileRunning) {
    PostRecorder posts({note::stopwatchUpdated});
    // State 1 is the running one and comes last on purpose: the recorder is not cleared between
    // passes, so its count must still be 0 after states 0 and 2.
    for (uint32_t state : {0u, 2u, 1u}) {
        SCOPED_TRACE(state);
        config->stopWatchState = state;
        config->stopWatchCaloriesBurned = 1.0f;
        config->stopWatchMetersPassed = 2.0f;
        config->stopWatchActiveTimeSpent = 3.0f;
        // Distance comes in kilometres and time in hours, while the totals are in metres and
        // seconds: 0.25 km adds 250 to 2, giving 252, and 1/720 h adds 5 s to 3.
        manager->addStopwatchCalories(0.5f, 0.25f, 1.0f / 720.0f);
        const bool running = state == 1;
        EXPECT_EQ(config->stopWatchCaloriesBurned, running ? 1.5f : 1.0f);
        EXPECT_EQ(config->stopWatchMetersPassed, running ? 252.0f : 2.0f);
        EXPECT_EQ(config->stopWatchActiveTimeSpent,
                  running ? 3.0f + static_cast<float>(double(1.0f / 720.0f) * 3600) : 3.0f);
        EXPECT_EQ(posts.count(note::stopwatchUpdated), running ? 1u : 0u);
    }

    // The products are added in double precision and only the totals narrowed: narrowing each
    // product first lands a float away.
    config->stopWatchMetersPassed = 104.07f;
    config->stopWatchActiveTimeSpent = 110.36f;
    const float km = 0.0187f, hours = 0.00364f;
    const float metres = static_cast<float>(104.07f + double(km) * 1000);
    const float seconds = static_cast<float>(110.36f + double(hours) * 3600);
    // These guards prove that the chosen numbers tell the two ways of rounding apart. Were they
    // equal, the checks below would pass with either and show nothing.
    ASSERT_NE(metres, 104.07f + static_cast<float>(double(km) * 1000));
    ASSERT_NE(seconds, 110.36f + static_cast<float>(double(hours) * 3600));
    manager->addStopwatchCalories(0.0f, km, hours);
    EXPECT_EQ(config->stopWatchMetersPassed, metres);
    EXPECT_EQ(config->stopWatchActiveTimeSpent, seconds);
}

// One discarded interval after the start, then 4 beats in each 5 s interval: 12 beats in 15 s.
TEST_F(RAZStatsManagerHeartTest, shortAverageIsTheBeatsOfFifteenSecondsPerMinute) {
    config->doUseHeartSensorMonitor = true;
    manager->startHeartSensorMonitor();
    // Starting marks the sums dirty, which makes the engine throw away the interval in progress,
    // since the monitor may not have covered all of it. The three beats below therefore count for
    // nothing.
    ASSERT_TRUE(manager->isHeartrateDirty);
    beats(3);
    runFor(5.0);
    EXPECT_FALSE(manager->isHeartrateDirty);
    EXPECT_EQ(manager->beatsSummForAverage, 0u);
    for (int interval = 1; interval <= 3; ++interval) {
        SCOPED_TRACE(interval);
        beats(4);
        runFor(5.0);
        EXPECT_EQ(manager->beatsSummForAverage, 4u * static_cast<uint32_t>(interval));
        // The time sum is kept in hours: 5 s is 1/720 h, so three intervals make 3/720.
        EXPECT_FLOAT_EQ(manager->beatsSummForAverageTime, interval / 720.0f);
        // The average stays 0 until the third interval closes; then 12 beats in 15 s, times four,
        // give 48 a minute.
        EXPECT_EQ(config->averageHeartrate, interval == 3 ? 48u : 0u);
    }
    // Only the short sums start again after 15 s. The minute's sum still held 12 beats in the
    // check above, so the two must be cleared separately.
    EXPECT_EQ(manager->beatsShortAvgSumm, 0u);
    EXPECT_EQ(manager->beatsShortAvgSamples, 0u);
}

TEST_F(RAZStatsManagerHeartTest, minuteSampleTurnsTheMinutesBeatsIntoARate) {
    config->doUseHeartSensorMonitor = true;
    manager->startHeartSensorMonitor();
    runFor(5.0); // discarded
    // Eleven intervals plus the discarded one fill the 60 s after which the minute sample is
    // taken. The rate is divided by the time measured, not by a full minute: 66 beats over 55 s
    // give 72, where a plain count would give 66.
    for (int interval = 0; interval < 11; ++interval) {
        beats(6);
        runFor(5.0);
    }
    // 66 beats over 55 s.
    ASSERT_FALSE(config->day->getCurrentLap().heartrates.empty());
    EXPECT_EQ(config->day->getCurrentLap().heartrates.back(), 72u);
    EXPECT_EQ(manager->beatsSummForAverage, 0u);
    EXPECT_EQ(manager->beatsSummForAverageTime, 0.0f);
    EXPECT_EQ(config->averageHeartrate, 72u);
}

// A pulse typed over the lap's last rate (as the pulse timer stores it) lies in that one sample
// when the lap ends moments later; the part of a minute since holds the rate the sensor measured
// in it, typed pulse or not, and that is the lap's last pulse.
TEST_F(RAZStatsManagerHeartTest, aMinuteCutShortAfterATypedPulseHoldsItsOwnMeasuredRate) {
    config->doUseHeartSensorMonitor = true;
    manager->startHeartSensorMonitor();
    post(note::startCounting);
    runFor(5.0); // discarded
    // Runs 60 s at 72 a minute, long enough for a minute sample to be stored, then 20 s at 60 a
    // minute, so that the lap ends with beats not yet turned into a sample.
    auto lapWithAPartMinute = [&] {
        for (int interval = 0; interval < 12; ++interval) {
            beats(6); // 72 a minute
            runFor(5.0);
        }
        for (int interval = 0; interval < 4; ++interval) {
            beats(5); // 60 a minute
            runFor(5.0);
        }
    };
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "pulse typed" : "sensor only");
        lapWithAPartMinute();
        Lap& lap = config->day->getCurrentLap();
        ASSERT_FALSE(lap.heartrates.empty());
        if (typed)
            lap.heartrates.back() = 150;
        // Counted before the new lap is posted, so `laps - 1` is the index of the lap being ended.
        const size_t laps = config->day->laps.size();
        post(note::startNewLap);
        ASSERT_EQ(config->day->laps.size(), laps + 1);
        const Lap& ended = *config->day->laps[laps - 1];
        const std::string rates = ::testing::PrintToString(ended.heartrates);
        ASSERT_GE(ended.heartrates.size(), 2u) << rates;
        if (typed) {
            // The sensor's paces here cannot produce 150, so a second one would mean the typed
            // pulse had leaked into the closing sample. It must sit next to last, right before
            // that sample.
            EXPECT_EQ(std::count(ended.heartrates.begin(), ended.heartrates.end(), 150u), 1) << rates;
            EXPECT_EQ(ended.heartrates[ended.heartrates.size() - 2], 150u) << rates;
        }
        // The part of a minute is the sensor's, between the two paces it heard.
        EXPECT_GE(ended.getRecentPulse(), 60u) << rates;
        EXPECT_LE(ended.getRecentPulse(), 72u) << rates;
    }
}

TEST_F(RAZStatsManagerHeartTest, inactiveMonitorZeroesTheRateEachInterval) {
    config->averageHeartrate = 99;
    // Leftover values are planted without starting the monitor; they survive 4 s and are wiped
    // when the 5 s interval closes.
    manager->beatsSummForAverage = 7;
    runFor(4.0);
    EXPECT_EQ(config->averageHeartrate, 99u);
    runFor(1.0);
    EXPECT_EQ(config->averageHeartrate, 0u);
    EXPECT_EQ(manager->beatsSummForAverage, 0u);
}

TEST_F(RAZStatsManagerHeartTest, startAndStopSwitchTheReaderAndTellTheScreens) {
    config->doUseHeartSensorMonitor = true;
    PostRecorder posts(
        {note::heartratemonitorStateChanged, note::heartSensorMonitorUpdated, note::heartBeatDetected});
    HeartSensor& sensor = HeartSensor::sharedInstance();
    manager->startHeartSensorMonitor();
    EXPECT_TRUE(config->isHeartrateMonitorActive);
    // Status 0 is what a start leaves until the first audio route report arrives, and 1 means
    // stopped.
    EXPECT_EQ(config->heartSensorMonitorStatus, 0);
    EXPECT_TRUE(sensor.isListening());
    EXPECT_EQ(sensor.delegate(), manager.get());
    manager->stopHeartSensorMonitor();
    EXPECT_FALSE(config->isHeartrateMonitorActive);
    EXPECT_EQ(config->heartSensorMonitorStatus, 1);
    EXPECT_FALSE(sensor.isListening());
    EXPECT_EQ(sensor.delegate(), nullptr);
    // Each switch posts the state change first and the status update second. The beat notification
    // is recorded too, so the exact match also shows that switching posts no beat.
    const std::vector<platform::NotificationName> order = {
        note::heartratemonitorStateChanged, note::heartSensorMonitorUpdated,
        note::heartratemonitorStateChanged, note::heartSensorMonitorUpdated};
    EXPECT_EQ(posts.order(), order);
}

TEST_F(RAZStatsManagerHeartTest, beatWhilePausedStopsTheMonitor) {
    config->doUseHeartSensorMonitor = true;
    manager->startHeartSensorMonitor();
    // Created after the start so that the notifications of starting are not recorded.
    PostRecorder posts(
        {note::heartratemonitorStateChanged, note::heartSensorMonitorUpdated, note::heartBeatDetected});
    beats(1);
    EXPECT_TRUE(config->isHeartrateMonitorActive);
    config->isPaused = true;
    posts.clear();
    beats(1);
    const std::vector<platform::NotificationName> order = {
        note::heartBeatDetected, note::heartratemonitorStateChanged, note::heartSensorMonitorUpdated};
    // The beat is still announced although the engine is paused, and the monitor is stopped after
    // that.
    EXPECT_EQ(posts.order(), order);
    EXPECT_FALSE(config->isHeartrateMonitorActive);
    EXPECT_FALSE(HeartSensor::sharedInstance().isListening());
    // Resets made while paused do not mark the sums dirty.
    manager->isHeartrateDirty = false;
    manager->resetHeartrateAverages();
    EXPECT_FALSE(manager->isHeartrateDirty);
}

TEST_F(RAZStatsManagerHeartTest, beatWithTheMonitorSwitchedOffStopsIt) {
    config->doUseHeartSensorMonitor = true;
    manager->startHeartSensorMonitor();
    // The setting is changed without any notification, so the monitor stays on until the next beat
    // makes the engine look at it.
    config->doUseHeartSensorMonitor = false;
    beats(1);
    EXPECT_FALSE(config->isHeartrateMonitorActive);
}

TEST_F(RAZStatsManagerHeartTest, monitorStatusFollowsTheReaderAndTheHeadset) {
    config->doUseHeartSensorMonitor = true;
    manager->startHeartSensorMonitor();
    EXPECT_EQ(config->heartSensorMonitorStatus, 0);
    runFor(0.1); // the first route report
    // Status 2 means listening with no headset plugged in, and 3 listening with one. The short run
    // is needed because a route change reaches the engine through the run loop.
    EXPECT_EQ(config->heartSensorMonitorStatus, 2);
    platform::AudioSession::shared().plugHeadset();
    runFor(0.1);
    EXPECT_EQ(config->heartSensorMonitorStatus, 3);
    // Switched off in the settings, the status is left alone.
    config->doUseHeartSensorMonitor = false;
    platform::AudioSession::shared().unplugHeadset();
    runFor(0.1);
    EXPECT_EQ(config->heartSensorMonitorStatus, 3);
    config->doUseHeartSensorMonitor = true;
    manager->stopHeartSensorMonitor();
    manager->updateHeartSensorMonitorStatus();
    EXPECT_EQ(config->heartSensorMonitorStatus, 1);
}

TEST_F(RAZStatsManagerHeartTest, simulatorRunsTheMonitorWithoutTheReader) {
    // On a simulator model the active flag is still set, but the reader is neither started nor
    // given a delegate.
    platform::Device::current().model = "i386";
    config->doUseHeartSensorMonitor = true;
    manager->startHeartSensorMonitor();
    EXPECT_TRUE(config->isHeartrateMonitorActive);
    EXPECT_FALSE(HeartSensor::sharedInstance().isListening());
    EXPECT_EQ(HeartSensor::sharedInstance().delegate(), nullptr);
}

TEST_F(RAZStatsManagerHeartTest, countingStartsTheMonitorOnlyWhenItIsWanted) {
    PostRecorder posts({note::heartratemonitorStateChanged});
    config->doUseHeartSensorMonitor = false;
    platform::NotificationCenter::defaultCenter().post(note::startCounting);
    EXPECT_FALSE(config->isHeartrateMonitorActive);
    platform::NotificationCenter::defaultCenter().post(note::stopCounting);
    config->doUseHeartSensorMonitor = true;
    platform::NotificationCenter::defaultCenter().post(note::startCounting);
    EXPECT_TRUE(config->isHeartrateMonitorActive);
    platform::NotificationCenter::defaultCenter().post(note::stopCounting);
    EXPECT_FALSE(config->isHeartrateMonitorActive);
    EXPECT_EQ(config->heartSensorMonitorStatus, 1);
    // Every stop of counting stops the monitor, wanted or not.
    EXPECT_EQ(posts.count(note::heartratemonitorStateChanged), 3u);
}

TEST_F(RAZStatsManagerHeartTest, notificationsFromTheSettingsScreenSwitchTheMonitor) {
    config->doUseHeartSensorMonitor = true;
    platform::NotificationCenter::defaultCenter().post(note::startHeartSensorMonitor);
    EXPECT_TRUE(config->isHeartrateMonitorActive);
    platform::NotificationCenter::defaultCenter().post(note::stopHeartSensorMonitor);
    EXPECT_FALSE(config->isHeartrateMonitorActive);
}

TEST_F(RAZStatsManagerHeartTest, destroyedEngineIsNoLongerTheReadersDelegate) {
    config->doUseHeartSensorMonitor = true;
    manager->startHeartSensorMonitor();
    // The sensor outlives the engine and holds a plain pointer to it, so destruction has to clear
    // the delegate or a later beat would call into freed memory. The second reset in `TearDown`
    // then finds an empty pointer and does nothing.
    manager.reset();
    EXPECT_EQ(HeartSensor::sharedInstance().delegate(), nullptr);
}

} // namespace
