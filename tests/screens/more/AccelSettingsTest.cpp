// The accelerometer settings and calibration: the backwards sensitivity scale, each control's
// effect on Config, the rows that show, the graph fed with the recorded walk's samples and its
// legend, and pages on which every text fits.

#include "model/NotificationNames.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ChoicePanel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "screens/more/GraphView.h"
#include "screens/more/RAZAccelSettingsController.h"
#include "screens/more/SettingsSections.h"
#include "tests/engine/EngineTest.h"
#include "tests/screens/more/MinuteSlider.h"
#include "tests/screens/more/PageFit.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Drives the accelerometer settings screen on a navigation stack, without a window, and checks
// what reaches Config, the labels and the notification centre. A test usually writes Config, calls
// updateControls so that the page reads it, then acts through a control as a user would and looks
// at Config again. The pages are built late on the main run loop, so SetUp runs that loop before a
// control is touched. Notifications are global: a post reaches the fixture's screen as well as a
// second one made inside a test.
class AccelSettingsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Config is filled before the screen is constructed. The three thresholds equal the values
        // the reset restores, so a test that needs a difference has to move them first.
        config->mode = 4;
        config->avg_thresh = 0.3f;
        config->avg_threshJog = 0.9f;
        config->avg_threshRun = 1.4f;
        screen = std::make_unique<RAZAccelSettingsController>(*config);
        stack.pushViewController(*screen, false);
        screen->viewWillAppear(false);
        // 0.3 s outlasts the 0.2 s delay of the page build. Until the build has run, the control
        // pointers the tests dereference are not set.
        platform::RunLoop::main().runFor(0.3);
        screen->viewDidAppear(false);
    }
    void TearDown() override {
        // A test may end with the calibration page on top of the stack; it is popped while the
        // screen that owns it still exists.
        stack.popToRootViewControllerAnimated(false);
        screen.reset();
        EngineTest::TearDown();
    }
    // Samples the calibration graph holds.
    size_t samplesDrawn() const {
        // A segment fills from its highest slot down, and index is the slot written last. An index
        // of kSlots - 3 therefore stands for three samples, and an untouched segment adds none.
        size_t samples = 0;
        for (const GraphViewSegment* segment : screen->calibrationGraph->segments)
            samples += size_t(GraphViewSegment::kSlots - segment->index);
        return samples;
    }
    platform::NavigationController stack;
    std::unique_ptr<RAZAccelSettingsController> screen;
};

// The pages are built 0.2 s after the first appearance, behind the busy indicator, once however
// often the page appears meanwhile; memory warnings and the background keep them.
TEST_F(AccelSettingsTest, pagesLoadLateBehindTheBusyIndicatorAndStay) {
    // The recorder holds a pointer to moment and notes its value with each post, so the test can
    // tell in which phase a notification came.
    int moment = 0;
    PostRecorder posts({note::showBusyIndicator, note::hideBusyIndicator}, &moment);
    auto fresh = std::make_unique<RAZAccelSettingsController>(*config);
    fresh->viewWillAppear(false);
    EXPECT_EQ(posts.count(note::showBusyIndicator), 1u);
    EXPECT_FALSE(fresh->isNibLoaded);
    moment = 1;
    platform::RunLoop::main().runFor(0.1);
    fresh->viewWillAppear(false);
    EXPECT_FALSE(fresh->isNibLoaded);
    EXPECT_EQ(posts.count(note::showBusyIndicator), 1u);
    moment = 2;
    // Now 0.25 s have passed since the first appearance but 0.15 s since the second. A delay that
    // started afresh with the second appearance would still be running, and the next check would
    // fail.
    platform::RunLoop::main().runFor(0.15);
    ASSERT_TRUE(fresh->isNibLoaded);
    EXPECT_EQ(posts.at(note::hideBusyIndicator), std::vector<int>{2});
    // The fixture's screen was built from the same Config, so it serves as the model for the
    // number of sections.
    EXPECT_EQ(fresh->sections().numberOfSectionsInTableView(fresh->sections().table()),
              screen->sections().numberOfSectionsInTableView(screen->sections().table()));

    ASSERT_NE(fresh->calibrationGraph, nullptr);
    EXPECT_TRUE(fresh->calibrationGraph->isAccessibilityElement());
    EXPECT_EQ(fresh->calibrationGraph->accessibilityLabel(), "Calibration graph");
    ASSERT_NE(fresh->calibrationDescLabel, nullptr);
    EXPECT_FALSE(fresh->calibrationDescLabel->text().empty());

    for (auto name : {platform::ApplicationNotifications::kDidReceiveMemoryWarning,
                      platform::ApplicationNotifications::kDidEnterBackground})
        platform::post(name);
    EXPECT_TRUE(fresh->isNibLoaded);
    EXPECT_NE(fresh->calibrationGraph, nullptr);
}

