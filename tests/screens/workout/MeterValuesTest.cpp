// The readouts in metric and imperial units, speed versus pace, altitude, the big display and
// the taps that choose what it shows.

#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"
#include "screens/workout/Graph.h"
#include "screens/workout/MeterText.h"
#include "tests/screens/workout/MeterTest.h"

#include <cmath>
#include <vector>

using platform::Locale;
using platform::localizedFormat;

namespace {

// Colour expected of a lit caption. The tests compare it with EXPECT_EQ, so the fractions have to
// come out equal to the ones the meter uses.
constexpr platform::Color kHighlightBlue{12.0 / 255.0, 159.0 / 255.0, 249.0 / 255.0, 1.0};

// Aims at the middle of the view in window coordinates. The frame is read at the time of the call,
// so the meter must already be shown and laid out.
platform::Touch touchOn(platform::View* view) {
    platform::Rect frame = view->frameInWindow();
    return platform::Touch({frame.x() + frame.width() / 2, frame.y() + frame.height() / 2}, view);
}

} // namespace

// A run may end while the application is in the background: the meter it leaves behind must
// show what was counted, not the figures of the moment it left the front.
TEST_F(MeterTest, readoutsAndGraphFollowTheCountInTheBackground) {
    showMeter();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::Application::kDidEnterBackground);
    // Without this check the rest could pass in the foreground and prove nothing about background
    // updates.
    ASSERT_TRUE(config->isBackground);
    config->currentLapSteps = 20;
    config->currentLapDistance = 2.0f;
    // Time is held in hours and read out as minutes and seconds, so 0.5 shows as 30:00.
    config->currentLapTime = 0.5f;
    config->mainGraphMode = 0; // calories
    config->currentCalories = {0.5f, 0.75f};
    center.post(note::stepsUpdated);
    center.post(note::averageStatsUpdated);
    EXPECT_EQ(meter->stepsLabel->text(), "20");
    EXPECT_EQ(meter->distanceLabel->text(), "2.000");
    EXPECT_EQ(meter->totalTimeLabel->text(), "30:00");
    // Both pointers are asserted before the series is compared, because the comparison
    // dereferences them and a null would end the whole test program.
    ASSERT_NE(meter->graph, nullptr);
    ASSERT_NE(meter->graph->values, nullptr);
    EXPECT_EQ(*meter->graph->values, config->currentCalories);
}

