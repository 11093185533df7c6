/*
 * Checks how a stats engine turns counted steps and one-second ticks into lap totals, minute
 * samples, graph points and pacer figures. Steps go in through the manager, and running the main
 * run loop moves its clock. Every fifth tick closes a window whose steps, distance and calories go
 * to the lap or, while GPS is synced, are held back, and each full minute adds a sample. The
 * manager and the tests share one `config`, so flags set there steer the next tick, and results
 * are read from it or from its day's current lap. Many tests therefore depend on order: set the
 * flags, add steps, then let time run.
 */
#include "engine/RAZStatsManager.h"

#include "model/NotificationNames.h"
#include "platform/device/sensors/AccelRecording.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/engine/EngineTest.h"

namespace {

// One sampling window in hours: 3600 s / 720 = 5 s. Speeds here are in km/h, so dividing a
// window's kilometres by this gives its speed, and multiplying it by 60 gives the window in
// minutes, 1/12.
constexpr float kWindowHours = 1.0f / 720.0f;

// Builds a new manager on the base fixture's `config` for each test, so counters and timers start
// fresh.
class RAZStatsManagerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        manager = std::make_unique<RAZStatsManager>(*config);
    }
    void TearDown() override {
        // The manager was built on the `config` that the base fixture provides, so it has to go
        // before the base tears down.
        manager.reset();
        EngineTest::TearDown();
    }

    // Sends steps one by one through the real intake, where kind 1 is walk, 2 jog and 3 run. No
    // time passes here, so the steps stay pending until `runFor` closes a window.
    void addSteps(int kind, int count) {
        for (int i = 0; i < count; ++i)
            manager->accelAddStep(kind);
    }
    void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }
    // Looks the lap up through `config` on each call because some tests replace `config->day` in a
    // loop. A reference kept across such a replacement would dangle.
    const Lap& lap() const { return config->day->getCurrentLap(); }
    // The calories of one 5-second window at `speed`, worked out as the engine must: in floats.
    float windowCalories(float speed) const {
        return BMICalc(*config).calculateCalories(speed) * (kWindowHours * 60);
    }

    std::unique_ptr<RAZStatsManager> manager;
};