TEST_F(AccelSettingsTest, theSensitivityScaleRunsBackwards) {
    struct Case {
        float value, minimum, maximum, threshold;
    } cases[] = {
        {2.4f, 0.2f, 3.0f, 0.4f}, // the slider's right part: a small threshold, a sensitive detector
        {2.6f, 0.2f, 3.0f, 0.3f}, {3.0f, 0.2f, 3.0f, 0.1f},
        {0.2f, 0.2f, 3.0f, 1.5f}, {1.0f, 0.0f, 2.0f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_NEAR(RAZAccelSettingsController::thresholdForSlider(c.value, c.minimum, c.maximum),
                    c.threshold, 1e-6);
        EXPECT_NEAR(RAZAccelSettingsController::sliderForThreshold(c.threshold, c.minimum, c.maximum),
                    c.value, 1e-6);
    }
    // The same 2.4 sent through the walk slider must arrive as 0.4 in its own threshold and leave
    // the jog threshold alone.
    screen->sliderWalkSensitivity->userSlide(2.4f);
    EXPECT_NEAR(config->avg_thresh, 0.4f, 1e-6);
    EXPECT_FLOAT_EQ(config->avg_threshJog, 0.9f);
}

// Zero minutes and a negative idle time both count as off. Switching on stores 2 and brings out
// the slider, which was hidden while the value meant off.
TEST_F(AccelSettingsTest, theWarningAndIdleSwitchesStartAtTwoAndTheSlidersFollow) {
    config->lockDetectorTimeout = 0;
    config->idleTimeout = -1.0f;
    screen->updateControls();
    EXPECT_FALSE(screen->deviceLockWarningSwitch->isOn());
    EXPECT_TRUE(screen->deviceLockTimeoutSlider->isHidden());
    EXPECT_FALSE(screen->idleTimeoutSwitch->isOn()) << "a negative time-out is off";
    EXPECT_TRUE(screen->idleTimeoutSlider->isHidden());
    // Created after updateControls, so the counts at the end cover what the user's actions post
    // and nothing from the preparation.
    PostRecorder posts({note::accelSettingsChanged, note::playClick});
    screen->deviceLockWarningSwitch->userToggle();
    EXPECT_EQ(config->lockDetectorTimeout, 2u);
    EXPECT_FALSE(screen->deviceLockTimeoutSlider->isHidden());
    EXPECT_FLOAT_EQ(screen->deviceLockTimeoutSlider->value(), 2.0f);
    // The fraction is cut off, not rounded: 7.9 is stored as 7.
    screen->deviceLockTimeoutSlider->userSlide(7.9f);
    EXPECT_EQ(config->lockDetectorTimeout, 7u);
    // The stored value and the label are passed as functions because both have to be read again
    // after a slide.
    expectSlidesStoredAsWholeMinutes(
        *screen->deviceLockTimeoutSlider, [&] { return config->lockDetectorTimeout; },
        [&] { return screen->deviceLockTimeoutLabel->text(); });
    screen->idleTimeoutSwitch->userToggle();
    EXPECT_FLOAT_EQ(config->idleTimeout, 2.0f);
    EXPECT_FALSE(screen->idleTimeoutValueLabel->isHidden());
    EXPECT_NE(screen->idleTimeoutValueLabel->text().find("2.00"), std::string::npos);
    struct Case {
        platform::Switch* sw;
        bool (*value)(const Config&);
    } cases[] = {
        {screen->do5SecPauseSwitch, [](const Config& c) { return c.doPauseBeforeStart; }},
        {screen->notifyOnQuitSwitch, [](const Config& c) { return c.notifyOnQuit; }},
        {screen->soundCalibrationSwitch, [](const Config& c) { return c.playCalibrationSound; }},
    };
    for (const auto& c : cases) {
        const bool before = c.value(*config);
        // The switch is first brought in line with Config, so that one toggle must give the
        // opposite of before. Setting it from code posts nothing, as the totals below show.
        c.sw->setOn(before);
        c.sw->userToggle();
        EXPECT_EQ(c.value(*config), !before);
    }
    // Five toggles, five posts of each kind: the lock warning, the idle switch and the three in
    // the table. The slides in between add to neither count.
    EXPECT_EQ(posts.count(note::accelSettingsChanged), 5u);
    EXPECT_EQ(posts.count(note::playClick), 5u);
}

// Unloaded, the screen drops its pages (the calibration page leaves the stack) and the raw samples,
// and builds both again, once, at its next appearance; after deInit no notification reaches it.
TEST_F(AccelSettingsTest, anUnloadedScreenBuildsItsPagesOnceMoreAndDeInitEndsEveryNotification) {
    // Opening the calibration page first makes the unloading harder: the page being dropped is
    // then the top one on the stack.
    screen->calibrateButton.tap();
    ASSERT_EQ(stack.topViewController(), screen->calibrationController.get());
    const int rows = screen->sections().numberOfSectionsInTableView(screen->sections().table());
    screen->unloadNib();
    EXPECT_FALSE(screen->isNibLoaded);
    EXPECT_EQ(screen->calibrationController, nullptr);
    EXPECT_EQ(screen->calibrationGraph, nullptr);
    EXPECT_EQ(screen->deviceLockTimeoutSlider, nullptr);
    EXPECT_EQ(stack.topViewController(), screen.get());
    // A sample arrives while there is no graph to draw it. Getting past this line is the check.
    platform::post(note::newRawAccelData);

    PostRecorder busy({note::showBusyIndicator});
    screen->viewWillAppear(false);
    EXPECT_EQ(busy.count(note::showBusyIndicator), 1u);
    platform::RunLoop::main().runFor(0.3);
    ASSERT_TRUE(screen->isNibLoaded);
    EXPECT_EQ(screen->sections().numberOfSectionsInTableView(screen->sections().table()), rows);
    // The section is looked up with the newly built cell. A table still holding rows from before
    // the unloading would return another cell.
    const int countdown = screen->sections().sectionOf(*screen->pauseBeforeStartCell);
    EXPECT_EQ(screen->sections().table().cellForRowAtIndexPath({countdown, 0}), screen->pauseBeforeStartCell)
        << "the rows shown are the new ones";
    const size_t before = samplesDrawn();
    platform::post(note::newRawAccelData);
    // Exactly one more: a rebuilt page that listened twice would draw the sample twice.
    EXPECT_EQ(samplesDrawn(), before + 1);

    screen->deInit();
    config->accelStatus = 3;
    // Called directly, this still works after deInit and puts the text for status 3 on the label.
    // That text is the reference for the silence tested next.
    screen->updateAccelStatus();
    const std::string shown = screen->accelStatusLabel->text();
    config->accelStatus = 1;
    // Config now disagrees with both the label and the switch, so a notification that still got
    // through would change one of them visibly.
    config->doPauseBeforeStart = !screen->do5SecPauseSwitch->isOn();
    for (auto name : {note::accelStatusUpdated, note::accelSettingsChanged, note::newRawAccelData})
        platform::post(name);
    EXPECT_EQ(screen->accelStatusLabel->text(), shown);
    EXPECT_NE(screen->do5SecPauseSwitch->isOn(), config->doPauseBeforeStart);
    EXPECT_EQ(samplesDrawn(), before + 1);
}

TEST_F(AccelSettingsTest, theCalibrationGraphDrawsTheRecordedSignalAgainstTheChosenThreshold) {
    // Raw signal: the change of the acceleration's magnitude between samples of the recorded walk.
    std::ifstream recording(std::string(ZZ_SOURCE_DIR) + "/samples/walk-jog-run-10min.csv");
    ASSERT_TRUE(recording.good());
    std::string line;
    // The first line of the recording is its heading and is thrown away.
    std::getline(recording, line);
    std::vector<float> raw;
    double previous = 0.0;
    // The first row has no predecessor and gives no change, so 400 rows yield at most 399 values.
    // A shorter recording ends the loop early, and the size check below then decides whether
    // enough was read.
    for (int i = 0; i < 400 && std::getline(recording, line); ++i) {
        std::istringstream fields(line);
        double t, x, y, z;
        char comma;
        fields >> t >> comma >> x >> comma >> y >> comma >> z;
        const double magnitude = std::sqrt(x * x + y * y + z * z);
        if (i > 0)
            raw.push_back(float(std::fabs(magnitude - previous)));
        previous = magnitude;
    }
    ASSERT_GT(raw.size(), 300u);
    PostRecorder posts({note::startRawAccelerometer, note::stopRawAccelerometer});
    screen->calibrateButton.tap();
    EXPECT_EQ(posts.count(note::startRawAccelerometer), 1u);
    // Choosing jog also chooses the threshold the graph draws, here the 0.9 from SetUp.
    screen->calibrationTypeControl->userSelect(1); // jog
    EXPECT_FALSE(screen->sliderWalkSensitivity->isEnabled());
    EXPECT_TRUE(screen->sliderJogSensitivity->isEnabled());
    // A second appearance of the settings must not make each sample draw twice.
    screen->viewWillAppear(false);
    const size_t before = samplesDrawn();
    for (int i = 0; i < 10; ++i) {
        config->acclRaw = raw[size_t(i)];
        platform::post(note::newRawAccelData);
    }
    EXPECT_EQ(samplesDrawn(), before + 10) << "one graph sample per accelerometer sample";
    // The whole signal goes through the graph, so the newest sample is known to be raw.back()
    // wherever the segments have moved to by then.
    for (float value : raw) {
        config->acclRaw = value;
        platform::post(note::newRawAccelData);
    }
    GraphViewSegment* newest = screen->calibrationGraph->current;
    ASSERT_NE(newest, nullptr);
    const int last = newest->index; // the slot the newest sample went into
    // The index is used as a subscript below, so both its bounds are settled first.
    ASSERT_GE(last, 0);
    ASSERT_LT(last, GraphViewSegment::kSlots);
    // Values are drawn at 2 * v - 3: the jog threshold of 0.9 lands at -1.2, and a signal of 0.5
    // would land at -2. The third channel is expected at a fixed 5.
    EXPECT_NEAR(newest->xhistory[size_t(last)], 2.0 * 0.9 - 3.0, 1e-6);
    EXPECT_NEAR(newest->yhistory[size_t(last)], double(2.0f * raw.back() - 3.0f), 1e-6);
    EXPECT_EQ(newest->zhistory[size_t(last)], 5.0);
}

// Walk, run and the lock time-out are moved off their starting values. The first two must come
// back, and the third must stay at 9 to show that the reset goes no further than the thresholds.
TEST_F(AccelSettingsTest, theResetAsksAndRestoresOnlyTheThreeThresholds) {
    config->avg_thresh = 0.5f;
    config->avg_threshRun = 2.0f;
    config->lockDetectorTimeout = 9;
    // Cancel, answer 1, has to come first: once the reset has been confirmed, a Cancel that
    // wrongly restored the thresholds could not be noticed.
    for (int answer : {1, 0}) {
        screen->calibrationResetButton.tap();
        auto panels = platform::ChoicePanel::visiblePanels();
        ASSERT_FALSE(panels.empty());
        // The panel opened last is the one this tap brought up.
        panels.back()->answer(answer);
        if (answer == 1) {
            EXPECT_FLOAT_EQ(config->avg_thresh, 0.5f) << "Cancel keeps the thresholds";
        }
    }
    EXPECT_FLOAT_EQ(config->avg_thresh, 0.3f);
    EXPECT_FLOAT_EQ(config->avg_threshJog, 0.9f);
    EXPECT_FLOAT_EQ(config->avg_threshRun, 1.4f);
    EXPECT_EQ(config->lockDetectorTimeout, 9u);
    // The slider follows the restored threshold on the backwards scale: 3.2 - 2 * 0.3 = 2.6.
    EXPECT_NEAR(screen->sliderWalkSensitivity->value(), 2.6f, 1e-6);
}

// Two rows change height with their setting: 53 while off, 96 once a slider is needed, so 0 or -1
// gives 53 and 5 minutes gives 96. The accelerometer status shows for location status 6 but not
// for 0 or 1, and the notifications row goes when location is in full use.
TEST_F(AccelSettingsTest, theSectionsShowByLocationAndTheQuitRowGoesWhole) {
    ASSERT_TRUE(config->doesSupportGPS());
    struct Case {
        uint32_t gpsStatus;
        bool locationInFullUse;
        uint32_t lockMinutes;
        float idleHours;
        std::vector<std::string> titles;
        std::vector<int> heights;
    } cases[] = {
        {6,
         false,
         0,
         0.0f,
         {"Accelerometer status", "Pause before start", "Device lock warning", "Idle shutdown",
          "Notifications"},
         {70, 54, 53, 53, 65}},
        {6,
         true,
         5,
         2.0f,
         {"Accelerometer status", "Pause before start", "Device lock warning", "Idle shutdown"},
         {70, 54, 96, 96}},
        {0,
         false,
         5,
         -1.0f,
         {"Pause before start", "Device lock warning", "Idle shutdown", "Notifications"},
         {54, 96, 53, 65}},
        {1, true, 0, 1.0f, {"Pause before start", "Device lock warning", "Idle shutdown"}, {54, 53, 96}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.size());
        config->gpsStatus = c.gpsStatus;
        // Full use takes both flags together, support for the background and the user's choice of
        // GPS.
        config->backgroundSupported = c.locationInFullUse;
        config->doUseGPS = c.locationInFullUse;
        config->lockDetectorTimeout = c.lockMinutes;
        config->idleTimeout = c.idleHours;
        screen->updateControls();
        SettingsSections& page = screen->sections();
        EXPECT_EQ(page.sectionTitlesList, c.titles);
        EXPECT_EQ(page.sectionsHeight, c.heights);
        // The table must have taken over the new list; matching lists alone would not show that it
        // was reloaded.
        EXPECT_EQ(page.table().numberOfSections(), int(c.titles.size()));
        // The caption goes with its switch: nothing of the quit alert is left on the page.
        EXPECT_EQ(page.contains(*screen->accelNotificationsCell), !c.locationInFullUse);
    }
}

TEST_F(AccelSettingsTest, theGraphHasALegendAndTheStepKindEnablesOneSliderWithItsCaption) {
    EXPECT_EQ(screen->tresHoldLabel->text(), "Threshold");
    EXPECT_EQ(screen->accelValueLabel->text(), "Accelerometer value");
    EXPECT_EQ(screen->tresHoldLabel->textColor(), GraphView::channelColour(0))
        << "the threshold is channel x";
    EXPECT_EQ(screen->accelValueLabel->textColor(), GraphView::channelColour(1)) << "the signal is channel y";
    const std::pair<platform::Slider*, platform::Label*> pairs[] = {
        {screen->sliderWalkSensitivity, screen->sliderWalkSensitivityLabel},
        {screen->sliderJogSensitivity, screen->sliderJogSensitivityLabel},
        {screen->sliderRunSensitivity, screen->sliderRunSensitivityLabel},
    };
    // The first round, -1, selects nothing and checks the page as built, where walk is enabled.
    // Going from 2 down to 0 makes each selection a real change; starting with 0 would choose what
    // is already chosen.
    for (int kind : {-1, 2, 1, 0}) {
        SCOPED_TRACE(kind);
        if (kind >= 0)
            screen->calibrationTypeControl->userSelect(kind);
        const int enabled = kind < 0 ? 0 : kind;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pairs[i].first->isEnabled(), i == enabled);
            EXPECT_EQ(pairs[i].second->isEnabled(), i == enabled);
        }
    }
}