TEST_F(MeterTest, readoutsFollowUnitsPaceAndAltitude) {
    struct Case {
        const char* name;
        int metricMode; // 1 imperial, 2 metric
        bool pace, heart, altitude;
        float distance, hours, speed, vAccuracy;
        const char *distanceText, *averageCaption, *averageText, *currentCaption, *currentText, *timeText;
    };
    // The standing-still rows pin the cut between no movement and a real speed: 0.05 km/h gives
    // way to the average, 2.4 / 0.5 = 4.8, while 0.1 is shown as it is. With no time and no
    // distance the pace reads 0.0 rather than the result of a division by zero. Time runs on past
    // the hour, so 1.25 h reads 75:00.
    const Case cases[] = {
        {"metric speed", 2, false, false, false, 3.0f, 0.5f, 7.2f, 0, "3.000", "Avg. speed (km/h)", "6.0",
         "Speed (km/h)", "7.2", "30:00"},
        {"imperial speed", 1, false, false, false, 3.0f, 0.5f, 7.2f, 0, "1.864", "Avg. speed (ml/h)", "3.7",
         "Speed (ml/h)", "4.5", "30:00"},
        {"metric pace", 2, true, false, false, 3.0f, 0.5f, 7.2f, 0, "3.000", "Avg. pace (min/km)", "10.0",
         "Pace (min/km)", "8.3", "30:00"},
        {"imperial pace", 1, true, false, false, 3.0f, 0.5f, 7.2f, 0, "1.864", "Avg. pace (min/ml)", "16.1",
         "Pace (min/ml)", "13.4", "30:00"},
        {"no time yet", 2, true, false, false, 0.0f, 0.0f, 0.0f, 0, "0.000", "Avg. pace (min/km)", "0.0",
         "Pace (min/km)", "0.0", "0:00"},
        {"standing still shows the average", 2, false, false, false, 2.4f, 0.5f, 0.05f, 0, "2.400",
         "Avg. speed (km/h)", "4.8", "Speed (km/h)", "4.8", "30:00"},
        {"standing still as pace", 2, true, false, false, 2.4f, 0.5f, 0.05f, 0, "2.400", "Avg. pace (min/km)",
         "12.5", "Pace (min/km)", "12.5", "30:00"},
        {"a tenth of a km/h is a speed of its own", 2, false, false, false, 2.4f, 0.5f, 0.1f, 0, "2.400",
         "Avg. speed (km/h)", "4.8", "Speed (km/h)", "0.1", "30:00"},
        {"hours are not split off", 2, false, false, false, 6.0f, 1.25f, 4.8f, 0, "6.000",
         "Avg. speed (km/h)", "4.8", "Speed (km/h)", "4.8", "75:00"},
        {"heart rate", 2, false, true, false, 3.0f, 0.5f, 7.2f, 0, "3.000", "Heartrate (bpm)", "128",
         "Speed (km/h)", "7.2", "30:00"},
        {"metric altitude", 2, false, false, true, 3.0f, 0.5f, 7.2f, 5.0f, "3.000", "Avg. speed (km/h)",
         "6.0", "Altitude (m)", "90", "30:00"},
        {"imperial altitude", 1, false, false, true, 3.0f, 0.5f, 7.2f, 5.0f, "1.864", "Avg. speed (ml/h)",
         "3.7", "Altitude (f)", "295", "30:00"},
        {"altitude without a vertical fix", 2, false, false, true, 3.0f, 0.5f, 7.2f, -1.0f, "3.000",
         "Avg. speed (km/h)", "6.0", "Altitude (m)", "N/A", "30:00"},
    };
    showMeter();
    // One meter serves the whole table, so a row writes every setting the readouts depend on. A
    // field left out would keep the value of the row before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        config->showPace = c.pace;
        config->showHeartrate = c.heart;
        config->averageHeartrate = 128;
        config->doUseGPS = c.altitude;
        config->doShowAltitude = c.altitude;
        // Altitude is the GPS figure less the correction: 100 - 10 = 90 m, or about 295 ft. The
        // vertical accuracy decides whether it is shown at all: 5 lets it through, -1 turns the
        // text into N/A.
        config->gpsAltitude = 100.0f;
        config->gpsAltitudeToSubstruct = 10.0f;
        config->gpsVAccuracy = c.vAccuracy;
        config->currentLapDistance = c.distance;
        config->currentLapTime = c.hours;
        config->currentLapSpeed = c.speed;
        // 12.25 is exact in binary, so one decimal is a true tie. It goes to the even digit and
        // reads 12.2, not 12.3.
        config->currentLapCalories = 12.25f;
        config->currentLapSteps = 2048;
        platform::NotificationCenter::defaultCenter().post(note::stepsUpdated);
        platform::NotificationCenter::defaultCenter().post(note::averageStatsUpdated);
        EXPECT_EQ(meter->stepsLabel->text(), "2048");
        EXPECT_EQ(meter->distanceLabel->text(), c.distanceText);
        EXPECT_EQ(meter->averageSpeedDescLabel->text(), c.averageCaption);
        EXPECT_EQ(meter->averageSpeedLabel->text(), c.averageText);
        EXPECT_EQ(meter->speedDescLabel->text(), c.currentCaption);
        EXPECT_EQ(meter->speedLabel->text(), c.currentText);
        EXPECT_EQ(meter->totalTimeLabel->text(), c.timeText);
        EXPECT_EQ(meter->caloriesTotalLabel->text(), "12.2");
    }
}

