// The location settings: the rows built late behind the busy indicator, the reset of the six
// settings, the questions before the risky switches, the base altitude field that a location
// update leaves alone while it is typed in, the minimal route diameter, the sections that show for
// each status, and a layout in which every row fits and can be reached.

#include "model/NotificationNames.h"
#include "platform/device/Screen.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ChoicePanel.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "screens/more/GMPGPSSettingsController.h"
#include "screens/more/SettingsSections.h"
#include "tests/engine/EngineTest.h"
#include "tests/screens/more/PageFit.h"
#include "tests/screens/workout/ScreenCheck.h"

#include <algorithm>

namespace {

// Exercises the location settings page on its own, mostly without a window or a navigation stack.
// A test sets the location state in Config and calls updateControls, which decides the sections,
// their heights and the texts; it then toggles, types or taps, answers the question if one comes
// up, and compares Config, the controls and the posted notifications. The rows appear only after
// the run loop has turned, and once the page is unloaded its control pointers are null. Question
// panels and the keyboard are shared by the whole process, so tests compare panel counts and end
// the editing they began.
class GPSSettingsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Status 6 with GPS in use is the state with the full set of sections, and metricMode 2
        // shows altitudes in metres. Tests that need less take away from this.
        config->gpsStatus = 6;
        config->doUseGPS = true;
        config->metricMode = 2;
        screen = std::make_unique<GMPGPSSettingsController>(*config);
        screen->viewWillAppear(false);
        platform::RunLoop::main().runFor(0.3);
    }
    // Answers the question opened last. In the questions asked here, 0 goes ahead and 1 cancels. A
    // failed ASSERT leaves this helper only; the calling test runs on.
    static void answer(int index) {
        auto panels = platform::ChoicePanel::visiblePanels();
        ASSERT_FALSE(panels.empty());
        panels.back()->answer(index);
    }
    std::vector<std::string> titles() { return screen->sections().sectionTitlesList; }
    // On show: inside a row the table shows now.
    bool onShow(const platform::View& control) {
        // A control that exists but whose row is not in the table has no path of superviews
        // leading to the table, so the climb ends at null and the answer is false.
        for (const platform::View* v = &control; v; v = v->superview())
            if (v == &screen->sections().table())
                return true;
        return false;
    }
    std::unique_ptr<GMPGPSSettingsController> screen;
};

// The rows are built 0.2 s after the first appearance, behind the busy indicator, once however
// often the page appears meanwhile; memory warnings and the background keep them.
TEST_F(GPSSettingsTest, theRowsLoadLateBehindTheBusyIndicatorAndStay) {
    // Recorded with each post: 0 for the first appearance, 1 for the wait, 2 for the time in which
    // the rows are built.
    int moment = 0;
    PostRecorder posts({note::showBusyIndicator, note::hideBusyIndicator}, &moment);
    auto fresh = std::make_unique<GMPGPSSettingsController>(*config);
    fresh->viewWillAppear(false);
    EXPECT_FALSE(fresh->isNibLoaded);
    moment = 1;
    platform::RunLoop::main().runFor(0.1);
    fresh->viewWillAppear(false);
    EXPECT_FALSE(fresh->isNibLoaded);
    moment = 2;
    // With the 0.1 s before, this makes 0.25 s from the first appearance, just past the delay. The
    // second appearance must neither postpone the build nor show the indicator again.
    platform::RunLoop::main().runFor(0.15);
    ASSERT_TRUE(fresh->isNibLoaded);
    EXPECT_EQ(posts.at(note::showBusyIndicator), std::vector<int>{0});
    EXPECT_EQ(posts.at(note::hideBusyIndicator), std::vector<int>{2});
    EXPECT_EQ(fresh->sections().sectionTitlesList, titles());

    for (platform::NotificationName pressure : {platform::ApplicationNotifications::kDidReceiveMemoryWarning,
                                                platform::ApplicationNotifications::kDidEnterBackground})
        platform::post(pressure);
    EXPECT_TRUE(fresh->isNibLoaded);
    // With the rows in place an appearance has nothing to wait for, so the indicator count stays
    // at one.
    fresh->viewWillAppear(false);
    EXPECT_EQ(posts.count(note::showBusyIndicator), 1u) << "a later appearance refreshes at once";
    EXPECT_EQ(fresh->sections().sectionTitlesList, titles());
}

