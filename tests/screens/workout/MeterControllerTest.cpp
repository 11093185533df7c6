// Workout control: start, pause, the start countdown, and the lock button and unlock settings.

#include "engine/RAZStatsManager.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "screens/workout/StopwatchController.h"
#include "tests/screens/workout/MeterTest.h"

#include <string>
#include <vector>

namespace {

// The button's handlers have run by the time this returns, so the tests check their effects on the
// next line and call run() only for what depends on timers.
void tap(platform::Button* button) {
    ASSERT_NE(button, nullptr);
    button->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
}

} // namespace

TEST_F(MeterTest, firstAppearanceLoadsTheInterfaceUnderTheRootScreen) {
    showMeter();
    ASSERT_EQ(meter->viewControllers().size(), 1u);
    EXPECT_EQ(meter->topViewController(), meter->meterController.get());
    EXPECT_TRUE(meter->isNibLoaded);
    EXPECT_TRUE(meter->isNavigationBarHidden());
    EXPECT_EQ(meter->meterController->viewIfLoaded(), meter->mainView);
    // The colour is taken from the label at load. The countdown turns the label red and needs this
    // value to put it back.
    EXPECT_EQ(meter->bigOrigColor, meter->bigLabel->textColor());
}

TEST_F(MeterTest, setPausePostsInOrderAndKeepsTheCountdownFlagDown) {
    // The recorder is made before the meter, so a listed notification posted while the meter is
    // constructed would show up in the order as well.
    PostRecorder posts({note::enableIdleTimer, note::disableIdleTimer, note::disableProximityMonitoring,
                        note::stopCounting, note::startCounting, note::playStart, note::updateBadges});
    meter = std::make_unique<MeterController>(*config, nullptr);
    // Set by hand, as if a countdown had left it on: starting without a countdown has to clear it,
    // or the steps would go on being dropped.
    config->isAccelSuspended = true;
    meter->setPause(false);
    EXPECT_FALSE(config->isPaused);
    EXPECT_FALSE(config->isAccelSuspended);
    meter->setPause(true);
    EXPECT_TRUE(config->isPaused);
    // The first four posts belong to setPause(false) and the last four to setPause(true). The
    // whole sequence is compared, so an extra, missing or swapped post fails too.
    EXPECT_EQ(posts.order(), (std::vector<platform::NotificationName>{
                                 note::disableIdleTimer, note::playStart, note::startCounting,
                                 note::updateBadges, note::enableIdleTimer, note::disableProximityMonitoring,
                                 note::stopCounting, note::updateBadges}));
}

TEST_F(MeterTest, countdownShowsFiveToOneAndHoldsStepsOffForFiveSeconds) {
    config->isPaused = true;
    config->doPauseBeforeStart = true;
    showMeter();
    // Meter and engine share one config: isAccelSuspended, set by the meter's countdown, is what
    // makes the engine drop the steps offered below.
    RAZStatsManager engine(*config);
    PostRecorder posts({note::startCounting, note::playTick});

    tap(meter->startButton);
    // Counting starts with the tap and not at the end of the countdown; only the steps are held
    // off in the meantime.
    EXPECT_EQ(posts.count(note::startCounting), 1u);
    EXPECT_TRUE(meter->isCountDown);
    EXPECT_TRUE(config->isAccelSuspended);
    EXPECT_EQ(meter->bigLabel->text(), "5");
    EXPECT_EQ(meter->bigLabel->textColor(), platform::Color::redColor());
    EXPECT_EQ(meter->bigDescLabel->text(), "Countdown");

    std::vector<std::string> shown;
    for (int second = 1; second <= 4; ++second) {
        // One step is offered in each second of the countdown, and all of them have to be lost:
        // currentLapSteps is still 0 after the loop.
        engine.accelAddStep(1);
        run(1.0);
        shown.push_back(meter->bigLabel->text());
        EXPECT_TRUE(config->isAccelSuspended) << "after tick " << second;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"4", "3", "2", "1"}));
    EXPECT_EQ(posts.count(note::playTick), 4u);
    EXPECT_EQ(config->currentLapSteps, 0u);

    // The fifth second ends the countdown without a sound, so five seconds give four ticks, one
    // for each number from 4 to 1.
    run(1.0);
    EXPECT_FALSE(meter->isCountDown);
    EXPECT_FALSE(config->isAccelSuspended);
    EXPECT_FALSE(meter->countDownTimer.isValid());
    EXPECT_EQ(posts.count(note::playTick), 4u);
    EXPECT_EQ(meter->bigLabel->textColor(), meter->bigOrigColor);

    engine.accelAddStep(1);
    EXPECT_EQ(config->currentLapSteps, 1u);
    EXPECT_EQ(meter->stepsLabel->text(), "1");
    // This is the step count, though the last countdown number was also 1. The colour checked
    // above tells the two apart.
    EXPECT_EQ(meter->bigLabel->text(), "1");
}