TEST_F(MeterTest, numbersUseTheUsersDecimalSeparator) {
    // Set before the meter is built, so the very first texts must already carry the comma. The
    // caption below stays English, since the locale changes the separator and not the language.
    platform::Locale::setCurrent(platform::Locale("de_DE"));
    config->metricMode = 2;
    config->currentLapDistance = 3.5f;
    config->currentLapTime = 0.5f;
    showMeter();
    EXPECT_EQ(meter->distanceLabel->text(), "3,500");
    EXPECT_EQ(meter->averageSpeedLabel->text(), "7,0");
    EXPECT_EQ(meter->distanceDescLabel->text(), "Distance (km)");
}

// The big label repeats one readout, picked by bigDisplayMode, with a caption of its own wording,
// such as "Average speed (km/h)" where the small one says "Avg. speed (km/h)".
TEST_F(MeterTest, bigDisplayMirrorsTheChosenReadout) {
    struct Case {
        const char* name;
        uint32_t mode;
        bool heart, pace;
        const char *value, *caption;
        // The mode config must hold after the refresh. It differs from the mode set in one row,
        // where the choice cannot be shown and is replaced.
        uint32_t storedAfter;
    };
    // The last two rows fall back in different ways. Mode 6 with the heart rate hidden shows the
    // average and is stored as 4, while 9 shows the current speed and stays stored as 9.
    const Case cases[] = {
        {"steps", 0, false, false, "4213", "Steps", 0},
        {"distance", 1, false, false, "3.000", "Distance (km)", 1},
        {"calories", 2, false, false, "187.4", "Calories", 2},
        {"time", 3, false, false, "30:00", "Time (min)", 3},
        {"average speed", 4, false, false, "6.0", "Average speed (km/h)", 4},
        {"average pace", 4, false, true, "10.0", "Average pace (min/km)", 4},
        {"current", 5, false, false, "7.2", "Speed (km/h)", 5},
        {"heart rate", 6, true, false, "128", "Heartrate (bpm)", 6},
        {"heart rate hidden falls back to the average", 6, false, false, "6.0", "Average speed (km/h)", 4},
        {"out of range shows the current readout", 9, false, false, "7.2", "Speed (km/h)", 9},
    };
    config->metricMode = 2;
    // The fixture picks the new theme and mode 4. Both are overridden before showMeter so that the
    // meter is built with the classic look the colour checks below expect.
    config->doUseNewTheme = false;
    config->mode = 1;
    showMeter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each row because a refresh may itself change the stored mode.
        config->bigDisplayMode = c.mode;
        config->showHeartrate = c.heart;
        config->showPace = c.pace;
        config->averageHeartrate = 128;
        config->currentLapSteps = 4213;
        config->currentLapDistance = 3.0f;
        config->currentLapTime = 0.5f;
        config->currentLapSpeed = 7.2f;
        config->currentLapCalories = 187.4f;
        meter->refresh();
        EXPECT_EQ(meter->bigLabel->text(), c.value);
        EXPECT_EQ(meter->bigDescLabel->text(), c.caption);
        EXPECT_EQ(config->bigDisplayMode, c.storedAfter);
        // The value keeps the colour it started with; it is the caption that carries the
        // highlight.
        EXPECT_EQ(meter->bigLabel->textColor(), meter->bigOrigColor);
        EXPECT_EQ(meter->bigDescLabel->textColor(), kHighlightBlue);
    }
    // The classic theme lights up the chosen readout only.
    config->bigDisplayMode = 2;
    // Calories are chosen now, so their value turns white, their caption blue and their plate
    // visible. The steps readout must be back in its original colour with its plate hidden,
    // although an earlier row had chosen it.
    meter->refresh();
    EXPECT_EQ(meter->caloriesTotalLabel->textColor(), platform::Color::whiteColor());
    EXPECT_EQ(meter->caloriesTotalDescLabel->textColor(), kHighlightBlue);
    EXPECT_EQ(meter->stepsDescLabel->textColor(), meter->descOrigColor);
    EXPECT_FALSE(meter->caloriesBack->isHidden());
    EXPECT_TRUE(meter->stepsBack->isHidden());
}