// Return in the base altitude field puts the keyboard away through the page, which ends the editing
// and so stores the whole number typed; the field itself is left to return nothing.
TEST_F(GPSSettingsTest, returnInTheAltitudeFieldEndsTheEditingAndStoresIt) {
    platform::TextField& field = *screen->commonAltitudeTextField;
    // Return is handled by the field's delegate, so the page has to be that delegate for the rest
    // to work.
    EXPECT_EQ(field.delegate(), screen.get());
    field.beginEditing();
    field.setText("250.7");
    // Setting the text from code does not stand for typing; the event is sent by hand so that the
    // page takes the text up.
    field.sendActionsForControlEvents(platform::ControlEvent::EditingChanged);
    ASSERT_TRUE(field.isEditing());
    field.pressReturn();
    EXPECT_FALSE(field.isEditing());
    EXPECT_FALSE(platform::Keyboard::shared().isVisible());
    // Ending the editing cuts the fraction off: 250.7 is stored as 250, and the field is rewritten
    // to match.
    EXPECT_FLOAT_EQ(config->gpsAltitudeToSubstruct, 250.0f);
    EXPECT_EQ(field.text(), "250");

    field.beginEditing();
    // Asked directly, the delegate answers false and has already ended the editing by the time it
    // returns.
    EXPECT_FALSE(screen->textFieldShouldReturn(field));
    EXPECT_FALSE(field.isEditing());
}

// Unloaded, the page drops its rows and every control on them, also while the altitude is typed
// in, and builds them again at its next appearance, behind the busy indicator; after deInit no
// notification reaches it.
TEST_F(GPSSettingsTest, anUnloadedPageBuildsItsRowsOnceMoreAndDeInitEndsEveryNotification) {
    const std::vector<std::string> shown = titles();
    // The field is in use when its page is dropped. The keyboard has to go with it, or it would be
    // left serving a field that no longer exists.
    screen->commonAltitudeTextField->beginEditing();
    ASSERT_TRUE(platform::Keyboard::shared().isVisible());
    screen->unloadNib();
    EXPECT_FALSE(screen->isNibLoaded);
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_FALSE(platform::Keyboard::shared().isVisible());
    // The reset button goes too, since there are no rows left for it to refresh; it returns with
    // them below.
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem, nullptr);
    EXPECT_EQ(screen->gpsStatusCell, nullptr);
    EXPECT_EQ(screen->gpsStatusLabel, nullptr);
    EXPECT_EQ(screen->commonAltitudeTextField, nullptr);
    EXPECT_EQ(screen->idleTimeoutSlider, nullptr);
    EXPECT_EQ(screen->useGPSSwitch, nullptr);
    // Unloaded, the page hears the engine and does nothing with it.
    platform::post(note::gpsUpdated);
    platform::post(note::gpsStatusUpdated);

    PostRecorder busy({note::showBusyIndicator, note::hideBusyIndicator});
    screen->viewWillAppear(false);
    EXPECT_EQ(busy.count(note::showBusyIndicator), 1u);
    EXPECT_FALSE(screen->isNibLoaded);
    platform::RunLoop::main().runFor(0.3);
    ASSERT_TRUE(screen->isNibLoaded);
    EXPECT_EQ(busy.count(note::hideBusyIndicator), 1u);
    EXPECT_EQ(titles(), shown);
    EXPECT_EQ(screen->sections().table().cellForRowAtIndexPath({0, 0}), screen->gpsStatusCell)
        << "the rows shown are the new ones";
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem, &screen->resetButton);

    // This shows that the rebuilt page does hear notifications. Without it, the silence after
    // deInit would prove nothing.
    config->gpsStatus = 5;
    platform::post(note::gpsStatusUpdated);
    const std::string fixing = screen->gpsStatusLabel->text();
    EXPECT_EQ(fixing, "GPS fixing\nstart position...");
    screen->deInit();
    // Either change would show if a post got through: the label would lose its fixing text, and
    // without GPS the list would shrink to two sections.
    config->gpsStatus = 2;
    config->doUseGPS = false;
    for (auto name : {note::gpsUpdated, note::gpsStatusUpdated})
        platform::post(name);
    EXPECT_EQ(screen->gpsStatusLabel->text(), fixing);
    EXPECT_EQ(titles(), shown);
}

