// The target alarm model and the modal screens the meter and the shell present.

#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "screens/workout/FirstTimeTips.h"
#include "screens/workout/LockWarning.h"
#include "screens/workout/Stopwatch.h"
#include "screens/workout/StopwatchController.h"
#include "tests/screens/workout/MeterTest.h"

// Runs a new Stopwatch per case against the fixture's config and compares what was posted, the
// state and the timer. Mode 0 weighs calories, 1 metres and 2 active time. Reaching the target
// exactly completes the alarm: 500 of 500 calories does, 499 does not. A mode outside those three
// leaves it running even with huge values.
TEST_F(MeterTest, alarmCompletesOnceWhenTheTargetIsReached) {
    struct Case {
        const char* name;
        uint32_t mode;
        float calories, meters, seconds;
        bool completes;
    };
    const Case cases[] = {
        {"calories equal to the target", 0, 500, 0, 0, true},
        {"calories short", 0, 499, 0, 0, false},
        {"distance", 1, 0, 5000, 0, true},
        {"active time in minutes, not seconds", 2, 0, 0, 1799, false},
        {"active time reached", 2, 0, 0, 1800, true},
        {"unknown kind never completes", 3, 1e6f, 1e6f, 1e6f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The config outlives each case, and a completed one leaves the state at 2, so the running
        // state 1 has to be set again before the next stopwatch is built.
        config->stopWatchState = 1;
        config->stopWatchMode = c.mode;
        config->stopWatchCaloriesRequired = 500.0f;
        config->stopWatchMetersRequired = 5000.0f;
        // The target is in minutes while the time spent is in seconds: 30 * 60 = 1800, so 1799
        // falls one second short.
        config->stopWatchActiveTimeRequired = 30.0f;
        config->stopWatchCaloriesBurned = c.calories;
        config->stopWatchMetersPassed = c.meters;
        config->stopWatchActiveTimeSpent = c.seconds;
        PostRecorder posts({note::playStopwatch, note::stopwatchSettingsUpdated, note::popToMeterController,
                            note::popToStopwatchController});
        Stopwatch stopwatch(*config);
        EXPECT_TRUE(stopwatch.timer.isValid());
        // One second is enough for a tick in the tests below. Waiting three leaves room for a
        // second completion, which would show up as repeated posts.
        run(3.0);
        if (c.completes) {
            // Comparing the whole list fixes both the order of the four posts and that each is
            // sent once.
            EXPECT_EQ(posts.order(), (std::vector<platform::NotificationName>{
                                         note::playStopwatch, note::stopwatchSettingsUpdated,
                                         note::popToMeterController, note::popToStopwatchController}));
            EXPECT_EQ(config->stopWatchState, 2u);
            EXPECT_FALSE(stopwatch.timer.isValid());
        } else {
            EXPECT_TRUE(posts.order().empty());
            EXPECT_EQ(config->stopWatchState, 1u);
            EXPECT_TRUE(stopwatch.timer.isValid());
        }
    }
}

// Follows one timer through its life: none in state 0, started by the button, kept through a
// settings post, ended after a stop, and not started again once the model is shut down.
TEST_F(MeterTest, alarmTimerFollowsTheState) {
    config->stopWatchState = 0;
    config->stopWatchCaloriesRequired = 100.0f;
    Stopwatch stopwatch(*config);
    EXPECT_FALSE(stopwatch.timer.isValid());

    showMeter();
    meter->stopwatchButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    StopwatchController& screen = *meter->stopwatchController;
    auto press = [&] {
        screen.startButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    };
    press();
    ASSERT_TRUE(stopwatch.timer.isValid());
    // A replaced timer would come with a new fire date, so an equal date after the post shows that
    // the running timer was left alone.
    platform::Date firing = stopwatch.timer.fireDate();
    platform::NotificationCenter::defaultCenter().post(note::stopwatchSettingsUpdated);
    EXPECT_EQ(stopwatch.timer.fireDate(), firing) << "a running alarm keeps its one timer";

    // The same button now stops the alarm. The timer stays valid right after the press and is
    // found ended only once the run below has let it tick.
    press();
    EXPECT_TRUE(stopwatch.timer.isValid()) << "a stop ends the timer at its next tick";
    run(1.0);
    EXPECT_FALSE(stopwatch.timer.isValid());
    // This press would start the alarm as the first one did. After deInit the model no longer
    // answers it.
    stopwatch.deInit();
    press();
    EXPECT_FALSE(stopwatch.timer.isValid());
}

// Starts the alarm, then opens the daily goal screen, so that another screen is in front when the
// target is reached.
TEST_F(MeterTest, aCompletedAlarmBringsItsScreenToTheFront) {
    showMeter();
    Stopwatch stopwatch(*config);
    meter->stopwatchButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    meter->stopwatchController->startButton->sendActionsForControlEvents(
        platform::ControlEvent::TouchUpInside);
    meter->popToRootViewControllerAnimated(false);
    meter->dailyGoalButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    // Meets the calorie target exactly, which is enough to complete. The test leaves the mode as
    // the fixture has it.
    config->stopWatchCaloriesBurned = config->stopWatchCaloriesRequired;
    run(1.0);
    EXPECT_EQ(config->stopWatchState, 2u);
    // The root and the stopwatch screen make two. Three would mean that the stopwatch had been
    // pushed on top of the daily goal screen instead of taking its place.
    ASSERT_EQ(meter->viewControllers().size(), 2u);
    EXPECT_EQ(meter->topViewController(), meter->stopwatchController.get());
    meter->popToRootViewControllerAnimated(false);
    EXPECT_TRUE(meter->bellSign->isHighlighted());
    EXPECT_EQ(meter->bellSign->highlightedImage()->name(), "raz_stridebar_alarm_red.png");
}

// Both buttons close the warning, but only the second also sets the timeout to 0. Starting from 15
// makes it visible whether a button touched the setting.
TEST_F(MeterTest, lockWarningButtons) {
    showMeter();
    config->lockDetectorTimeout = 15;
    LockWarning warning(*config);
    ASSERT_NE(warning.lockDetectorDismissButton, nullptr);
    ASSERT_NE(warning.lockDetectorDoNotShowButton, nullptr);
    EXPECT_EQ(warning.lockDetectorDoNotShowButton->title(), "Do not show again");
    EXPECT_EQ(warning.lockWarningOopsLabel->text(), "Oops!");
    EXPECT_EQ(warning.dontLockImage->image()->name(), "raz_tips_dont_press_sleep.png");

    tabs->presentModalViewController(warning, false);
    warning.lockDetectorDismissButton->tap();
    EXPECT_EQ(tabs->modalViewController(), nullptr);
    EXPECT_EQ(config->lockDetectorTimeout, 15u);

    // Presents the same object a second time, so closing it must leave it fit to be shown again.
    tabs->presentModalViewController(warning, false);
    warning.lockDetectorDoNotShowButton->tap();
    EXPECT_EQ(tabs->modalViewController(), nullptr);
    EXPECT_EQ(config->lockDetectorTimeout, 0u);
}

TEST_F(MeterTest, firstTimeTipsDismissAndAnnounceIt) {
    showMeter();
    FirstTimeTips tips(*config);
    EXPECT_EQ(tips.titleLabel->text(), "Accelerometer tips");
    EXPECT_EQ(tips.bg->image()->name(), "raz_stridebar_full_background.png");
    EXPECT_EQ(tips.lockThePocketImage->image()->name(), "raz_tips_lock_the_pocket.png");
    // Recording begins before the tips are shown, so the count covers everything posted from
    // presenting to closing.
    PostRecorder posts({note::firstTimeTipsDismissed});
    tabs->presentModalViewController(tips, false);
    tips.dismissButton->tap();
    EXPECT_EQ(tabs->modalViewController(), nullptr);
    EXPECT_EQ(posts.count(note::firstTimeTipsDismissed), 1u);

    // The flag is changed before a second instance is built, and that one comes up without a
    // background picture.
    config->doUseNewTheme = false;
    FirstTimeTips classic(*config);
    EXPECT_EQ(classic.bg->image(), nullptr);
}
