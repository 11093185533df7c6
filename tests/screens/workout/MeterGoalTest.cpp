// The daily goal strip by goal mode, theme and edition.

#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "tests/screens/workout/MeterTest.h"

#include <vector>

namespace {

// The outlets are read at the call, so the list is only good for the interface loaded at that
// moment. Before a load goalProgressLabel is null, and after a reload an old list must not be
// reused.
std::vector<platform::View*> pieces(MeterController& m) {
    return {m.goalDescLabel, m.goalProgressLabel, m.goalFinishLabel, m.goalProgressBar,
            m.progressLeft,  m.progressRight,     m.progressCenter,  m.progressCenterBg};
}

} // namespace

// One meter stays on screen for the whole table; each case changes the config and posts a
// notification. The expected middle piece is 150 points times the share but stops at 147: a
// quarter gives 37.5, 4.9 of 5 km gives 147, and so does a goal already passed. The right end
// lights only once the goal is reached, so 0.98 leaves it off. A target of zero must give a share
// of 0, not a division by zero.
TEST_F(MeterTest, goalStripInTheNewTheme) {
    struct Case {
        const char* name;
        uint32_t goalMode;
        int metricMode;
        float target, meters, calories;
        uint32_t seconds;
        const char *progressText, *finishText;
        double share, middleWidth;
        bool leftOn, rightOn;
    };
    const Case cases[] = {
        {"half the distance", 1, 2, 5000, 2500, 0, 0, "2.5 km", "5.0 km", 0.5, 75.0, true, false},
        {"distance passed", 1, 2, 5000, 6000, 0, 0, "6.0 km", "5.0 km", 1.0, 147.0, true, true},
        {"almost there", 1, 2, 5000, 4900, 0, 0, "4.9 km", "5.0 km", 0.98, 147.0, true, false},
        {"imperial distance", 1, 1, 8046.72f, 4023.36f, 0, 0, "2.5 ml", "5.0 ml", 0.5, 75.0, true, false},
        {"calories", 2, 2, 400, 0, 100, 0, "100 Cal", "400 Cal", 0.25, 37.5, true, false},
        {"active time", 3, 2, 120, 0, 0, 5400, "90 min", "120 min", 0.75, 112.5, true, false},
        {"a target of nothing", 2, 2, 0, 0, 50, 0, "50 Cal", "0 Cal", 0.0, 0.0, false, false},
    };
    showMeter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Day gives the case an empty lap; otherwise the amounts added below would pile up
        // on those of the case before.
        config->day = std::make_unique<Day>();
        Lap& lap = config->day->getCurrentLap();
        lap.addDistance(c.meters);
        lap.addCalories(c.calories);
        lap.addTime(c.seconds);
        config->goalMode = c.goalMode;
        config->metricMode = c.metricMode;
        // The same target goes into the three goal fields, and goalMode decides which one counts.
        // With mode 3 the target is in minutes while the lap holds seconds: 5400 s is 90 of 120
        // minutes, a share of 0.75.
        config->goalMetersToPass = config->goalCaloriesToBurn = config->goalMinutesToAct = c.target;
        // The post comes after the last config change, because the strip is worked out from the
        // config while the post runs; the checks follow with no wait.
        platform::NotificationCenter::defaultCenter().post(note::dailyGoalSettingsUpdated);
        for (platform::View* piece : pieces(*meter))
            EXPECT_FALSE(piece->isHidden()) << piece->accessibilityIdentifier();
        EXPECT_EQ(meter->goalProgressLabel->text(), c.progressText);
        EXPECT_EQ(meter->goalFinishLabel->text(), c.finishText);
        EXPECT_NEAR(meter->progressCenter->frame().width(), c.middleWidth, 1e-3);
        EXPECT_EQ(meter->progressLeft->isHighlighted(), c.leftOn);
        EXPECT_EQ(meter->progressRight->isHighlighted(), c.rightOn);
        double labelWidth = meter->goalProgressLabel->frame().width();
        // The label is centred on the point the share has reached, along a track of 161 points
        // that starts at 89. At one half the centre lies at 80.5 + 89 = 169.5, whatever the width
        // of the text.
        EXPECT_NEAR(meter->goalProgressLabel->frame().x(), c.share * 161.0 - labelWidth / 2 + 89.0, 1e-3);
    }
}

// The config is filled before the meter appears, so this covers the first layout without a
// notification. 1000 of 4000 m gives 0.25, and the label is centred 7 points to the right of the
// end of the bar's filled part.
TEST_F(MeterTest, goalStripInTheClassicTheme) {
    config->mode = 1;
    config->doUseNewTheme = false;
    config->goalMode = 1;
    config->goalMetersToPass = 4000.0f;
    config->metricMode = 2;
    config->day->getCurrentLap().addDistance(1000.0f);
    showMeter();
    EXPECT_FLOAT_EQ(meter->goalProgressBar->progress(), 0.25f);
    platform::Rect bar = meter->goalProgressBar->frame();
    platform::Rect label = meter->goalProgressLabel->frame();
    EXPECT_NEAR(label.x(), bar.x() + bar.width() * 0.25 - label.width() / 2 + 7.0, 1e-3);
    EXPECT_EQ(meter->goalProgressLabel->text(), "1.0 km");
}

TEST_F(MeterTest, goalStripHiddenWithoutAGoalAndInFreeEditions) {
    struct Case {
        const char* name;
        int32_t mode;
        uint32_t goalMode;
    };
    const Case cases[] = {{"no goal", 4, 0}, {"unknown goal", 4, 9}, {"free edition 3", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->mode = c.mode;
        config->goalMode = c.goalMode;
        // With a real target set, the strip can't be hidden merely for want of one; goal mode or
        // edition must be the cause.
        config->goalMetersToPass = 5000.0f;
        showMeter();
        for (platform::View* piece : pieces(*meter)) {
            // The pieces must exist and be hidden, not be absent; the ASSERT also stops the test
            // before a null piece is used.
            ASSERT_NE(piece, nullptr);
            EXPECT_TRUE(piece->isHidden()) << piece->accessibilityIdentifier();
        }
        closeMeter();
    }
}

// The controller has no tab bar or window here, so its interface is not loaded. Both updates have
// to return without touching the null labels and without causing a load themselves.
TEST_F(MeterTest, goalUpdatesBeforeTheInterfaceLoadsChangeNothing) {
    meter = std::make_unique<MeterController>(*config, nullptr);
    config->goalMode = 1;
    meter->updateDailyGoalState();
    meter->updateAvgValues();
    EXPECT_FALSE(meter->isNibLoaded);
    EXPECT_EQ(meter->goalProgressLabel, nullptr);
}
