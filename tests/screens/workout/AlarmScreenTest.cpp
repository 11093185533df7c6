// The target alarm screen: the wheel and the target of each kind in both unit systems, what
// start, pause, reset and a target or kind change do to the state and the counters, the
// progress text, and the screen as the meter pushes it.

#include "model/Converter.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/workout/Stopwatch.h"
#include "screens/workout/StopwatchController.h"
#include "tests/engine/EngineTest.h"
#include "tests/screens/workout/MeterTest.h"
#include "tests/screens/workout/ScreenCheck.h"

#include <cmath>
#include <limits>

// Drives the alarm screen through its own controls and reads the outcome back from the shared
// config, which holds the kind, the targets, the counters and the state. A test writes config
// fields, lets the screen take them up through refresh or an action, and then compares config,
// notifications and what the screen shows. Throughout, kind 0 is calories, 1 distance and 2 active
// time; state 0 is stopped, 1 running and 2 completed; metricMode 1 means miles and 2 kilometres.
// Targets and counters persist between the cases of a loop, so each loop sets the fields its case
// depends on.
class AlarmScreenTest : public MeterTest {
protected:
    // Kilometres are set after the base set-up, so this value stands whatever the base chose;
    // tests that need miles overwrite it and refresh.
    void SetUp() override {
        MeterTest::SetUp();
        config->metricMode = 2;
    }
    // Reaches the screen the way a user does, through the meter's stopwatch button. The meter is
    // shown on the first call only if the test has not shown it yet, so config written before
    // open() is already in place when the screen first appears.
    StopwatchController& open() {
        if (!meter)
            showMeter();
        // Going back to the root without animation puts the meter's first page on top at once, so
        // the tap below starts from the same place however often open() is called.
        meter->popToRootViewControllerAnimated(false);
        meter->stopwatchButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        return *meter->stopwatchController;
    }
    // ASSERT_NE needs a function returning void, and on a null control it leaves this helper only:
    // the failure is recorded and the calling test carries on with its next line.
    static void tap(platform::Control* control) {
        ASSERT_NE(control, nullptr);
        control->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    }
    // Overwrites all three counters at once, so a test names even those it expects to stay
    // untouched. Time is in seconds here while its target is in minutes: 1200 here equals a target
    // of 20.
    void progress(float calories, float metres, float seconds) {
        config->stopWatchCaloriesBurned = calories;
        config->stopWatchMetersPassed = metres;
        config->stopWatchActiveTimeSpent = seconds;
    }
};

