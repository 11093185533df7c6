// Today's goal screen: each mode's wheel and goal, the progress text, bar and riding label, the
// share message, the unit cases the wheel cannot show exactly, and two instances kept in step.

#include "model/Converter.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/Button.h"
#include "screens/workout/TodaysGoalController.h"
#include "sharing/TwitMessage.h"
#include "tests/engine/EngineTest.h"
#include "tests/screens/workout/MeterTest.h"
#include "tests/screens/workout/ScreenCheck.h"

// Runs today's goal screen against Config, checking what it draws from the day's totals and goals
// and what its wheels write back. A test fills Config first and then makes the screen read it
// through refresh(), a mode selection or a posted statsUpdated, because plain writes to Config's
// fields notify nobody. Units are metric from the start, so expected texts are in km unless a case
// switches them. Tests that need a share object or a second instance push a local controller on
// the meter's stack and pop it before it goes out of scope.
class GoalScreenTest : public MeterTest {
protected:
    void SetUp() override {
        MeterTest::SetUp();
        config->metricMode = 2;
    }
    TodaysGoalController& open() {
        // The meter is shown on the first call only, so a test may put its totals and settings
        // into Config before calling open().
        if (!meter)
            showMeter();
        // Pressing the goal button must start from the meter itself, so any screen left on the
        // stack goes first.
        meter->popToRootViewControllerAnimated(false);
        meter->dailyGoalButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        return *meter->todaysGoalController;
    }
    // Today's totals: a lap of `metres`, `calories` and `seconds` of walking.
    void today(float metres, float calories, double seconds) {
        // A fresh Day makes the totals exact instead of adding to those of an earlier case. An
        // open screen keeps its old drawing until the caller refreshes it or posts statsUpdated.
        config->day = std::make_unique<Day>();
        config->day->addDistance(metres);
        config->day->addCalories(calories);
        config->day->addTime(seconds);
    }
};

// The goals are never set here, so the expected texts rest on the starting ones of 5000 m, 500 Cal
// and 120 min. 2700 s is 45 min, giving 45 / 120 = 0.375. The calorie text drops the fraction,
// while the bar keeps it: "123 Cal" stands beside 123.4 / 500 = 0.2468.
TEST_F(GoalScreenTest, eachModeShowsItsGoalAndProgress) {
    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t metricMode;
        const char* done;
        const char* goal;
        // The -1 of the "off" case is never compared, since the loop moves on once the controls
        // are known to be hidden.
        float progress;
        bool shown;
    };
    const Case cases[] = {
        {"distance", 1, 2, "2.5 km", "5.0 km", 0.5f, true},
        {"distance in miles", 1, 1, "1.6 ml", "3.1 ml", 0.5f, true},
        {"calories", 2, 2, "123 Cal", "500 Cal", 123.4f / 500.0f, true},
        {"active time", 3, 2, "45 min", "120 min", 0.375f, true},
        {"off", 0, 2, "", "", -1.0f, false},
    };
    today(2500.0f, 123.4f, 2700.0);
    TodaysGoalController& screen = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        // A unit change shows at the next refresh.
        screen.refresh();
        // The switch's segment index is the goal mode itself, with 0 for off, so selecting a
        // segment both stores the mode and redraws the screen.
        screen.todaysGoalModeSwitch->userSelect(static_cast<int>(c.mode));
        EXPECT_EQ(config->goalMode, c.mode);
        EXPECT_EQ(screen.picker->isHidden(), !c.shown);
        EXPECT_EQ(screen.goalProgressBar->isHidden(), !c.shown);
        EXPECT_EQ(screen.goalProgressLabel->isHidden(), !c.shown);
        EXPECT_EQ(screen.shareButton->isEnabled(), c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ(screen.goalProgressLabel->text(), c.done);
        EXPECT_EQ(screen.goalFinishLabel->text(), c.goal);
        EXPECT_FLOAT_EQ(screen.goalProgressBar->progress(), c.progress);
        platform::Rect bar = screen.goalProgressBar->frame();
        platform::Rect label = screen.goalProgressLabel->frame();
        // The label is placed by its centre, so this holds whatever the width of its text.
        EXPECT_NEAR(label.x() + label.width() / 2, bar.x() + bar.width() * c.progress + 7.0, 1e-4);
    }
}