// The reset is one tap: no question, the six settings back to their own defaults at once, and
// location use left as it is.
TEST_F(GPSSettingsTest, theResetReturnsTheSixSettingsToTheirDefaultsAtOnce) {
    // Each of the six settings is moved off its default. The override's default depends on the
    // device, so its opposite is computed rather than written down.
    config->doShowAltitude = true;
    config->notifyOnGPSLost = false;
    config->notifyOnBadGPS = false;
    config->gpsAltitudeToSubstruct = 120.0f;
    config->gpsOverrideAccel = !config->doesSupportAccurateGPS();
    config->gpsIdleTimeout = 7.0f;
    screen->updateControls();
    // Panels from elsewhere may still be up, so the test compares the count before and after
    // instead of expecting none.
    const size_t panelsBefore = platform::ChoicePanel::visiblePanels().size();
    PostRecorder posts({note::playClick, note::averageStatsUpdated, note::gpsTurnedOff, note::gpsTurnedOn});
    screen->resetButton.tap();
    EXPECT_EQ(platform::ChoicePanel::visiblePanels().size(), panelsBefore) << "the reset asks nothing";
    EXPECT_FALSE(config->doShowAltitude);
    EXPECT_TRUE(config->notifyOnGPSLost);
    EXPECT_TRUE(config->notifyOnBadGPS);
    EXPECT_FLOAT_EQ(config->gpsAltitudeToSubstruct, 0.0f);
    EXPECT_EQ(config->gpsOverrideAccel, config->doesSupportAccurateGPS());
    // The idle default also depends on the device: 2.0 with low-power GPS, 0.5 without.
    EXPECT_FLOAT_EQ(config->gpsIdleTimeout, config->doesSupportLowPowerGPS() ? 2.0f : 0.5f);
    EXPECT_TRUE(config->doUseGPS) << "location use is not a setting the reset touches";
    // The click is the one post among the four recorded kinds. The altitude setting changes here
    // without averageStatsUpdated, which its own switch does post.
    EXPECT_EQ(posts.order(), std::vector<platform::NotificationName>{note::playClick});
    EXPECT_EQ(screen->commonAltitudeTextField->text(), "0") << "the page shows the defaults at once";
    EXPECT_FALSE(screen->showAltitudeSwitch->isOn());
}