// "Detect and alert if accelerometer is blocked" once ran under its switch.
TEST_F(AccelSettingsTest, everyTextFitsInEveryEdition) {
    // Time-outs above zero bring out the sliders and their value texts, so these are measured too.
    config->lockDetectorTimeout = 30;
    config->idleTimeout = 7.75f;
    config->gpsStatus = 6;
    config->accelStatus = 5;
    for (int32_t mode : {4, 0}) {
        SCOPED_TRACE(mode);
        config->mode = mode;
        // The old screen is destroyed by the assignment below, so its calibration page leaves the
        // stack first. The new screen is built after mode is set and is laid out without being
        // pushed.
        stack.popToRootViewControllerAnimated(false);
        screen = std::make_unique<RAZAccelSettingsController>(*config);
        screen->viewWillAppear(false);
        platform::RunLoop::main().runFor(0.3);
        SettingsSections& page = screen->sections();
        // A frame 2000 high leaves room for the rows to be laid out together, so none escapes the
        // check by being scrolled out of view.
        page.setFrame({0, 0, 320, 2000});
        screen->updateControls();
        EXPECT_EQ(pagefit::problems(page), std::vector<std::string>{});
        platform::View& calibration = screen->calibrationController->view();
        calibration.setFrame({0, 0, 320, 367});
        EXPECT_EQ(pagefit::problems(calibration), std::vector<std::string>{});
    }
}

} // namespace