TEST_F(MeterTest, updatesDuringTheCountdownLeaveTheBigDisplayAlone) {
    showMeter();
    // The run loop is not turned after this, so the countdown still stands at its first figure, 5,
    // when the big label is checked. The small steps label must follow the new count all the same.
    meter->startCountDown();
    config->currentLapSteps = 77;
    platform::NotificationCenter::defaultCenter().post(note::stepsUpdated);
    platform::NotificationCenter::defaultCenter().post(note::averageStatsUpdated);
    EXPECT_EQ(meter->stepsLabel->text(), "77");
    EXPECT_EQ(meter->bigLabel->text(), "5");
}

TEST_F(MeterTest, tappingAPlateChoosesItAndBlinksTheBigDisplay) {
    struct Case {
        const char* plate;
        bool heart;
        uint32_t mode;
    };
    // The average plate appears twice because it stands for two readouts: tapping it chooses mode
    // 4 normally and mode 6 while the heart rate is shown in its place.
    const Case cases[] = {{"stepsBack", false, 0},  {"distanceBack", false, 1}, {"caloriesBack", false, 2},
                          {"timeBack", false, 3},   {"speedBack", false, 5},    {"avgSpeedBack", false, 4},
                          {"avgSpeedBack", true, 6}};
    showMeter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plate);
        config->showHeartrate = c.heart;
        // Plates are looked up by identifier among the direct subviews of mainView. A renamed or
        // nested plate leaves the pointer null and stops the test at the assertion.
        platform::View* plate = nullptr;
        for (platform::View* each : meter->mainView->subviews())
            if (each->accessibilityIdentifier() == c.plate)
                plate = each;
        ASSERT_NE(plate, nullptr);
        // Created inside the loop, after the meter is shown, so that each row counts the posts of
        // its own tap.
        PostRecorder posts({note::playClick, note::resetAutoLockTimer});
        meter->touchesEnded(touchOn(plate));
        EXPECT_EQ(config->bigDisplayMode, c.mode);
        EXPECT_EQ(posts.count(note::playClick), 1u);
        EXPECT_EQ(posts.count(note::resetAutoLockTimer), 1u);
        // The blink starts at once: the big label is at zero alpha before the run loop has turned,
        // and back at one 0.2 s later.
        EXPECT_EQ(meter->bigLabel->alpha(), 0.0);
        run(0.2);
        EXPECT_FALSE(plate->isHidden());
        EXPECT_EQ(meter->bigLabel->alpha(), 1.0);
        // Lets the blink finish, so that no animation of this row reaches into the next one.
        run(0.2);
        EXPECT_TRUE(platform::ViewAnimation::runningNames().empty());
    }
}

// Without a heart-rate series the graph has four modes, 0 to 3, and a tap on the last returns to
// 0. With a series there is a fifth, mode 4.
TEST_F(MeterTest, tappingTheGraphCyclesItsModes) {
    config->mainGraphMode = 0;
    showMeter();
    std::vector<int32_t> modes;
    for (int i = 0; i < 5; ++i) {
        meter->touchesEnded(touchOn(meter->graph));
        // Read straight after the tap: the mode changes at once, while the redraw comes later
        // behind the fade that the run below waits for.
        modes.push_back(config->mainGraphMode);
        run(0.5);
    }
    EXPECT_EQ(modes, (std::vector<int32_t>{1, 2, 3, 0, 1}));

    // A single value is enough to bring in the heart-rate mode, so a tap on 3 now leads to 4
    // instead of back to 0.
    config->currentHeartrate = {120.0f};
    config->mainGraphMode = 3;
    meter->touchesEnded(touchOn(meter->graph));
    EXPECT_EQ(config->mainGraphMode, 4);
    run(0.5);
    EXPECT_EQ(meter->graphModeLabel->text(), "Heartrate");
    // The heart-rate series is gone while it is shown: the next tap leaves the range, and the
    // redraw behind the fade mends it to calories.
    config->currentHeartrate.clear();
    meter->touchesEnded(touchOn(meter->graph));
    // The out-of-range 5 is really stored for a moment. Code that reads mainGraphMode between a
    // tap and the redraw has to cope with it.
    EXPECT_EQ(config->mainGraphMode, 5);
    run(0.5);
    EXPECT_EQ(config->mainGraphMode, 0);
}