// A pause by notification (an export, the idle stop) during the countdown ends it: left running,
// its ticks would write 2 and 1 into the big display under the caption of the steps counted.
TEST_F(MeterTest, stoppingCountingEndsARunningCountdown) {
    config->isPaused = true;
    config->doPauseBeforeStart = true;
    config->bigDisplayMode = 0;
    showMeter();
    PostRecorder posts({note::playTick});
    tap(meter->startButton);
    // Two seconds take the display from 5 to 3 and leave three seconds that could still tick.
    run(2.0);
    ASSERT_EQ(posts.count(note::playTick), 2u);

    // A count that no countdown number can be mistaken for.
    config->currentLapSteps = 127;
    platform::NotificationCenter::defaultCenter().post(note::stop);
    EXPECT_TRUE(config->isPaused);
    EXPECT_FALSE(meter->isCountDown);
    EXPECT_FALSE(meter->countDownTimer.isValid());
    EXPECT_FALSE(config->isAccelSuspended);
    EXPECT_FALSE(meter->startButton->isSelected());
    // The display is checked at the stop and after each of the next four seconds, which is longer
    // than the three the countdown had left, so a timer still running would be caught here or by
    // the tick count below.
    for (int second = 0; second <= 4; ++second) {
        SCOPED_TRACE(second);
        EXPECT_EQ(meter->bigDescLabel->text(), "Steps");
        EXPECT_EQ(meter->bigLabel->text(), "127");
        EXPECT_EQ(meter->bigLabel->textColor(), meter->bigOrigColor);
        run(1.0);
    }
    EXPECT_EQ(posts.count(note::playTick), 2u);
}

TEST_F(MeterTest, startButtonDuringTheCountdownPausesAndReleasesTheAccelerometer) {
    config->isPaused = true;
    config->doPauseBeforeStart = true;
    showMeter();
    tap(meter->startButton);
    run(1.0);
    // Made after the first tap, so it records only what the second one posts.
    PostRecorder posts({note::stopCounting, note::playClick});
    // The meter already counts as running during the countdown, so the same button now takes the
    // way of a pause.
    tap(meter->startButton);
    EXPECT_FALSE(meter->countDownTimer.isValid());
    EXPECT_FALSE(meter->isCountDown);
    EXPECT_FALSE(config->isAccelSuspended);
    EXPECT_TRUE(config->isPaused);
    EXPECT_EQ(posts.count(note::stopCounting), 1u);
    // The display showed 4 after one second; the stop puts the lap's step count back in its place.
    EXPECT_EQ(meter->bigLabel->text(), "0");
    EXPECT_FALSE(meter->startButton->isSelected());
}