// Rows are the tested result here. A distance uses two wheels, whole units and tenths: 5000 m is
// 3.107 miles and stands on 3 and 1. The minutes rows fit 10 + 5 * row, so 30 min is row 4 and
// 1000 min is row 198, where any larger goal stops. Calories fit 10 + 10 * row, which puts 250 on
// row 24.
TEST_F(GoalScreenTest, wheelsHandBackTheGoalAndShowStoredGoals) {
    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t metricMode;
        float metres, calories, minutes;
        int r0, r1;
    };
    const Case cases[] = {
        {"default 5000 m", 1, 2, 5000, 500, 120, 5, 0},
        {"5000 m in miles: 3.107 plus a hair", 1, 1, 5000, 500, 120, 3, 1},
        {"3.1 mi shown in km rounds to 5,0 and stands on ,0", 1, 2,
         (Converter::milesToKms(3.0f) + Converter::milesToKms(0.1f)) * 1000.0f, 500, 120, 4, 0},
        {"distance goal 0", 1, 2, 0, 500, 120, 0, 0},
        {"calories", 2, 2, 5000, 250, 120, 24, 0},
        {"active time", 3, 2, 5000, 500, 30, 4, 0},
        {"beyond the wheels", 3, 2, 5000, 500, 1e9f, 198, 0},
        {"below the wheels", 2, 2, 5000, -50, 120, 0, 0},
    };
    TodaysGoalController& screen = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        config->goalMode = c.mode;
        config->goalMetersToPass = c.metres;
        config->goalCaloriesToBurn = c.calories;
        config->goalMinutesToAct = c.minutes;
        screen.refresh();
        EXPECT_EQ(screen.picker->selectedRowInComponent(0), c.r0);
        // Only distance has a tenths wheel; r1 is a filler in the other modes.
        if (c.mode == 1) {
            EXPECT_EQ(screen.picker->selectedRowInComponent(1), c.r1);
        }
        // Matters most for the 1e9 case: the wheel stops at its last row, yet the stored goal must
        // not be cut down to what that row stands for.
        EXPECT_EQ(config->goalMinutesToAct, c.minutes) << "showing never changes the goal";
    }

    // Recording starts after the loop, so only the two wheel moves below are counted.
    PostRecorder posts({note::dailyGoalSettingsUpdated, note::playClick});
    config->metricMode = 1;
    config->goalMode = 1;
    screen.refresh();
    // The goal is still 5000 m from the last case, which already stands on rows 3 and 1 in miles.
    // Picking those same rows nevertheless stores their exact value: 3.1 miles is 4.98897 km, so
    // 5000 becomes 4988.97 m.
    screen.picker->userSelectRow(3, 0);
    screen.picker->userSelectRow(1, 1);
    EXPECT_FLOAT_EQ(config->goalMetersToPass,
                    (Converter::milesToKms(3.0f) + Converter::milesToKms(0.1f)) * 1000.0f);
    EXPECT_NEAR(config->goalMetersToPass, 4988.97f, 0.01f);
    // Each wheel move announces the goal once, and without a click sound.
    EXPECT_EQ(posts.count(note::dailyGoalSettingsUpdated), 2u);
    EXPECT_EQ(posts.count(note::playClick), 0u);
}