TEST_F(RAZStatsManagerTest, fiveSecondWindowIsWorkedOutInSinglePrecision) {
    struct Case {
        const char* name;
        int walk, jog, run;
    };
    const Case cases[] = {
        {"walking", 9, 0, 0},
        {"mixed", 7, 2, 1},
        {"running", 0, 0, 14},
        {"one jog", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new day gives each case an empty lap, while the manager carries on. This works because
        // the previous case ended exactly on a window boundary with nothing pending.
        config->day = std::make_unique<Day>();
        addSteps(1, c.walk);
        addSteps(2, c.jog);
        addSteps(3, c.run);
        runFor(5.0);
        // Distance in kilometres, from strides in metres. The checks below use exact equality, so
        // the order of the float operations matters: summing the strides first and dividing once
        // could differ in the last bit.
        const float d = static_cast<float>(c.walk) * config->walkStride / 1000 +
                        static_cast<float>(c.jog) * config->jogStride / 1000 +
                        static_cast<float>(c.run) * config->runStride / 1000;
        const float v = d / kWindowHours;
        EXPECT_EQ(lap().getSteps(), static_cast<uint32_t>(c.walk + c.jog + c.run));
        EXPECT_EQ(lap().getDistance(), d * 1000);
        EXPECT_EQ(lap().getCalories(), windowCalories(v));
        // An unsynced window is handed to the lap when it closes, so nothing is held back
        // afterwards.
        EXPECT_EQ(manager->accelDelayedSteps, 0u);
    }
}

// Twelve empty windows leave the lap's own totals at zero, yet the minute sample is still stored,
// with the calories of standing still.
TEST_F(RAZStatsManagerTest, windowWithoutStepsStoresNothingButTheMinuteStillCounts) {
    runFor(60.0);
    EXPECT_EQ(lap().getSteps(), 0u);
    EXPECT_EQ(lap().getCalories(), 0.0f);
    EXPECT_EQ(lap().getDistance(), 0.0f);
    EXPECT_EQ(lap().getTime(), 60u);
    ASSERT_EQ(lap().steps.size(), 1u);
    EXPECT_EQ(lap().steps[0], 0u);
    EXPECT_EQ(lap().speeds[0], 0.0f);
    // Added up twelve times instead of multiplied by 12, because the exact comparison below needs
    // the same rounding as a running float sum.
    float minute = 0.0f;
    for (int i = 0; i < 12; ++i)
        minute += windowCalories(0.0f);
    // Makes sure standing burns something, so the next comparison cannot pass as zero against
    // zero.
    EXPECT_GT(minute, 0.0f);
    EXPECT_EQ(lap().calories[0], minute);
    EXPECT_EQ(lap().hAccuracies.size(), 1u);
    EXPECT_FLOAT_EQ(config->hoursCovered, 12 * kWindowHours);
}

TEST_F(RAZStatsManagerTest, minuteSampleHoldsTheMinutesSteps) {
    for (int second = 0; second < 60; ++second) {
        // Steps go in before each tick, so every window gets its full share: 2 steps x 5 ticks =
        // 10, and 12 windows make 120.
        addSteps(1, 2);
        runFor(1.0);
    }
    ASSERT_EQ(lap().steps.size(), 1u);
    EXPECT_EQ(lap().steps[0], 120u);
    EXPECT_EQ(lap().getSteps(), 120u);
    EXPECT_GT(lap().speeds[0], 0.0f);
    EXPECT_EQ(config->currentLapSteps, 120u);
}

TEST_F(RAZStatsManagerTest, stepIntake) {
    struct Case {
        const char* name;
        int kind;
        bool suspended, paused, delayed;
        uint32_t walk, jog, run;
        size_t updates, refreshes;
    };
    const Case cases[] = {
        {"walk", 1, false, false, false, 1, 0, 0, 1, 1},
        {"jog", 2, false, false, false, 0, 1, 0, 1, 1},
        {"run", 3, false, false, false, 0, 0, 1, 1, 1},
        {"unknown kind counts nothing but refreshes", 7, false, false, false, 0, 0, 0, 1, 1},
        {"zero kind", 0, false, false, false, 0, 0, 0, 1, 1},
        {"during the countdown", 1, true, false, false, 0, 0, 0, 0, 0},
        {"while paused", 3, false, true, false, 0, 0, 0, 0, 0},
        {"indicator delayed: counted, not announced", 1, false, false, true, 1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sums are cleared for each case since no time runs in this test and no window would
        // empty them. For the same reason `currentLapSteps` below equals the pending steps alone.
        manager->accelWalkStepsSumm = manager->accelJogStepsSumm = manager->accelRunStepsSumm = 0;
        config->isAccelSuspended = c.suspended;
        config->isPaused = c.paused;
        manager->isAccelDelayed = c.delayed;
        PostRecorder recorder(
            {note::newStepUpdate, note::stepsUpdated, note::statsUpdated, note::averageStatsUpdated});
        manager->accelAddStep(c.kind);
        EXPECT_EQ(manager->accelWalkStepsSumm, c.walk);
        EXPECT_EQ(manager->accelJogStepsSumm, c.jog);
        EXPECT_EQ(manager->accelRunStepsSumm, c.run);
        EXPECT_EQ(recorder.count(note::newStepUpdate), c.updates);
        EXPECT_EQ(recorder.count(note::stepsUpdated), c.refreshes);
        EXPECT_EQ(recorder.count(note::averageStatsUpdated), c.refreshes);
        if (c.refreshes) {
            // Only the last three posts are compared, because a step that is announced also puts
            // `newStepUpdate` in the same record.
            const auto& order = recorder.order();
            EXPECT_EQ(std::vector<platform::NotificationName>(order.end() - 3, order.end()),
                      (std::vector<platform::NotificationName>{note::stepsUpdated, note::statsUpdated,
                                                               note::averageStatsUpdated}));
            EXPECT_EQ(config->currentLapSteps, c.walk + c.jog + c.run);
        }
    }
}

// The countdown's seconds are no lap time and its steps are not counted, but its windows flush
// into the minute like any other: the first minute after a start spans all of its 60 ticks, and
// its speed and calories are those of the whole minute, the countdown's standing seconds included.
TEST_F(RAZStatsManagerTest, countdownWindowsAddNoTimeButArePartOfTheFirstMinute) {
    config->isAccelSuspended = true;
    // These ten steps are refused at the intake, which is why the lap and the minute's step sum
    // both stay at zero below.
    addSteps(1, 10);
    runFor(5.0);
    EXPECT_EQ(lap().getTime(), 0u);
    EXPECT_EQ(lap().getSteps(), 0u);
    // Back at zero because the fifth tick closed the window, even during the countdown. The
    // minute's time sum has grown by that window while the lap's time has not.
    EXPECT_EQ(manager->accelSamplingTimer, 0u);
    EXPECT_EQ(manager->accelStepsSummForAverage, 0u);
    EXPECT_EQ(manager->accelTimeSummForAverage, kWindowHours);
    config->isAccelSuspended = false;
    // One countdown window and eleven walked ones make the 12 windows, or 60 ticks, of the first
    // minute. Its sample holds 11 x 9 = 99 steps.
    constexpr int kWalkedWindows = 11;
    constexpr int kStepsPerWindow = 9;
    const float windowKm = kStepsPerWindow * config->walkStride / 1000;
    float calories = windowCalories(0.0f);
    for (int window = 0; window < kWalkedWindows; ++window) {
        addSteps(1, kStepsPerWindow);
        runFor(5.0);
        calories += windowCalories(windowKm / kWindowHours);
    }
    EXPECT_EQ(lap().getTime(), 55u);
    ASSERT_EQ(lap().steps.size(), 1u);
    EXPECT_EQ(lap().steps[0], uint32_t{kWalkedWindows * kStepsPerWindow});
    // The distance walked in 55 s over the minute's 60 s, not over the 55 s alone.
    EXPECT_FLOAT_EQ(lap().speeds[0], kWalkedWindows * windowKm * 60);
    EXPECT_FLOAT_EQ(lap().calories[0], calories);
    EXPECT_FLOAT_EQ(config->hoursCovered, 12 * kWindowHours);
}

TEST_F(RAZStatsManagerTest, pausedTickOnlyPulsesAndKeepsTheClock) {
    config->pacerMode = 1;
    config->stopWatchState = 2;
    // Added before the pause, since the intake refuses steps while paused. The four must still be
    // pending after it.
    addSteps(1, 4);
    config->isPaused = true;
    PostRecorder recorder({note::pulsePacerIndicator, note::pulseAlarmIndicator});
    runFor(30.0);
    // With the two modes set above, each paused tick posts both pulses, so 30 seconds give 30 of
    // each. The window's timer and the lap's time stand still meanwhile.
    EXPECT_EQ(recorder.count(note::pulsePacerIndicator), 30u);
    EXPECT_EQ(recorder.count(note::pulseAlarmIndicator), 30u);
    EXPECT_EQ(manager->accelWalkStepsSumm, 4u);
    EXPECT_EQ(manager->accelSamplingTimer, 0u);
    EXPECT_EQ(lap().getTime(), 0u);
    config->isPaused = false;
    runFor(1.0);
    // Only the one tick since resuming, not the half minute of pause.
    EXPECT_EQ(lap().getTime(), 1u);
}

// The limit is 0.0001 km, or 0.1 m, and a distance exactly on it keeps the speed. The lap is
// empty, so the held-back distance set here is the whole distance.
TEST_F(RAZStatsManagerTest, shortDistanceForcesSpeedToZero) {
    struct Case {
        const char* name;
        float distance;
        float speedAfter;
    };
    const Case cases[] = {
        {"nothing walked", 0.0f, 0.0f},
        {"below a tenth of a metre", 0.00009f, 0.0f},
        {"a tenth of a metre keeps the speed", 0.0001f, 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->accelDelayedDistance = c.distance;
        config->currentLapSpeed = 4.5f;
        manager->updateCurrentLapStats();
        EXPECT_EQ(config->currentLapSpeed, c.speedAfter);
    }
}

TEST_F(RAZStatsManagerTest, syncedWindowGrowsAndGraphPointIsScaledToFiveSeconds) {
    // Graph points are added only while the application is active, and the manager does not start
    // out that way.
    manager->isActive = true;
    config->isGPSSynced = true;
    addSteps(1, 6);
    runFor(5.0);
    EXPECT_EQ(manager->accelDelayedTime, kWindowHours);
    ASSERT_EQ(config->currentSteps.size(), 1u);
    EXPECT_EQ(config->currentSteps.back(), 6.0f);
    // The readouts show the held-back window beside what the lap stored.
    const float heldBack = manager->accelDelayedCalories;
    EXPECT_GT(heldBack, 0.0f);
    // Adding steps also refreshes the readouts, which is what brings the held-back calories and
    // distance into `config` without another tick.
    addSteps(1, 4);
    EXPECT_EQ(config->currentLapCalories, heldBack);
    EXPECT_EQ(config->currentLapDistance, manager->accelDelayedDistance);
    runFor(5.0);
    EXPECT_EQ(manager->accelDelayedTime, kWindowHours + kWindowHours);
    EXPECT_EQ(manager->accelDelayedSteps, 10u);
    // Nothing reaches the lap while synced.
    EXPECT_EQ(lap().getSteps(), 0u);
    // Two windows are held back by now: 2/720 h x 3600 = 10 s. The ten steps are scaled by 5/10,
    // so the point drawn is 5, comparable with points from single windows.
    const float seconds = manager->accelDelayedTime * 3600;
    EXPECT_EQ(config->currentSteps.back(), 10.0f * (5.0f / seconds));
    EXPECT_EQ(config->currentLapSteps, 10u);
    EXPECT_GT(manager->gpsSamplingTimer, 0u);
    // No minute is stored by the tick while synced.
    runFor(15.0);
    EXPECT_TRUE(lap().steps.empty());
    // Counts every tick since syncing: 5 + 5 + 15 = 25.
    EXPECT_EQ(manager->gpsSamplingTimer, 25u);
    // Without a location leg synced mode ends, and the steps held back reach the lap.
    runFor(RAZStatsManager::kSyncedWithoutLegSeconds);
    EXPECT_FALSE(config->isGPSSynced);
    EXPECT_EQ(lap().getSteps(), 10u);
}

// Fills the minute's sums by hand and stores the sample directly, so that times no run of ticks
// would give can be tried. A time too small to divide by gives speed 0 and leaves steps and
// calories unscaled.
TEST_F(RAZStatsManagerTest, minuteSampleOfNoTimeStoresSpeedZeroAndFactorOne) {
    struct Case {
        const char* name;
        bool synced;
        float time;
        uint32_t steps;
        float speed;
        uint32_t stepSample;
    };
    // In the synced half minute the factor is (1/60) / (1/120) = 2, so 30 steps become 60 and 2
    // calories become 4. Speed needs no factor, being distance over the actual time: 0.06 km /
    // (1/120 h) = 7.2 km/h, synced or not.
    const Case cases[] = {
        {"no time", true, 0.0f, 30, 0.0f, 30},
        {"below the smallest time", true, 0.0001f, 30, 0.0f, 30},
        {"synced half minute is normalised to a minute", true, 1.0f / 120.0f, 30, 0.06f / (1.0f / 120.0f),
         60},
        {"unsynced half minute keeps its own calories", false, 1.0f / 120.0f, 30, 0.06f / (1.0f / 120.0f),
         30},
        {"unsynced whole minute", false, 1.0f / 60.0f, 30, 0.06f / (1.0f / 60.0f), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->day = std::make_unique<Day>();
        config->isGPSSynced = c.synced;
        manager->accelStepsSummForAverage = c.steps;
        manager->accelTimeSummForAverage = c.time;
        manager->accelDistanceSummForAverage = 0.06f;
        manager->accelCaloriesSummForAverage = 2.0f;
        config->day->addSteps(c.steps);
        manager->accelAddAveragesToStore();
        // Only a synced minute is normalised to one minute; any other holds the calories it burnt
        // and the steps it counted.
        const float f = c.synced && c.time > 0.0002f ? (1.0f / 60.0f) / c.time : 1.0f;
        ASSERT_EQ(lap().steps.size(), 1u);
        // The steps as the calories: normalised only while synced.
        EXPECT_EQ(lap().steps[0], c.stepSample);
        EXPECT_EQ(lap().speeds[0], c.speed);
        EXPECT_EQ(lap().calories[0], 2.0f * f);
    }
}

// The pacer gets the steps of the window just closed, not a running total, so an empty second
// window brings both figures back to zero. Step length is the window's distance per step, which
// for walking alone is the walk stride.
TEST_F(RAZStatsManagerTest, pacerFiguresComeFromThePendingWindow) {
    manager->isActive = true;
    addSteps(1, 8);
    runFor(5.0);
    EXPECT_EQ(config->currentStepsForPacer, 8u);
    EXPECT_FLOAT_EQ(config->currentStepLengthForPacer, config->walkStride);
    runFor(5.0);
    EXPECT_EQ(config->currentStepsForPacer, 0u);
    EXPECT_EQ(config->currentStepLengthForPacer, 0.0f);
    EXPECT_EQ(config->currentSteps.back(), 0.0f);
}

// Once the recording is over the walker stands: the meter falls back on the lap's average and
// the pacer hears no steps, as after any window without one, while the ticks go on.
TEST_F(RAZStatsManagerTest, theRecordingsEndLeavesTheCurrentValuesStanding) {
    manager->isActive = true;
    std::string text = "t,x,y,z\n";
    // The samples never change, so the recording adds no steps of its own, and the lap ends with
    // just the ten put in by hand. Its eight seconds end inside the second window: still playing
    // at 5 s, run out at 10 s.
    for (int i = 0; i <= 240; ++i) // eight seconds at 30 Hz
        text += std::to_string(i / 30.0) + ",0,0,-1\n";
    auto recording = platform::AccelRecording::parse(text, "end.csv");
    ASSERT_TRUE(recording.ok()) << recording.error().message;
    auto& accel = platform::Accelerometer::shared();
    accel.play(*recording, platform::now());
    addSteps(3, 10);
    runFor(5.0);
    ASSERT_FALSE(accel.hasRunOut());
    EXPECT_GT(config->currentLapSpeed, 0.0f);
    EXPECT_GT(config->currentStepsForPacer, 0u);
    runFor(5.0);
    ASSERT_TRUE(accel.hasRunOut());
    EXPECT_EQ(lap().getSteps(), 10u);
    EXPECT_EQ(config->currentLapSpeed, 0.0f);
    EXPECT_EQ(config->currentStepsForPacer, 0u);
    EXPECT_EQ(config->currentStepLengthForPacer, 0.0f);
    // A further minute of ticks must not bring back a speed or pacer steps.
    runFor(60.0);
    EXPECT_EQ(config->currentLapSpeed, 0.0f);
    EXPECT_EQ(config->currentStepsForPacer, 0u);
    // The accelerometer is shared by the whole process, so playback must not run on into later
    // tests.
    accel.stop();
}

// Being inactive stops only the graph: windows still reach the lap and the target alarm. The
// manager starts inactive here, is woken by notification, then put back.
TEST_F(RAZStatsManagerTest, inactiveApplicationStillStoresButDrawsNothing) {
    addSteps(2, 5);
    runFor(5.0);
    EXPECT_TRUE(config->currentSteps.empty());
    EXPECT_EQ(lap().getSteps(), 5u);
    platform::NotificationCenter::defaultCenter().post(platform::ApplicationNotifications::kDidBecomeActive);
    EXPECT_TRUE(manager->isActive);
    addSteps(2, 5);
    runFor(5.0);
    EXPECT_EQ(config->currentSteps.size(), 1u);
    platform::NotificationCenter::defaultCenter().post(platform::ApplicationNotifications::kWillResignActive);
    EXPECT_FALSE(manager->isActive);
    // While this is set, steps are still counted but no longer announced with `newStepUpdate`.
    EXPECT_TRUE(manager->isAccelDelayed);
    EXPECT_EQ(config->accelStatus, 4u);
    // The target alarm goes on counting what is stored.
    config->stopWatchState = 1;
    addSteps(1, 10);
    runFor(5.0);
    EXPECT_EQ(config->currentSteps.size(), 1u);
    EXPECT_GT(config->stopWatchMetersPassed, 0.0f);
    EXPECT_FLOAT_EQ(config->stopWatchActiveTimeSpent, 5.0f);
}

// Compares the whole list, so both order and repeats count. The resign-active name is expected
// three times and the become-active name twice; dropping a repeat fails the test.
TEST_F(RAZStatsManagerTest, observersAreRegisteredInTheirOrder) {
    using platform::ApplicationNotifications;
    const std::vector<std::string_view> expected = {
        "startNewLap",
        "resetCurrentLapStats",
        ApplicationNotifications::kWillResignActive.text(),
        "startCounting",
        "stopCounting",
        "accelTurnedOn",
        "gpsTurnedOn",
        "accelTurnedOff",
        "gpsTurnedOff",
        ApplicationNotifications::kWillResignActive.text(),
        ApplicationNotifications::kDidBecomeActive.text(),
        ApplicationNotifications::kWillResignActive.text(),
        ApplicationNotifications::kDidBecomeActive.text(),
        "updateAccelStatus",
        "gpsUpdated",
        "startNewDay",
        "updateCurrentLapStats",
        "startRawAccelerometer",
        "stopRawAccelerometer",
        "startHeartSensorMonitor",
        "stopHeartSensorMonitor",
    };
    std::vector<std::string_view> names;
    for (auto name : RAZStatsManager::observedNotifications())
        names.push_back(name.text());
    EXPECT_EQ(names, expected);
}

TEST_F(RAZStatsManagerTest, graphSeriesKeepTheLatest57Points) {
    for (int i = 0; i < 70; ++i)
        manager->addMainGraphCalories(1.0f, 5.0f, static_cast<float>(i + 1), 80);
    for (const auto* series :
         {&config->currentCalories, &config->currentSpeed, &config->currentSteps, &config->currentHeartrate})
        ASSERT_EQ(series->size(), 57u);
    // Of the step values 1 to 70, the oldest 13 have been dropped, so the series begins at 14.
    EXPECT_EQ(config->currentSteps.front(), 14.0f);
    // The calorie points are not stored as passed in. For an input of 1.0 they lie between 0.95
    // and 0.95 x 1.1 = 1.045, so the test checks a range.
    for (float calories : config->currentCalories) {
        EXPECT_GE(calories, 0.95f);
        EXPECT_LE(calories, 0.95f * 1.1f);
    }
}

TEST_F(RAZStatsManagerTest, startCountingStartsTheDetectorAndClearsPendingFigures) {
    auto& accel = platform::Accelerometer::shared();
    // Set to values other than their defaults, so the checks below prove that `startCounting`
    // really clears them.
    manager->accelDelayedSteps = 3;
    manager->accelSamplingTimer = 4;
    config->isGPSSynced = true;
    platform::NotificationCenter::defaultCenter().post(note::startCounting);
    // The shared accelerometer holds a plain pointer to an object the manager owns. `stopCounting`
    // must set it back to null, or it would outlive its target.
    EXPECT_EQ(accel.delegate, manager->zirezudiz.get());
    EXPECT_EQ(manager->accelDelayedSteps, 0u);
    EXPECT_EQ(manager->accelSamplingTimer, 0u);
    EXPECT_FALSE(config->isGPSSynced);
    EXPECT_EQ(config->accelStatus, 3u);
    platform::NotificationCenter::defaultCenter().post(note::stopCounting);
    EXPECT_EQ(accel.delegate, nullptr);
}

// After `deInit` neither ticks nor notifications have an effect: ten seconds add no lap time, and
// `startCounting` no longer sets the delegate. The fixture still destroys the manager afterwards,
// so destruction has to work after `deInit`.
TEST_F(RAZStatsManagerTest, deInitStopsTheTickAndTheObservers) {
    manager->deInit();
    runFor(10.0);
    EXPECT_EQ(lap().getTime(), 0u);
    platform::NotificationCenter::defaultCenter().post(note::startCounting);
    EXPECT_EQ(platform::Accelerometer::shared().delegate, nullptr);
}

} // namespace