// Cancel must bring the switch back to on, and going ahead must post gpsTurnedOff once. Until the
// answer comes, the switch and Config disagree on purpose.
TEST_F(GPSSettingsTest, switchingLocationOffAsksFirst) {
    struct Case {
        int answer;
        bool useGPS;
        size_t turnedOff;
    } cases[] = {{1, true, 0}, {0, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The second case starts from location in use again, whatever the first one left behind.
        config->doUseGPS = true;
        screen->updateControls();
        PostRecorder posts({note::gpsTurnedOff, note::gpsTurnedOn});
        screen->useGPSSwitch->userToggle();
        EXPECT_TRUE(config->doUseGPS) << "nothing changes while the question is up";
        answer(c.answer);
        EXPECT_EQ(config->doUseGPS, c.useGPS);
        EXPECT_EQ(screen->useGPSSwitch->isOn(), c.useGPS);
        EXPECT_EQ(posts.count(note::gpsTurnedOff), c.turnedOff);
        // Putting the switch back after Cancel must not count as the user turning location on.
        EXPECT_EQ(posts.count(note::gpsTurnedOn), 0u);
    }
}

TEST_F(GPSSettingsTest, aLocationUpdateLeavesTheAltitudeBeingTyped) {
    config->gpsAltitudeToSubstruct = 30.0f;
    screen->updateControls();
    platform::TextField& field = *screen->commonAltitudeTextField;
    EXPECT_EQ(field.text(), "30");
    // These are stages of typing that a refresh would spoil: "-" is not a number yet, and "12."
    // rewritten from its value would lose the point.
    for (const char* typed : {"-", "12.", "12.7"}) {
        SCOPED_TRACE(typed);
        field.setText(typed);
        field.sendActionsForControlEvents(platform::ControlEvent::EditingChanged);
        platform::post(note::gpsUpdated);
        EXPECT_EQ(field.text(), typed);
    }
    // While typing goes on the fraction is kept, 12.7; the end of typing cuts it to 12. Only then
    // may an update write to the field again.
    EXPECT_FLOAT_EQ(config->gpsAltitudeToSubstruct, 12.7f);
    field.sendActionsForControlEvents(platform::ControlEvent::EditingDidEnd);
    EXPECT_FLOAT_EQ(config->gpsAltitudeToSubstruct, 12.0f) << "the whole number when typing ends";
    platform::post(note::gpsUpdated);
    EXPECT_EQ(field.text(), "12");
    // In mode 1 the field is in feet while Config stays in metres: 100 ft * 0.3048 = 30.48 m.
    config->metricMode = 1;
    field.typeText("100");
    EXPECT_NEAR(config->gpsAltitudeToSubstruct, 30.48f, 1e-3);
}

// Beginning to edit the base altitude brings its row to the top of the table, clear of the
// keyboard; the keyboard brought up by another field moves nothing.
TEST_F(GPSSettingsTest, editingTheBaseAltitudeBringsItsRowToTheTop) {
    // These settings add rows above the altitude and give them their full height, so that in a
    // page 367 high the altitude row starts below the visible part.
    config->backgroundSupported = true;
    config->lastGPSDistances.assign(5, 0.01f);
    config->gpsSignalStrength = 2;
    config->gpsVAccuracy = 8.0f;
    SettingsSections& page = screen->sections();
    page.setFrame({0, 0, 320, 367});
    screen->updateControls();
    platform::TableView& table = page.table();
    const auto& cells = page.sectionsList;
    const auto found = std::find(cells.begin(), cells.end(), screen->baseAltitudeCell);
    ASSERT_NE(found, cells.end());
    // The list of cells runs parallel to the table's sections, so the position in the one is the
    // section number in the other.
    const int section = int(found - cells.begin());
    ASSERT_GT(table.rectForRowAtIndexPath({section, 0}).y(), 367.0) << "the row starts out of sight";

    // This field does not belong to the page. The keyboard it brings up must leave the table where
    // it is.
    platform::TextField other;
    other.beginEditing();
    other.endEditing();
    EXPECT_EQ(table.contentOffset().y, 0.0);

    platform::TextField& field = *screen->commonAltitudeTextField;
    // A touch that ends on the field starts the editing as a user's tap does, which is what makes
    // the page scroll.
    field.touchesEnded(platform::Touch({10, 10}, &field));
    ASSERT_TRUE(field.isEditing());
    EXPECT_DOUBLE_EQ(table.contentOffset().y, table.rectForRowAtIndexPath({section, 0}).y());
    // The keyboard is shared, so it is put away before the next test.
    field.endEditing();
}

// Zero means the idle shutdown is off. Switching it on stores the device's default at once, while
// switching it off waits for an answer.
TEST_F(GPSSettingsTest, theIdleSwitchAndTheRouteDiameter) {
    config->gpsIdleTimeout = 0.0f;
    screen->updateControls();
    screen->idleTimeoutSwitch->userToggle();
    EXPECT_FLOAT_EQ(config->gpsIdleTimeout, config->doesSupportLowPowerGPS() ? 2.0f : 0.5f);
    screen->idleTimeoutSwitch->userToggle();
    answer(0);
    EXPECT_FLOAT_EQ(config->gpsIdleTimeout, 0.0f);
    // The expected 32.36 is 10 / sin 18°, the diameter of the circle through the corners of a
    // regular ten-sided figure with sides of 10. Five equal legs go half way round it.
    EXPECT_NEAR(GMPGPSSettingsController::minimalRouteDiameter({0.01f, 0.01f, 0.01f, 0.01f, 0.01f}), 32.36f,
                0.01f);
    // Four legs are too few for the diameter row; the fifth one brings it up.
    config->lastGPSDistances = {0.01f, 0.01f, 0.01f, 0.01f};
    screen->updateControls();
    EXPECT_FALSE(screen->sections().contains(*screen->minimalRouteCell));
    config->lastGPSDistances.push_back(0.01f);
    screen->updateControls();
    EXPECT_TRUE(screen->sections().contains(*screen->minimalRouteCell));
    EXPECT_NE(screen->minimalDiameterValueLabel->text().find("32"), std::string::npos);
}

// Turning the override on is the step that needs consent, and Cancel must set the switch back.
// Turning it off takes effect without a panel, marked by -1 in the table.
TEST_F(GPSSettingsTest, theOverrideAsksBeforeItIsTurnedOnButNotOff) {
    struct Case {
        const char* name;
        bool before;
        int answer; // -1: no question is asked
        bool after;
    } cases[] = {
        {"on, cancelled", false, 1, false}, {"on, enabled", false, 0, true}, {"off", true, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->gpsOverrideAccel = c.before;
        screen->updateControls();
        const size_t panelsBefore = platform::ChoicePanel::visiblePanels().size();
        screen->gpsOverridesAccelSwitch->userToggle();
        if (c.answer < 0) {
            EXPECT_EQ(platform::ChoicePanel::visiblePanels().size(), panelsBefore);
        } else {
            ASSERT_EQ(platform::ChoicePanel::visiblePanels().size(), panelsBefore + 1);
            // The reference is used before the answer is given, since answering may take the panel
            // away.
            const platform::ChoicePanel& sheet = *platform::ChoicePanel::visiblePanels().back();
            EXPECT_EQ(sheet.buttonTitleAtIndex(0), "Enable");
            EXPECT_EQ(sheet.buttonTitleAtIndex(1), "Cancel");
            EXPECT_EQ(config->gpsOverrideAccel, c.before) << "nothing changes while the question is up";
            answer(c.answer);
        }
        EXPECT_EQ(config->gpsOverrideAccel, c.after);
        EXPECT_EQ(screen->gpsOverridesAccelSwitch->isOn(), c.after);
    }
}

// The table holds pointers to members, one to the control and one to the setting, so the same
// steps run for three switches. The control is looked up in the screen at the moment of the
// toggle.
TEST_F(GPSSettingsTest, theNotificationAndAltitudeSwitchesActAtOnce) {
    struct Case {
        const char* name;
        platform::Switch* GMPGPSSettingsController::*control;
        bool Config::*setting;
        size_t statsUpdated; // "averageStatsUpdated" posts for one toggle: the meter redraws its panel
    } cases[] = {
        {"notify on lost signal", &GMPGPSSettingsController::notifyOnGPSLostSwitch, &Config::notifyOnGPSLost,
         0},
        {"notify on bad signal", &GMPGPSSettingsController::notifyOnBadGPSSwitch, &Config::notifyOnBadGPS, 0},
        {"show altitude", &GMPGPSSettingsController::showAltitudeSwitch, &Config::doShowAltitude, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions are tried, each with a fresh recorder, so a post from the first toggle
        // cannot be counted for the second.
        for (bool before : {false, true}) {
            (*config).*c.setting = before;
            screen->updateControls();
            PostRecorder posts({note::averageStatsUpdated});
            const size_t panelsBefore = platform::ChoicePanel::visiblePanels().size();
            (screen.get()->*c.control)->userToggle();
            EXPECT_EQ((*config).*c.setting, !before);
            EXPECT_EQ(platform::ChoicePanel::visiblePanels().size(), panelsBefore) << "no question";
            EXPECT_EQ(posts.count(note::averageStatsUpdated), c.statsUpdated);
        }
    }
}

// Statuses 0 and 1 leave the status row alone, with no reset button. Status 2 without GPS adds the
// row that can turn it on. With status 6 the fifth leg decides the diameter row and background
// support decides the notifications row, so the last two cases each show one and lack the other.
TEST_F(GPSSettingsTest, theSectionsFollowTheStatusAndWithoutLocationNothingCanBeChanged) {
    // A device without accurate GPS gets one more section at the end, so the expected lists depend
    // on the device the tests run as.
    const bool note = !config->doesSupportAccurateGPS();
    struct Case {
        uint32_t status;
        bool useGPS;
        size_t legs;
        bool background;
        std::vector<std::string> titles;
        bool reset;
    } cases[] = {
        {0, true, 5, true, {"GPS status"}, false},
        {1, true, 5, true, {"GPS status"}, false},
        {2, false, 5, true, {"GPS status", "Use GPS"}, true},
        {6,
         true,
         4,
         true,
         {"GPS status", "Use GPS", "Idle shutdown", "Show altitude", "Base altitude",
          "Accelerometer override", "Notifications"},
         true},
        {6,
         true,
         5,
         false,
         {"GPS status", "Minimal route diameter", "Use GPS", "Idle shutdown", "Show altitude",
          "Base altitude", "Accelerometer override"},
         true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.status);
        config->gpsStatus = c.status;
        config->doUseGPS = c.useGPS;
        config->lastGPSDistances.assign(c.legs, 0.01f);
        config->backgroundSupported = c.background;
        screen->updateControls();
        // The lists with one or two titles belong to pages without the note. The loop takes its
        // cases by plain reference because the title is added to the case itself.
        if (note && c.titles.size() > 2)
            c.titles.push_back("Note");
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(screen->sections().table().numberOfSections(), int(c.titles.size()));
        EXPECT_EQ(screen->navigationItem().rightBarButtonItem != nullptr, c.reset);
        EXPECT_EQ(onShow(*screen->idleTimeoutSlider), c.status == 6) << "no slider to move without location";
        // The switch is there from status 2 on, also while location is off; otherwise there would
        // be no way to turn it on again.
        EXPECT_EQ(onShow(*screen->useGPSSwitch), c.status >= 2);
    }
    config->gpsStatus = 2;
    config->doUseGPS = false;
    screen->updateControls();
    EXPECT_EQ(screen->sections().sectionsHeight, (std::vector<int>{88, 71}));
}

// The altitude to store is the current one less the base: 130 - 30 = 100 m. The same page then
// loses its altitude, its signal and its idle time-out, and the rows shrink with the lines they
// lose.
TEST_F(GPSSettingsTest, theAltitudeLinesAndTheRowsThatShrinkWithoutASignal) {
    config->gpsSignalStrength = 2;
    config->gpsAltitude = 130.0f;
    config->gpsVAccuracy = 8.0f;
    config->gpsAltitudeToSubstruct = 30.0f;
    config->gpsIdleTimeout = 2.0f;
    screen->updateControls();
    EXPECT_EQ(screen->altitudeLabel->text(), "Current altitude: 130 m (+/- 8 m)");
    EXPECT_EQ(screen->calculatedAltitudeLabel->text(), "Altitude to store: 100 m");
    EXPECT_EQ(screen->commonAltitudeUnitsLabel->text(), "m");
    // The titles are read again at each call because updateControls can change the sections. The
    // title must be on show: for one that is missing, the index would be one past the last
    // section.
    auto height = [&](const char* title) {
        const auto list = titles();
        const int section = int(std::find(list.begin(), list.end(), title) - list.begin());
        return screen->sections().table().rectForRowAtIndexPath({section, 0}).height();
    };
    EXPECT_EQ(height("GPS status"), 88.0);
    EXPECT_EQ(height("Base altitude"), 108.0);
    // A negative vertical accuracy marks the altitude as invalid, so both lines worked out from it
    // are hidden.
    config->gpsVAccuracy = -1.0f;
    screen->updateControls();
    EXPECT_TRUE(screen->altitudeLabel->isHidden());
    EXPECT_TRUE(screen->calculatedAltitudeLabel->isHidden());
    EXPECT_LT(height("Base altitude"), 108.0) << "the row shrinks to its first line";
    // The row must still reach down to the bottom edge of the field, or the field could not be
    // tapped.
    EXPECT_GE(height("Base altitude"), screen->commonAltitudeTextField->frame().maxY())
        << "the field stays in reach";
    config->gpsSignalStrength = 0;
    config->gpsIdleTimeout = 0.0f;
    screen->updateControls();
    EXPECT_TRUE(screen->hAccuracyLabel->isHidden());
    EXPECT_LT(height("GPS status"), 88.0);
    EXPECT_LT(height("Idle shutdown"), 108.0);
    EXPECT_GE(height("Idle shutdown"), screen->idleTimeoutSwitch->frame().maxY());

    // Imperial: the stored metres in feet, the difference taken in metres.
    config->metricMode = 1;
    config->gpsSignalStrength = 2;
    config->gpsVAccuracy = 8.0f;
    config->gpsAltitudeToSubstruct = 30.48f;
    screen->updateControls();
    EXPECT_EQ(screen->commonAltitudeTextField->text(), "100");
    // 130 m is 426.5 ft, shown as 427, and 8 m is 26.2 ft, shown as 26. The difference is 130 -
    // 30.48 = 99.52 m, or 326.5 ft, shown as 327.
    EXPECT_EQ(screen->altitudeLabel->text(), "Current altitude: 427 ft (+/- 26 ft)");
    EXPECT_EQ(screen->calculatedAltitudeLabel->text(), "Altitude to store: 327 ft");
}

// The page once ran past the bottom of the screen, with four controls out of reach.
// Switched off from a page scrolled down to its last rows, the two sections that are left show
// from the top, not an empty page above them.
TEST_F(GPSSettingsTest, switchingLocationOffFromFarDownShowsWhatIsLeft) {
    SettingsSections& page = screen->sections();
    page.setFrame({0, 0, 320, 387});
    screen->updateControls();
    platform::TableView& table = page.table();
    const int sections = table.numberOfSections();
    ASSERT_GT(sections, 2);
    table.scrollToRowAtIndexPath({sections - 1, 0}, false);
    // Makes sure the page really is far down; from near the top, the check at the end would pass
    // without any correction.
    ASSERT_GT(table.contentOffset().y, 100.0);
    screen->useGPSSwitch->userToggle();
    answer(0);
    ASSERT_FALSE(config->doUseGPS);
    ASSERT_EQ(table.numberOfSections(), 2);
    // What is left is shorter than the page, so there is nothing to scroll and the one fitting
    // offset is 0. The old offset of more than 100 would have hidden the upper rows.
    ASSERT_LT(table.contentSize().height, 387.0);
    EXPECT_EQ(table.contentOffset().y, 0.0);
    EXPECT_NE(table.cellForRowAtIndexPath({0, 0}), nullptr) << "the Use GPS row is on show";
}

// The cases range from the full page in both units to statuses that leave fewer rows. The large
// altitude and the accuracy of 65 give longer texts than the other tests use.
TEST_F(GPSSettingsTest, everyRowFitsAndCanBeScrolledTo) {
    const struct {
        uint32_t status;
        int signal;
        int metricMode;
        bool overrideAccel;
    } cases[] = {{6, 2, 2, true}, {6, 2, 1, false}, {0, 0, 2, false}, {1, 0, 2, false}, {4, 0, 1, false}};
    config->backgroundSupported = true;
    config->lastGPSDistances.assign(5, 0.01f);
    config->gpsVAccuracy = 8.0f;
    config->gpsAltitude = 1234.0f;
    config->gpsHAccuracy = 65.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        config->gpsStatus = c.status;
        config->gpsSignalStrength = c.signal;
        config->metricMode = c.metricMode;
        config->gpsOverrideAccel = c.overrideAccel;
        SettingsSections& page = screen->sections();
        // The screen's height between the navigation and the tab bar.
        page.setFrame({0, 0, 320, 367});
        screen->updateControls();
        platform::TableView& table = page.table();
        for (int s = 0; s < table.numberOfSections(); ++s) {
            SCOPED_TRACE(page.sectionTitlesList[size_t(s)]);
            // The table is asked for a cell once the row has been scrolled into view, as a row out
            // of view need not have one.
            table.scrollToRowAtIndexPath({s, 0}, false);
            const platform::TableViewCell* cell = table.cellForRowAtIndexPath({s, 0});
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell, page.sectionsList[size_t(s)]);
            const platform::Rect row = table.rectForRowAtIndexPath({s, 0});
            // Both edges are compared with the visible stretch, from the offset to 367 below it,
            // so a row taller than the page would fail as well.
            EXPECT_GE(row.y(), table.contentOffset().y);
            EXPECT_LE(row.maxY(), table.contentOffset().y + 367.0);
        }
        // Everything on show at once, to look at every row.
        page.setFrame({0, 0, 320, 2000});
        // The loop above left the table scrolled to its last row; without this the upper rows
        // would be outside the check.
        table.setContentOffset({0, 0});
        EXPECT_EQ(pagefit::problems(page), std::vector<std::string>{});
    }
}

// A base altitude typed beyond what the settings file holds stops at its limit, in feet as in metres,
// while it is typed and when typing ends: the next launch then reads it back instead of taking it
// for damage.
TEST_F(GPSSettingsTest, theBaseAltitudeTypedIsOneTheSettingsFileReadsBack) {
    struct Case {
        uint32_t metricMode;
        const char* typed;
        bool ended;
        float metres;
    } cases[] = {
        {2, "30000", false, 20000.0f}, {2, "30000", true, 20000.0f}, {2, "-99999", true, -20000.0f},
        {1, "70000", false, 20000.0f}, {1, "70000", true, 20000.0f}, {1, "-99999", true, -20000.0f},
        {2, "19999", true, 19999.0f},  {1, "65000", true, 19812.0f}, {2, "1e30", false, 20000.0f},
    };
    platform::TextField& field = *screen->commonAltitudeTextField;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.metricMode == 1 ? " ft" : " m"));
        config->metricMode = c.metricMode;
        // Starting from 0 keeps a value left by the case before from passing for this one.
        config->gpsAltitudeToSubstruct = 0.0f;
        screen->updateControls();
        field.setText(c.typed);
        field.sendActionsForControlEvents(platform::ControlEvent::EditingChanged);
        if (c.ended)
            field.sendActionsForControlEvents(platform::ControlEvent::EditingDidEnd);
        EXPECT_NEAR(config->gpsAltitudeToSubstruct, c.metres, 0.01f);
        config->saveState();
        // A new Config must give back exactly the saved number. The tolerance above allows for the
        // conversion from feet, but saving and reading may not add a difference.
        EXPECT_EQ(Config(true).gpsAltitudeToSubstruct, config->gpsAltitudeToSubstruct);
    }
}