TEST_F(AlarmScreenTest, eachKindHasItsWheelAndHandsBackItsTarget) {
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t metricMode;
        int components;
        int rows0;
        int r0, r1;
        const char* title0;
        const char* title1;
        float calories, metres, minutes;
    };
    // Row to value, by kind: calories are (row + 1) × 10, so row 49 is 500; active time is 10 + 5
    // × row, so row 4 is 30 minutes; distance adds a whole-unit column and a tenths column, so
    // rows 3 and 5 are 3.5 km or 3.5 miles. The last three columns list every target, since
    // turning one kind's wheel must leave the other two at 500, 5000 and 120.
    const Case cases[] = {
        {"calories", 0, 2, 1, 1000, 49, 0, "500 Cal", "", 500, 5000, 120},
        {"distance metric", 1, 2, 2, 101, 3, 5, "3 km", "500 m", 500, 3500, 120},
        {"distance imperial", 1, 1, 2, 63, 3, 5, "3 ml", ".5", 500,
         (Converter::milesToKms(3.0f) + Converter::milesToKms(0.5f)) * 1000.0f, 120},
        {"active time", 2, 2, 1, 199, 4, 0, "30 min", "", 500, 5000, 30},
    };
    StopwatchController& screen = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        // Each case starts from the same targets, otherwise the distance chosen in one case would
        // show up as a change in the next.
        config->stopWatchCaloriesRequired = 500;
        config->stopWatchMetersRequired = 5000;
        config->stopWatchActiveTimeRequired = 120;
        // A unit change shows at the next refresh.
        screen.refresh();
        // The kind goes through the control rather than straight into config, so the screen's own
        // handler has to store it and rebuild the wheel's columns.
        screen.modeControl->userSelect(static_cast<int>(c.kind));
        EXPECT_EQ(config->stopWatchMode, c.kind);
        ASSERT_EQ(screen.picker->numberOfComponents(), c.components);
        EXPECT_EQ(screen.picker->numberOfRowsInComponent(0), c.rows0);
        EXPECT_EQ(screen.titleForRow(*screen.picker, c.r0, 0), c.title0);
        if (c.components == 2) {
            EXPECT_EQ(screen.titleForRow(*screen.picker, c.r1, 1), c.title1);
        }
        // Recording begins after the kind has been switched, so the counts below cover the wheel
        // alone: one settings post for each column turned, two for a distance and one for the
        // other kinds.
        PostRecorder posts({note::stopwatchSettingsUpdated, note::playClick});
        screen.picker->userSelectRow(c.r0, 0);
        if (c.components == 2)
            screen.picker->userSelectRow(c.r1, 1);
        EXPECT_FLOAT_EQ(config->stopWatchCaloriesRequired, c.calories);
        EXPECT_FLOAT_EQ(config->stopWatchMetersRequired, c.metres);
        EXPECT_FLOAT_EQ(config->stopWatchActiveTimeRequired, c.minutes);
        EXPECT_EQ(posts.count(note::stopwatchSettingsUpdated), static_cast<size_t>(c.components));
        EXPECT_EQ(posts.count(note::playClick), 0u) << "the wheel makes no click";
        // Shown again, the wheel stands where it was left.
        screen.refresh();
        EXPECT_EQ(screen.picker->selectedRowInComponent(0), c.r0);
        if (c.components == 2) {
            EXPECT_EQ(screen.picker->selectedRowInComponent(1), c.r1);
        }
    }
}

// Every row pair of the distance wheel, chosen by hand, is where the wheel stands again after
// the target is stored and read back; and moving only the tenth keeps the whole unit. In miles
// the stored metres of 7, 14, 28, 41, 56 and 57 mi read back just under the whole mile.
TEST_F(AlarmScreenTest, distanceWheelComesBackOnTheChosenRowsInBothUnitSystems) {
    struct Case {
        const char* name;
        uint32_t metricMode;
        int wholeRows;
    };
    const Case cases[] = {{"kilometres", 2, 101}, {"miles", 1, 63}};
    StopwatchController& screen = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        screen.refresh();
        screen.modeControl->userSelect(1);
        ASSERT_EQ(screen.picker->numberOfRowsInComponent(0), c.wholeRows);
        // Counts all the pairs that come back wrong, out of 101 × 10 in kilometres and 63 × 10 in
        // miles.
        int drifted = 0;
        for (int whole = 0; whole < c.wholeRows; ++whole) {
            for (int tenth = 0; tenth < 10; ++tenth) {
                screen.picker->userSelectRow(whole, 0);
                screen.picker->userSelectRow(tenth, 1);
                // The refresh makes the wheel take its rows from the stored metres again; without
                // it the check would merely see the rows just selected.
                screen.refresh();
                const bool back = screen.picker->selectedRowInComponent(0) == whole &&
                                  screen.picker->selectedRowInComponent(1) == tenth;
                // The short circuit raises the count only for a pair that drifted, and only the
                // first five are printed, so a systematic error gives a readable log while the
                // total below stays exact.
                if (!back && ++drifted <= 5)
                    ADD_FAILURE() << whole << " ." << tenth << " came back as "
                                  << screen.picker->selectedRowInComponent(0) << " ."
                                  << screen.picker->selectedRowInComponent(1);
            }
        }
        EXPECT_EQ(drifted, 0);
    }

    // 7 mi .0, then only the tenth moved to .2: 7.2 mi, not 6.2.
    config->metricMode = 1;
    screen.refresh();
    // Both columns are set first to make the stored target a plain 7 miles; the second move of the
    // tenth then has to find the whole unit again from those metres.
    screen.picker->userSelectRow(7, 0);
    screen.picker->userSelectRow(0, 1);
    screen.picker->userSelectRow(2, 1);
    EXPECT_FLOAT_EQ(config->stopWatchMetersRequired,
                    (Converter::milesToKms(7.0f) + Converter::milesToKms(0.2f)) * 1000.0f);
}