// The engine ends the lap's time at a stop, with the seconds since its last tick unless the
// countdown holds the accelerometer: a stop that calls the countdown off tells the engine while
// the hold is on, then lifts it, by the start button and by the notification alike.
TEST_F(MeterTest, aStopDuringTheCountdownAddsNoneOfItsSecondsToTheLap) {
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "the start button" : "the stop notification");
        config->isPaused = true;
        config->doPauseBeforeStart = true;
        // A fresh day for each pass, so the second way of stopping doesn't start from the lap of
        // the first.
        config->day = std::make_unique<Day>();
        showMeter();
        RAZStatsManager engine(*config);
        run(0.25); // the tap falls between two of the engine's ticks
        tap(meter->startButton);
        ASSERT_TRUE(config->isAccelSuspended);
        run(2.5);
        bool heldAtStop = false;
        // The observer notes the state of the hold at the very moment stopCounting is posted.
        // Afterwards the hold is lifted in any case, so the order couldn't be seen from the final
        // state.
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            this, note::stopCounting,
            [&](const platform::Notification&) { heldAtStop = config->isAccelSuspended; });
        // Read right before the stop, so the comparison below shows just what the stop itself adds
        // to the lap. Up to then the countdown has run for 2.5 of its 5 seconds.
        const double before = config->day->getCurrentLap().timeWalk;
        if (byButton)
            tap(meter->startButton);
        else
            platform::NotificationCenter::defaultCenter().post(note::stop);
        EXPECT_TRUE(heldAtStop) << "the engine was told of the stop after the hold was lifted";
        EXPECT_FALSE(config->isAccelSuspended);
        EXPECT_DOUBLE_EQ(config->day->getCurrentLap().timeWalk, before)
            << "countdown seconds counted as walked";
        token = {};
        closeMeter();
    }
}

TEST_F(MeterTest, lockButtonAndUnlockFollowTheSettings) {
    struct Case {
        const char* name;
        bool startOnLock, pauseBeforeStart, pausedBefore, pauseOnUnlock;
        bool pausedWhenLocked, countdownWhenLocked, pausedAfterUnlock;
    };
    // A countdown on locking needs startOnLock, the pause before the start and a meter that is
    // paused. The fourth row differs from the third only in a meter that already counts, and gets
    // no countdown.
    const Case cases[] = {
        {"lock only", false, false, true, false, true, false, true},
        {"start on lock", true, false, true, false, false, false, false},
        {"start on lock with countdown", true, true, true, false, false, true, false},
        {"no countdown while counting: no steps dropped", true, true, false, false, false, false, false},
        {"pause on unlock", true, true, true, true, false, true, true},
        {"pause on unlock while counting", false, false, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->isPaused = c.pausedBefore;
        config->startOnLock = c.startOnLock;
        config->doPauseBeforeStart = c.pauseBeforeStart;
        config->pauseOnUnlock = c.pauseOnUnlock;
        config->isScreenLocked = false;
        showMeter();
        PostRecorder posts({note::manualLockScreen, note::enableProximityMonitoring, note::playTick});

        tap(meter->lockScreenButton);
        EXPECT_EQ(posts.count(note::manualLockScreen), 1u);
        EXPECT_EQ(posts.count(note::enableProximityMonitoring), c.startOnLock ? 1u : 0u);
        // The tap only asks for the lock. The test plays the other side itself, setting the flag
        // first and then posting meterLockScreen, and does the same for the unlock.
        config->isScreenLocked = true;
        platform::NotificationCenter::defaultCenter().post(note::meterLockScreen);
        EXPECT_EQ(config->isPaused, c.pausedWhenLocked);
        EXPECT_EQ(meter->isCountDown, c.countdownWhenLocked);
        EXPECT_TRUE(meter->startButton->isHidden());

        // Unlocking comes two seconds into a possible countdown, after its second tick, so the
        // five seconds that follow show whether it goes on or was stopped.
        run(2.0);
        config->isScreenLocked = false;
        platform::NotificationCenter::defaultCenter().post(note::meterUnlockScreen);
        EXPECT_EQ(config->isPaused, c.pausedAfterUnlock);
        EXPECT_FALSE(meter->startButton->isHidden());
        run(5.0);
        // A countdown is stopped by the pause on unlock; otherwise it sounds its four ticks.
        EXPECT_EQ(posts.count(note::playTick),
                  c.countdownWhenLocked && !c.pauseOnUnlock ? 4u : 2u * c.countdownWhenLocked);
        closeMeter();
    }
}

TEST_F(MeterTest, pressesWhileLockedAreIgnored) {
    showMeter();
    config->isScreenLocked = true;
    PostRecorder posts({note::playClick, note::manualLockScreen});
    tap(meter->stopwatchButton);
    tap(meter->startButton);
    EXPECT_EQ(posts.count(note::playClick), 0u);
    EXPECT_EQ(meter->viewControllers().size(), 1u);
    // The meter was running, so a start button that still worked would have paused it.
    EXPECT_FALSE(config->isPaused);
}

TEST_F(MeterTest, memoryWarningUnloadsOnlyWhileAnotherTabIsShown) {
    showMeter();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::Application::kDidReceiveMemoryWarning);
    EXPECT_TRUE(meter->isNibLoaded);

    // The meter has to be off screen for the warning to take effect, so a second tab is added and
    // selected.
    tabs->setViewControllers({meter.get(), &otherTab}, false);
    tabs->setSelectedIndex(1);
    center.post(platform::Application::kDidReceiveMemoryWarning);
    EXPECT_FALSE(meter->isNibLoaded);
    EXPECT_EQ(meter->stepsLabel, nullptr);
    EXPECT_EQ(meter->meterController->viewIfLoaded(), nullptr);
    // Figures that arrive meanwhile touch nothing.
    center.post(note::averageStatsUpdated);

    PostRecorder posts({note::showBusyIndicator, note::hideBusyIndicator});
    // Coming back shows the busy indicator at once but only schedules the load, so the interface
    // is still missing until run() lets time pass.
    tabs->setSelectedIndex(0);
    EXPECT_EQ(posts.count(note::showBusyIndicator), 1u);
    EXPECT_FALSE(meter->isNibLoaded);
    run(0.1);
    EXPECT_TRUE(meter->isNibLoaded);
    EXPECT_EQ(posts.count(note::hideBusyIndicator), 1u);
    tabs->setSelectedIndex(0);
}