// The riding label's centre stands 7 points right of the filled part's end, at the start of the
// day, on the way and at a met goal, whatever its box; only letters that would leave the screen
// there are pulled back, just far enough to be whole: of the largest values the wheels give, met,
// "10000 Cal" is such a text, "1000 min" and "100.9 km" just fit.
TEST_F(GoalScreenTest, theRidingLabelStandsPastTheFilledPartAndKeepsItsLettersOnScreen) {
    struct Case {
        const char* name;
        uint32_t mode;
        float metres, calories;
        double seconds;
        float metresGoal, caloriesGoal, minutesGoal;
        const char* done;
        float progress;
        bool pulledBack;
    };
    const Case cases[] = {
        {"nothing walked yet", 1, 0, 0, 0, 5000, 500, 120, "0.0 km", 0.0f, false},
        {"half way", 1, 2500, 0, 0, 5000, 500, 120, "2.5 km", 0.5f, false},
        {"a short text, goal met", 1, 1100, 0, 0, 1000, 500, 120, "1.1 km", 1.0f, false},
        {"nothing burnt yet", 2, 0, 0, 0, 5000, 10000, 120, "0 Cal", 0.0f, false},
        {"a long text half way", 2, 0, 5000, 0, 5000, 10000, 120, "5000 Cal", 0.5f, false},
        {"the largest calories, met", 2, 0, 10000, 0, 5000, 10000, 120, "10000 Cal", 1.0f, true},
        {"the largest active time, met", 3, 0, 0, 60000, 5000, 500, 1000, "1000 min", 1.0f, false},
        {"the largest distance, met", 1, 100900, 0, 0, 100900, 500, 120, "100.9 km", 1.0f, false},
    };
    // One screen serves all cases, so a label pulled back in one case must return to its usual
    // place in the next.
    TodaysGoalController& screen = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Totals, goals and mode all have to be in place before the single refresh, which computes
        // text, progress and label position together.
        today(c.metres, c.calories, c.seconds);
        config->goalMetersToPass = c.metresGoal;
        config->goalCaloriesToBurn = c.caloriesGoal;
        config->goalMinutesToAct = c.minutesGoal;
        config->goalMode = c.mode;
        screen.refresh();
        const platform::Label& label = *screen.goalProgressLabel;
        // Text and progress are asserted because the geometry below is derived from both; with
        // either one wrong, the position checks would mean nothing.
        ASSERT_EQ(label.text(), c.done);
        ASSERT_FLOAT_EQ(screen.goalProgressBar->progress(), c.progress);
        const platform::Rect bar = screen.goalProgressBar->frame();
        const platform::Rect box = label.frame();
        const double centre = bar.x() + bar.width() * c.progress + 7.0;
        // The ink is the extent of the letters inside the label's box, relative to the box. The
        // box may reach past the screen's edge as long as the letters do not, so the limits are
        // checked on box.x() plus the ink and not on the frame.
        const platform::Rect ink = label.font().inkBounds(label.text(), box.width(), label.textAlignment());
        const double screenWidth = label.superview()->bounds().width();
        EXPECT_LE(ink.width(), box.width()) << "the box holds its text";
        EXPECT_GE(box.x() + ink.x(), 0.0);
        EXPECT_LE(box.x() + ink.maxX(), screenWidth + 1e-9);
        if (c.pulledBack) {
            writeScreen(*window, "goal_largest_met");
            EXPECT_LT(box.x() + box.width() / 2, centre);
            // The letters must end exactly at the screen's edge; stopping short of it would mean
            // the label moved further than it had to.
            EXPECT_NEAR(box.x() + ink.maxX(), screenWidth, 1e-9) << "pulled back no further than needed";
        } else {
            EXPECT_NEAR(box.x() + box.width() / 2, centre, 1e-4);
        }
    }
}

// 7000 m of 5000 m would be 1.4 and is capped at 1. A goal of 0 must yield 0 instead of a division
// by zero.
TEST_F(GoalScreenTest, progressBeyondTheGoalFillsTheBarAndNoGoalGivesNoProgress) {
    TodaysGoalController& screen = open();
    struct Case {
        const char* name;
        float metres;
        float goal;
        float progress;
    };
    const Case cases[] = {
        {"beyond", 7000, 5000, 1.0f}, {"goal 0", 2500, 0, 0.0f}, {"nothing yet", 0, 5000, 0.0f}};
    config->goalMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        today(c.metres, 0, 0);
        config->goalMetersToPass = c.goal;
        // The screen redraws from the notification alone, reading the Day that has just replaced
        // the one it drew before.
        platform::post(note::statsUpdated);
        EXPECT_FLOAT_EQ(screen.goalProgressBar->progress(), c.progress);
    }
}