// While the base altitude is typed, the table can scroll each of its rows above the keyboard,
// the last ones too, and the page passes the layout check, which counts what the keyboard covers;
// once the keyboard goes, the table has no more room than before and shows its rows from a
// place it can hold.
TEST_F(GPSSettingsTest, everyRowCanBeScrolledAboveTheKeyboard) {
    config->backgroundSupported = true;
    config->lastGPSDistances.assign(5, 0.01f);
    config->gpsSignalStrength = 2;
    config->gpsVAccuracy = 8.0f;
    // The keyboard's frame is given in window coordinates, so this test needs a real window and
    // stack to place the page in.
    platform::Window window;
    platform::NavigationController stack;
    window.setRootViewController(&stack);
    window.makeKeyAndVisible();
    stack.pushViewController(*screen, false);
    screen->updateControls();
    platform::TableView& table = screen->sections().table();
    // Kept to compare with the inset once the keyboard has gone.
    const platform::ScrollView::Insets before = table.contentInset();
    platform::TextField& field = *screen->commonAltitudeTextField;
    field.touchesEnded(platform::Touch({10, 10}, &field));
    ASSERT_TRUE(platform::Keyboard::shared().isVisible());
    EXPECT_LE(field.frameInWindow().maxY(), platform::Keyboard::kFrame.y());
    EXPECT_EQ(platform::Screen(window).layoutFaults(), std::vector<std::string>{});
    writeScreen(window, "gps_settings_keyboard");
    const int last = table.numberOfSections() - 1;
    // Even the last row is asked to go to the top, which takes extra room below the content.
    table.scrollToRowAtIndexPath({last, 0}, platform::TableView::ScrollPosition::Top, false);
    // Row positions are in the table's content, so the offset is taken off and the table's place
    // in the window added. A row ending at 900 with an offset of 700 in a table at 64 ends at 264
    // in the window.
    EXPECT_LE(table.rectForRowAtIndexPath({last, 0}).maxY() - table.contentOffset().y +
                  table.frameInWindow().y(),
              platform::Keyboard::kFrame.y());
    field.endEditing();
    EXPECT_EQ(table.contentInset().bottom, before.bottom);
    // The furthest offset the table can hold is content plus bottom inset less its height: 800 + 0
    // - 367 = 433. With content shorter than the table this would be negative, hence the floor of
    // 0.
    EXPECT_LE(table.contentOffset().y,
              std::max(0.0, table.contentSize().height + before.bottom - table.frame().height()));
    // Locals are destroyed in reverse order, so the stack goes before the window. The window lets
    // go of it here, while it still exists.
    window.setRootViewController(nullptr);
}

} // namespace