// Appearing twice before the delayed load ran used to load two interfaces, the first one's views
// staying on show under the second one's outlets.
TEST_F(MeterTest, theInterfaceLoadsOnceHoweverOftenTheMeterAppears) {
    // Built by hand, since the meter has to appear twice with no time passing in between: once
    // when the window is shown and again when its tab is selected after the other one. The first
    // run() comes after both.
    meter = std::make_unique<MeterController>(*config, nullptr);
    tabs = std::make_unique<platform::TabBarController>();
    tabs->setViewControllers({meter.get(), &otherTab}, false);
    window = std::make_unique<platform::Window>();
    window->setRootViewController(tabs.get());
    window->makeKeyAndVisible();
    tabs->setSelectedIndex(1);
    tabs->setSelectedIndex(0);
    run(0.2);
    ASSERT_TRUE(meter->isNibLoaded);
    platform::View* loaded = meter->mainView;
    // Called directly with the interface already loaded, it has to leave the views as they are.
    meter->loadNibBackground();
    EXPECT_EQ(meter->mainView, loaded);
    ASSERT_NE(meter->graphView, nullptr);
    EXPECT_EQ(meter->graphView->subviews().size(), 1u);
}

TEST_F(MeterTest, popToStopwatchPushesItOnlyOnceCreated) {
    showMeter();
    auto& center = platform::NotificationCenter::defaultCenter();
    // The stopwatch screen is made by the first press of its button. Until then the notification
    // finds nothing to go to and leaves the stack alone.
    center.post(note::popToStopwatchController);
    EXPECT_EQ(meter->viewControllers().size(), 1u);

    tap(meter->stopwatchButton);
    tap(meter->dailyGoalButton);
    // The root, the stopwatch and the daily goal. Going back to the stopwatch takes off only the
    // last, which leaves two.
    ASSERT_EQ(meter->viewControllers().size(), 3u);
    center.post(note::popToStopwatchController);
    ASSERT_EQ(meter->viewControllers().size(), 2u);
    EXPECT_EQ(meter->topViewController(), meter->stopwatchController.get());
    EXPECT_FALSE(meter->isNavigationBarHidden());
}

// Height and weight are each left out in turn, so either one missing is enough to keep the button
// selected.
TEST_F(MeterTest, helpButtonIsSelectedUntilTheProfileIsComplete) {
    config->height = 0.0f;
    config->weights = {70.0f};
    showMeter();
    EXPECT_TRUE(meter->helpButton->isSelected());
    config->height = 1.8f;
    config->weights.clear();
    // The button follows the config only when the meter refreshes, so each change is followed by a
    // refresh().
    meter->refresh();
    EXPECT_TRUE(meter->helpButton->isSelected());
    config->weights = {70.0f};
    meter->refresh();
    EXPECT_FALSE(meter->helpButton->isSelected());
}