TEST_F(MeterTest, touchesOnASubScreenOrWhileLockedOnlyResetTheAutoLock) {
    config->mainGraphMode = 0;
    showMeter();
    PostRecorder posts({note::playClick, note::resetAutoLockTimer});
    // Two separate reasons to ignore a tap are tried in turn: the lock first, then a pushed screen
    // with the lock off again. Each still resets the auto-lock, hence two posts and no click.
    config->isScreenLocked = true;
    meter->touchesEnded(touchOn(meter->graph));
    config->isScreenLocked = false;
    platform::ViewController sub;
    meter->pushViewController(sub, false);
    meter->touchesEnded(touchOn(meter->graph));
    EXPECT_EQ(posts.count(note::resetAutoLockTimer), 2u);
    EXPECT_EQ(posts.count(note::playClick), 0u);
    EXPECT_EQ(config->mainGraphMode, 0);
    // The sub-screen is a local that dies before TearDown closes the meter, so it is popped while
    // it still exists.
    meter->popViewControllerAnimated(false);
}

// The hit test counts all the borders as inside, the far corner included. Half a point beyond the
// right edge or above the top is already a miss.
TEST_F(MeterTest, checkTouchViewIncludesTheEdges) {
    showMeter();
    platform::Rect frame = meter->stepsBack->frameInWindow();
    // The touch carries the same view each time, so the point alone decides the outcome.
    auto at = [&](double x, double y) { return platform::Touch({x, y}, meter->stepsBack); };
    EXPECT_TRUE(meter->checkTouchView(*meter->stepsBack, at(frame.x(), frame.y())));
    EXPECT_TRUE(meter->checkTouchView(*meter->stepsBack, at(frame.maxX(), frame.maxY())));
    EXPECT_FALSE(meter->checkTouchView(*meter->stepsBack, at(frame.maxX() + 0.5, frame.y())));
    EXPECT_FALSE(meter->checkTouchView(*meter->stepsBack, at(frame.x(), frame.y() - 0.5)));
}

// The readouts' quick number writer gives what the localized format gives, in every locale.
TEST(MeterTextTest, numbersReadAsTheLocalizedFormatWritesThem) {
    // Chosen for the places where a hand-written formatter goes astray: ties (2.5 gives 2 and 3.5
    // gives 4 with no decimals), negatives that round to zero but keep their sign (-0.04 gives
    // -0.0), numbers too large for an integer type, the smallest denormal, not-a-number and both
    // infinities.
    const double values[] = {0.0,       -0.0,  0.05,         0.125,    2.5,      3.5,   -0.04,
                             1.0 / 3.0, 12.25, 999.95,       1e20,     -1e300,   1e300, 5e-324,
                             0.0005,    42.0,  std::nan(""), HUGE_VAL, -HUGE_VAL};
    Locale custom("ar_EG");
    // This separator is two bytes long, so a writer that puts a single character between the
    // digits fails here.
    custom.decimalSeparator = "\xd9\xab";
    for (const Locale& locale : {Locale("en_US"), Locale("de_DE"), custom}) {
        Locale::setCurrent(locale);
        for (double value : values) {
            for (int decimals : {0, 1, 3}) {
                SCOPED_TRACE(locale.identifier + " " + std::to_string(value) + " " +
                             std::to_string(decimals));
                EXPECT_EQ(meterNumber(value, decimals), localizedFormat("%.*f", decimals, value));
            }
        }
    }
    // The current locale is shared by the whole process and this test has no fixture to restore
    // it. The checks above are EXPECTs, which do not return early, so a mismatch still reaches
    // this line.
    Locale::resetCurrent();
}