// A stored target whose tenth rounds up to 10 stands on the next whole unit, in kilometres as in
// miles: a target set in the other unit system reads just under a tenth boundary.
TEST_F(AlarmScreenTest, aTenthThatRoundsUpToTenCarriesInBothUnitSystems) {
    struct Case {
        const char* name;
        uint32_t metricMode;
        float metres;
        int whole, tenth;
    };
    // In the first case 0.6 mi is about 965.6 m, which is 9.66 tenths of a kilometre and rounds to
    // 10, so the wheel must show 1 and 0. Likewise 2.96 km has 9.6 tenths beyond its 2 whole units
    // and becomes 3 and 0. The miles case reaches its carry through float conversion there and
    // back.
    const Case cases[] = {
        {"0.6 mi read in kilometres", 2, Converter::milesToKms(0.6f) * 1000.0f, 1, 0},
        {"7 mi read back in miles", 1, Converter::milesToKms(7.0f) * 1000.0f, 7, 0},
        {"2.96 km", 2, 2960.0f, 3, 0},
    };
    StopwatchController& screen = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        // Kind and target are written straight into config, so the rows come from refresh alone
        // and no wheel movement stores a rounded target first.
        config->stopWatchMode = 1;
        config->stopWatchMetersRequired = c.metres;
        screen.refresh();
        EXPECT_EQ(screen.picker->selectedRowInComponent(0), c.whole);
        EXPECT_EQ(screen.picker->selectedRowInComponent(1), c.tenth);
    }
}

TEST_F(AlarmScreenTest, startPauseResetAndCompletionMoveTheStateAndCounters) {
    enum Button { Start, Reset };
    struct Case {
        const char* name;
        uint32_t kind;
        float metresRequired;
        uint32_t state;
        Button button;
        uint32_t stateAfter;
        bool zeroed;
        const char* startTitle;
    };
    // Start toggles: 0 goes to 1 with counters cleared, 1 goes to 0 with counters kept, and 2 goes
    // to 1 from zero. Reset clears in each state listed and stops a completed alarm, but a running
    // one runs on. With a 0.5 m target Start still clears the counters yet the state stays 0.
    // State 7 changes neither state nor counters.
    const Case cases[] = {
        {"start from stopped begins at zero", 0, 5000, 0, Start, 1, true, "Pause"},
        {"pause keeps the counters", 0, 5000, 1, Start, 0, false, "Start"},
        {"restart after completion", 0, 5000, 2, Start, 1, true, "Pause"},
        {"a distance under a metre cannot start", 1, 0.5f, 0, Start, 0, true, "Start"},
        {"reset while running keeps running", 0, 5000, 1, Reset, 1, true, "Pause"},
        {"reset when completed stops", 0, 5000, 2, Reset, 0, true, "Start"},
        {"reset when stopped stays stopped", 0, 5000, 0, Reset, 0, true, "Start"},
        {"an unknown state is left alone", 0, 5000, 7, Start, 7, false, "Start"},
    };
    StopwatchController& screen = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->stopWatchMode = c.kind;
        config->stopWatchMetersRequired = c.metresRequired;
        config->stopWatchState = c.state;
        // Non-zero counters in all three fields let the checks tell a cleared counter from a kept
        // one, whichever kind is selected.
        progress(100.0f, 250.0f, 600.0f);
        PostRecorder posts({note::playClick, note::stopwatchSettingsUpdated});
        tap(c.button == Start ? screen.startButton : screen.resetButton);
        EXPECT_EQ(config->stopWatchState, c.stateAfter);
        EXPECT_EQ(config->stopWatchCaloriesBurned, c.zeroed ? 0.0f : 100.0f);
        EXPECT_EQ(config->stopWatchMetersPassed, c.zeroed ? 0.0f : 250.0f);
        EXPECT_EQ(config->stopWatchActiveTimeSpent, c.zeroed ? 0.0f : 600.0f);
        // Comparing the whole list fixes both order and number: one click, then one settings
        // update, even when the start is refused or the state is unknown.
        EXPECT_EQ(posts.order(),
                  (std::vector<platform::NotificationName>{note::playClick, note::stopwatchSettingsUpdated}));
        EXPECT_EQ(screen.startButton->currentTitle(), c.startTitle);
        // The progress text is hidden in state 0 alone; the unknown state 7 leaves it visible
        // although the button reads Start.
        EXPECT_EQ(screen.pregressLabel->isHidden(), c.stateAfter == 0);
    }
}