TEST_F(GoalScreenTest, shareSheetCarriesTheGoalMessageToTheChosenPlace) {
    today(2500.0f, 123.4f, 2700.0);
    config->goalMode = 2;
    config->goalCaloriesToBurn = 500.0f;
    // Declared before the screen that holds its address, so it is destroyed after it.
    TwitMessage share(*config);
    showMeter();
    TodaysGoalController screen(*config, &share);
    meter->pushViewController(screen, false);
    const std::string message = "My pedometer: Achieved 123 Cal of 500 Cal of my daily fitness goal";
    EXPECT_EQ(screen.goalMessage(), message);
    PostRecorder posts({note::playClick});
    screen.shareButton->tap();
    ASSERT_NE(screen.shareAction, nullptr);
    EXPECT_EQ(share.getMessage(), message);
    EXPECT_EQ(screen.shareAction->title(), "Share goal and progress\nMessage: '" + message + "'");
    // Four places to share to, then cancel as the last button, index 4.
    EXPECT_EQ(screen.shareAction->numberOfButtons(), 5);
    EXPECT_EQ(screen.shareAction->cancelButtonIndex(), 4);
    EXPECT_TRUE(screen.shareAction->answer(4));
    // One count covers both steps: opening the sheet and cancelling it add up to two clicks.
    EXPECT_EQ(posts.count(note::playClick), 2u);
    EXPECT_EQ(platform::MailComposeViewController::front(), nullptr) << "cancel sends nothing";
    // The answered sheet is finished, so a new tap is needed before the mail entry, index 3, can
    // be chosen.
    screen.shareButton->tap();
    EXPECT_TRUE(screen.shareAction->answer(3));
    auto* composer = platform::MailComposeViewController::front();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->message().body, message);
    tabs->dismissModalViewControllerAnimated(false);

    // The message is built from Config at each call, so it follows a mode change without a
    // refresh; with the goal off it is empty.
    config->goalMode = 1;
    EXPECT_EQ(screen.goalMessage(), "My pedometer: Achieved 2.5 km of 5.0 km of my daily fitness goal");
    config->goalMode = 0;
    EXPECT_EQ(screen.goalMessage(), "");
    meter->popViewControllerAnimated(false);
}
// The second screen covers the first, which must still redraw when the goal changes. Nothing here
// calls refresh() on it, so the change has to reach it through the screens' own notifications.
TEST_F(GoalScreenTest, aGoalChangedOnOneInstanceRedrawsTheOther) {
    today(2500.0f, 0, 0);
    config->goalMode = 1;
    TodaysGoalController& meters = open();
    TodaysGoalController more(*config, nullptr);
    meter->pushViewController(more, false);
    ASSERT_NE(more.picker, nullptr);
    more.picker->userSelectRow(10, 0);
    more.picker->userSelectRow(0, 1);
    EXPECT_EQ(config->goalMetersToPass, 10000.0f);
    EXPECT_EQ(meters.goalFinishLabel->text(), "10.0 km");
    EXPECT_EQ(meters.picker->selectedRowInComponent(0), 10);
    meter->popViewControllerAnimated(false);
}

TEST_F(GoalScreenTest, goalScreenShowsWithoutOverlaps) {
    today(3127.0f, 187.4f, 2160.0);
    config->goalMode = 1;
    TodaysGoalController& screen = open();
    run(0.5);
    writeScreen(*window, "goal");
    expectNoOverlappingLabels(screen.view());
    // Against the starting goal of 5000 m these give an empty, a half and a full bar, which moves
    // the riding label along its whole way past the fixed labels.
    for (float metres : {0.0f, 2500.0f, 9000.0f}) {
        today(metres, 0, 0);
        platform::post(note::statsUpdated);
        expectNoOverlappingLabels(screen.view());
    }
}