// A step that changes no readout redraws no label; one that does redraws only what changed.
TEST_F(MeterTest, aStepThatChangesNoReadoutRedrawsNoLabel) {
    config->metricMode = 2;
    config->goalMode = 1;
    config->goalMetersToPass = 5000;
    config->currentLapSteps = 100;
    config->currentLapDistance = 0.07f;
    config->currentLapTime = 0.01f;
    showMeter();
    auto& center = platform::NotificationCenter::defaultCenter();
    // A counted step arrives as two notifications, and both must leave unchanged labels alone.
    auto step = [&] {
        center.post(note::stepsUpdated);
        center.post(note::averageStatsUpdated);
    };
    // The first step settles whatever the first showing left to update, so the counts taken below
    // start from a steady state.
    step();
    // The order matters: the checks at the end use before[0] for the steps label and before[1] for
    // the distance label.
    const std::vector<platform::Label*> readouts = {
        meter->stepsLabel,     meter->distanceLabel,  meter->averageSpeedLabel, meter->averageSpeedDescLabel,
        meter->speedLabel,     meter->speedDescLabel, meter->totalTimeLabel,    meter->caloriesTotalLabel,
        meter->bigLabel,       meter->bigDescLabel,   meter->goalProgressLabel, meter->goalFinishLabel,
        meter->graphModeLabel, meter->graphMaxLabel,  meter->graphMid1Label,    meter->graphCalsLabel};
    std::vector<int> before;
    for (platform::Label* label : readouts) {
        ASSERT_NE(label, nullptr);
        before.push_back(label->displayRequests());
    }
    step();
    for (size_t i = 0; i < readouts.size(); ++i)
        EXPECT_EQ(readouts[i]->displayRequests(), before[i]) << readouts[i]->accessibilityIdentifier();

    // The count alone moves, from 100 to 101, while distance and time stay put. The steps label
    // must redraw and the distance label must not.
    config->currentLapSteps = 101;
    step();
    EXPECT_EQ(meter->stepsLabel->text(), "101");
    EXPECT_GT(meter->stepsLabel->displayRequests(), before[0]);
    EXPECT_EQ(meter->distanceLabel->displayRequests(), before[1]);
}

// The goal strip's remembered texts give way to a new separator and to a label changed meanwhile.
TEST_F(MeterTest, goalStripFollowsTheLocaleAndItsOwnLabel) {
    config->metricMode = 2;
    config->goalMode = 1;
    config->goalMetersToPass = 5000;
    showMeter();
    // The day is replaced after the meter is up, so the strip has to reach it through config each
    // time; a pointer kept from the first showing would be dangling.
    config->day = std::make_unique<Day>();
    config->day->getCurrentLap().addDistance(2500);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(note::dailyGoalSettingsUpdated);
    EXPECT_EQ(meter->goalProgressLabel->text(), "2.5 km");
    // The distance is still 2500 m here. A strip that compared numbers alone would see no change
    // and leave the old separator standing.
    Locale::setCurrent(Locale("de_DE"));
    center.post(note::dailyGoalSettingsUpdated);
    EXPECT_EQ(meter->goalProgressLabel->text(), "2,5 km");
    EXPECT_EQ(meter->goalFinishLabel->text(), "5,0 km");
    // The goal and the locale are the same as at the last update, so the text is restored only if
    // the strip also looks at what the label really holds.
    meter->goalFinishLabel->setText("");
    center.post(note::dailyGoalSettingsUpdated);
    EXPECT_EQ(meter->goalFinishLabel->text(), "5,0 km");
}