TEST_F(AlarmScreenTest, aTargetOrKindThatProgressAlreadyMeetsZeroesThatCounter) {
    StopwatchController& screen = open();
    struct Case {
        const char* name;
        uint32_t state;
        int minuteRow; // 10 + 5 × row minutes
        uint32_t stateAfter;
        float secondsAfter;
    };
    // 1200 s spent is 20 minutes.
    const Case cases[] = {
        {"30 minutes is still ahead", 1, 4, 1, 1200},
        {"20 minutes is met: zeroed and stopped", 1, 2, 0, 0},
        {"met also when completed", 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->stopWatchMode = 2;
        config->stopWatchState = c.state;
        progress(100.0f, 250.0f, 1200.0f);
        screen.refresh();
        screen.picker->userSelectRow(c.minuteRow, 0);
        EXPECT_EQ(config->stopWatchState, c.stateAfter);
        EXPECT_EQ(config->stopWatchActiveTimeSpent, c.secondsAfter);
        EXPECT_EQ(config->stopWatchCaloriesBurned, 100.0f) << "other counters stay";
    }

    // Switching the kind while running zeroes only the met counter and keeps running...
    config->stopWatchState = 1;
    config->stopWatchCaloriesRequired = 50.0f;
    progress(100.0f, 250.0f, 60.0f);
    screen.modeControl->userSelect(0);
    EXPECT_EQ(config->stopWatchState, 1u);
    EXPECT_EQ(config->stopWatchCaloriesBurned, 0.0f);
    EXPECT_EQ(config->stopWatchMetersPassed, 250.0f);
    // ...except onto a distance below one metre.
    config->stopWatchMetersRequired = 0.0f;
    screen.modeControl->userSelect(1);
    EXPECT_EQ(config->stopWatchState, 0u);
}

TEST_F(AlarmScreenTest, progressTextFollowsTheStatsAndTheCompletedAlarm) {
    StopwatchController& screen = open();
    config->stopWatchMode = 1;
    config->stopWatchMetersRequired = 5000.0f;
    config->stopWatchState = 1;
    // The bar is progress over target: 1300 of 5000 m gives 0.26, and the 2500 m set below gives
    // 0.5.
    progress(0.0f, 1300.0f, 0.0f);
    screen.refresh();
    EXPECT_EQ(screen.pregressLabel->text(), "Current progress: 1.3 of 5.0 km");
    EXPECT_EQ(screen.pregressLabel->textColor(), platform::Color::greenColor());
    EXPECT_FLOAT_EQ(screen.progressBar->progress(), 0.26f);
    config->stopWatchMetersPassed = 2500.0f;
    // No refresh is called here: the notification itself must bring the new distance to the
    // screen.
    platform::post(note::statsUpdated);
    EXPECT_FLOAT_EQ(screen.progressBar->progress(), 0.5f);
    // The metres stay as they are and only the text is converted: 2500 m is about 1.55 mi, shown
    // as 1.6, and 5000 m is about 3.11 mi, shown as 3.1.
    config->metricMode = 1;
    screen.refresh();
    EXPECT_EQ(screen.pregressLabel->text(), "Current progress: 1.6 of 3.1 ml");

    // The longest text the wheel allows fits its label.
    config->stopWatchMode = 0;
    // The calorie wheel's last row, 999, stands for 10000, so progress and target both have five
    // digits here.
    config->stopWatchCaloriesRequired = 10000.0f;
    progress(10000.0f, 0.0f, 0.0f);
    screen.refresh();
    ASSERT_EQ(screen.pregressLabel->text(), "Current progress: 10000 of 10000 Calories");
    EXPECT_LE(screen.pregressLabel->font().measure(screen.pregressLabel->text()).width,
              screen.pregressLabel->frame().width());
    config->stopWatchMode = 1;
    config->metricMode = 2;
    // Back to half the distance target, so the alarm is still short of its goal until the counter
    // is raised below.
    progress(0.0f, 2500.0f, 0.0f);
    screen.refresh();
    config->metricMode = 1;
    screen.refresh();

    // The model completes it; the screen says so whatever the kind.
    Stopwatch stopwatch(*config);
    // Exactly the target, not beyond it: equality has to be enough for the model to move the state
    // from 1 to 2 while time runs.
    config->stopWatchMetersPassed = 5000.0f;
    run(1.0);
    EXPECT_EQ(config->stopWatchState, 2u);
    EXPECT_EQ(meter->topViewController(), &screen);
    screen.refresh();
    EXPECT_EQ(screen.pregressLabel->text(), "Completed!");
    EXPECT_EQ(screen.pregressLabel->textColor(), platform::Color::redColor());
    EXPECT_FLOAT_EQ(screen.progressBar->progress(), 1.0f);
    EXPECT_EQ(screen.startButton->currentTitle(), "Start");
    // Started again, the progress is green once more.
    tap(screen.startButton);
    EXPECT_EQ(screen.pregressLabel->text(), "Current progress: 0.0 of 3.1 ml");
    EXPECT_EQ(screen.pregressLabel->textColor(), platform::Color::greenColor());
}

TEST_F(AlarmScreenTest, storedTargetsOutsideTheWheelShowWithoutFailing) {
    const float odd[] = {-1e9f,
                         -5.0f,
                         0.0f,
                         1e12f,
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    StopwatchController& screen = open();
    // Kind 7 is none of the known kinds, so the screen must also cope with having no wheel to
    // choose for it.
    for (uint32_t kind : {0u, 1u, 2u, 7u})
        for (float value : odd) {
            config->stopWatchMode = kind;
            config->stopWatchCaloriesRequired = value;
            config->stopWatchMetersRequired = value;
            config->stopWatchActiveTimeRequired = value;
            screen.refresh();
            // Row checks make sense only when the wheel has a column; with none there is no
            // selected row to compare.
            if (screen.picker->numberOfComponents() > 0) {
                EXPECT_GE(screen.picker->selectedRowInComponent(0), 0);
                EXPECT_LT(screen.picker->selectedRowInComponent(0),
                          screen.picker->numberOfRowsInComponent(0));
            }
            // The stored target stays until the wheel moves.
            EXPECT_TRUE(config->stopWatchCaloriesRequired == value || std::isnan(value));
        }
}

TEST_F(AlarmScreenTest, alarmScreenShowsWithoutOverlaps) {
    // Set before the screen opens, so its first showing must already pick up the running state and
    // the counter, with 123.4 shown as 123.
    config->stopWatchMode = 0;
    config->stopWatchState = 1;
    progress(123.4f, 0.0f, 0.0f);
    StopwatchController& screen = open();
    run(0.5);
    std::string dump = writeScreen(*window, "alarm");
    EXPECT_NE(dump.find("Current progress: 123 of 500 Calories"), std::string::npos) << dump;
    expectNoOverlappingLabels(screen.view());
}
