// The tool buttons, the new-lap and tips sheets, and the weight and height callbacks.

#include "engine/pacer/PacerController.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/web/WebView.h"
#include "screens/more/GMPGPSTips.h"
#include "screens/more/RAZBgModeController.h"
#include "screens/workout/FirstTimeTips.h"
#include "screens/workout/LenghtPicker.h"
#include "screens/workout/RAZLapDetailsController.h"
#include "screens/workout/RAZMap.h"
#include "screens/workout/RAZPulseTimerController.h"
#include "screens/workout/WeightPicker.h"
#include "tests/screens/workout/MeterTest.h"

#include <string>
#include <vector>

namespace {

// A null button fails the test, but ASSERT_NE returns only from this helper, so the caller's next
// line still runs. Later lines that use the same button need their own check.
void tap(platform::Button* button) {
    ASSERT_NE(button, nullptr);
    button->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
}

// The titles keep the sheet's own order, cancel included, so a position in the result is the same
// index that answer() takes.
std::vector<std::string> titles(const platform::ActionSheet& sheet) {
    std::vector<std::string> out;
    for (int i = 0; i < sheet.numberOfButtons(); ++i)
        out.push_back(sheet.buttonTitleAtIndex(i));
    return out;
}

} // namespace

TEST_F(MeterTest, newLapSheetOfTheFullEditions) {
    showMeter();
    // The recorder is made before the first tap and its counts are never reset, so each count
    // below is the total since this line and not the result of the last answer alone.
    PostRecorder posts({note::playClick, note::startNewLap, note::resetCurrentLapStats});
    tap(meter->newLapButton);
    ASSERT_NE(meter->newLapSheet, nullptr);
    platform::ActionSheet& sheet = *meter->newLapSheet;
    EXPECT_EQ(sheet.title(), "Lap");
    EXPECT_EQ(titles(sheet),
              (std::vector<std::string>{"Start new", "Add details", "Just reset stats", "Cancel"}));
    EXPECT_EQ(sheet.destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet.cancelButtonIndex(), 3);
    EXPECT_EQ(sheet.shownInView(), &tabs->view());

    // Index 2 is "Just reset stats": it posts the reset alone, and the day keeps its single lap.
    ASSERT_TRUE(sheet.answer(2));
    EXPECT_EQ(posts.count(note::resetCurrentLapStats), 1u);
    EXPECT_EQ(posts.count(note::startNewLap), 0u);
    EXPECT_EQ(config->day->laps.size(), 1u);

    tap(meter->newLapButton);
    ASSERT_TRUE(meter->newLapSheet->answer(1));
    ASSERT_NE(meter->lapDetailsController, nullptr);
    EXPECT_EQ(meter->topViewController(), meter->lapDetailsController.get());
    // Compared by address: the details screen has to edit the day's current lap itself, not an
    // equal copy of it.
    EXPECT_EQ(meter->lapDetailsController->lap.get(), &config->day->getCurrentLap());
    EXPECT_TRUE(meter->lapDetailsController->showNew);
    EXPECT_FALSE(meter->lapDetailsController->goToNotes);
    meter->popToRootViewControllerAnimated(false);

    tap(meter->newLapButton);
    ASSERT_TRUE(meter->newLapSheet->answer(0));
    // The total is still one after the answers 2, 1 and 0, so neither the reset nor "Add details"
    // started a lap of its own.
    EXPECT_EQ(posts.count(note::startNewLap), 1u);
    // Three presses and three answers, the cancel button included, each click.
    tap(meter->newLapButton);
    ASSERT_TRUE(meter->newLapSheet->answer(3));
    // Four taps on the button and the four answers 2, 1, 0 and 3 make eight clicks. A new tap or
    // answer added above changes this total.
    EXPECT_EQ(posts.count(note::playClick), 8u);
}

TEST_F(MeterTest, freeEditionsOnlyResetTheStats) {
    // The mode has to be set before the button is pressed, as it decides which of the two sheets
    // is built.
    config->mode = 3;
    showMeter();
    PostRecorder posts({note::startNewLap, note::resetCurrentLapStats});
    tap(meter->newLapButton);
    EXPECT_EQ(meter->newLapSheet->title(), "Reset stats?");
    EXPECT_EQ(titles(*meter->newLapSheet), (std::vector<std::string>{"OK", "Cancel"}));
    ASSERT_TRUE(meter->newLapSheet->answer(1));
    // Index 1 opens the lap details on the four-button sheet but is Cancel here, so the null
    // controller shows that the answer is read by the edition as well as by the index.
    EXPECT_EQ(meter->lapDetailsController, nullptr);
    EXPECT_EQ(posts.count(note::resetCurrentLapStats), 0u);
    tap(meter->newLapButton);
    ASSERT_TRUE(meter->newLapSheet->answer(0));
    // OK on this sheet posts startNewLap, the same notification as "Start new" on the longer
    // sheet.
    EXPECT_EQ(posts.count(note::startNewLap), 1u);
}

// Two things shape the sheet: an incomplete profile puts the weight and height entries first and
// changes the title, and a device with no location loses the GPS and accuracy entries. The fourth
// combination, a complete profile without location, has no sheet at all and is tested separately
// below.
TEST_F(MeterTest, helpOffersWhatTheProfileAndLocationNeed) {
    struct Case {
        const char* name;
        bool complete;
        const char* model;
        const char* title;
        std::vector<std::string> buttons;
    };
    const char* askProfile =
        "Please enter your weight and height. It's required to measure calories and distance correctly";
    const Case cases[] = {
        {"tips menu", true, "iPhone4,1", "Tips menu", {"Accelerometer", "GPS", "Accuracy", "Cancel"}},
        {"profile and location",
         false,
         "iPhone4,1",
         askProfile,
         {"> Enter weight <", "> Enter height <", "Accelerometer tips", "GPS tips", "Accuracy tips",
          "Cancel"}},
        {"profile without location",
         false,
         "iPod4,1",
         askProfile,
         {"> Enter weight <", "> Enter height <", "Accelerometer tips", "Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Device::current().model = c.model;
        // The weights hold an entry in every case, so the height alone decides: 0 counts as not
        // set and makes the profile incomplete.
        config->height = c.complete ? 1.8f : 0.0f;
        config->weights = {72.0f};
        showMeter();
        tap(meter->helpButton);
        ASSERT_NE(meter->tipsSheet, nullptr);
        EXPECT_EQ(meter->tipsSheet->title(), c.title);
        EXPECT_EQ(titles(*meter->tipsSheet), c.buttons);
        EXPECT_EQ(meter->tipsSheet->destructiveButtonIndex(), platform::ChoicePanel::kNoButton);
        // Each case opens its own meter, so this one is closed before the model and the height
        // change again.
        closeMeter();
    }
}

// Without location the accelerometer tips would be the only entry left in the menu, so the help
// button skips the sheet and presents them modally.
TEST_F(MeterTest, completeProfileWithoutLocationOpensTheTipsAtOnce) {
    platform::Device::current().model = "iPod4,1";
    config->height = 1.8f;
    config->weights = {72.0f};
    showMeter();
    tap(meter->helpButton);
    EXPECT_EQ(meter->tipsSheet, nullptr);
    ASSERT_NE(meter->firstTimeTipsController, nullptr);
    EXPECT_EQ(tabs->modalViewController(), meter->firstTimeTipsController.get());
}

TEST_F(MeterTest, tipsMenuEntries) {
    config->height = 1.8f;
    config->weights = {72.0f};
    showMeter();
    tap(meter->helpButton);
    ASSERT_TRUE(meter->tipsSheet->answer(2));
    ASSERT_NE(meter->accuracyTipsController, nullptr);
    // The accuracy tips are pushed on the meter's own navigation stack, so they have to be popped,
    // while the GPS tips below are presented modally over the tabs.
    EXPECT_EQ(meter->topViewController(), meter->accuracyTipsController.get());
    EXPECT_EQ(meter->accuracyTipsController->title(), "Accuracy tips");
    EXPECT_EQ(meter->accuracyTipsWebView->source(), ZZ_SOURCE_DIR "/resources/html/accuracy_tips.html");
    meter->popToRootViewControllerAnimated(false);

    tap(meter->helpButton);
    ASSERT_TRUE(meter->tipsSheet->answer(1));
    ASSERT_NE(meter->gpsTipsController, nullptr);
    EXPECT_EQ(tabs->modalViewController(), meter->gpsTipsController.get());
}

TEST_F(MeterTest, weightAndHeightFromTheIncompleteProfileSheet) {
    config->height = 0.0f;
    config->weights.clear();
    config->metricMode = 2;
    showMeter();
    // Read while the list of weights is empty, so this is the fallback the picker should start
    // from, whatever its value.
    float defaultWeight = config->getWeight();
    tap(meter->helpButton);
    ASSERT_TRUE(meter->tipsSheet->answer(0));
    ASSERT_NE(meter->weightPicker, nullptr);
    WeightPicker& weight = *meter->weightPicker;
    EXPECT_EQ(meter->topViewController(), &weight);
    EXPECT_EQ(weight.weight, defaultWeight);
    EXPECT_EQ(weight.comment, "Choose your current weight");
    ASSERT_NE(weight.picker, nullptr);
    weight.picker->userSelectRow(60, 0);
    weight.picker->userSelectRow(0, 1);
    // Turning the wheels changes only the picker. The height picker further down works the other
    // way round and stores at each turn.
    EXPECT_TRUE(config->weights.empty()) << "only Save stores the weight";
    ASSERT_EQ(weight.navigationItem().rightBarButtonItem, weight.saveButton);
    weight.saveButton->tap();
    EXPECT_EQ(config->weights, (std::vector<float>{80.0f}));
    EXPECT_EQ(meter->topViewController(), meter->meterController.get());

    // The mode is switched before the height picker opens, which then takes it over as feetsMode.
    config->metricMode = 1;
    tap(meter->helpButton);
    // The weight is stored by now, but the height is still 0, so the profile sheet comes up again
    // with the height entry at index 1.
    ASSERT_TRUE(meter->tipsSheet->answer(1));
    ASSERT_NE(meter->heigthPicker, nullptr);
    LenghtPicker& height = *meter->heigthPicker;
    // The wheel shows the default height, but nothing is stored until it turns.
    EXPECT_EQ(height.length, config->getHeight());
    EXPECT_EQ(config->height, 0.0f) << "opening the picker keeps the height not set";
    EXPECT_TRUE(height.feetsMode);
    EXPECT_EQ(height.max, 3.0f);
    EXPECT_EQ(height.title(), "My height");
    ASSERT_NE(height.picker, nullptr);
    height.picker->userSelectRow(6, 0);
    height.picker->userSelectRow(3, 1);
    height.picker->userSelectRow(2, 2);
    EXPECT_EQ(config->height, height.length);
    // The wheels are feet, inches and tenths of an inch: rows 6, 3 and 2 mean 6 ft 3.2 in, and
    // 1.8288 + 0.08128 gives 1.91008 m. The height is kept in metres even when it is picked in
    // feet.
    EXPECT_NEAR(config->height, 6 * 0.3048 + 3.2 * 0.0254, 1e-5);
    EXPECT_EQ(meter->topViewController(), &height);
    meter->popToRootViewControllerAnimated(false);
    EXPECT_FALSE(meter->helpButton->isSelected());
}

TEST_F(MeterTest, subScreensAreMadeOnceAndConfiguredAtEachPress) {
    showMeter();
    PostRecorder posts({note::disableProximityMonitoring});
    tap(meter->pulseButton);
    tap(meter->pulseButton);
    // The root and one pulse screen: the second press configures the screen again, as the two
    // posts below show, but doesn't push it twice.
    EXPECT_EQ(meter->viewControllers().size(), 2u);
    EXPECT_EQ(meter->pulseTimerController->lap.get(), &config->day->getCurrentLap());
    EXPECT_EQ(posts.count(note::disableProximityMonitoring), 2u);
    meter->popToRootViewControllerAnimated(false);

    tap(meter->mapButton);
    RAZMap* map = meter->mapController.get();
    meter->popToRootViewControllerAnimated(false);
    // The day moves on to another lap between the two presses. The map is the same object
    // afterwards, so it would still point at the old lap if the press didn't hand it over again.
    config->day->newLap();
    tap(meter->mapButton);
    EXPECT_EQ(meter->mapController.get(), map);
    EXPECT_EQ(map->lap.get(), &config->day->getCurrentLap());
    EXPECT_TRUE(map->isCurrentLap);
    EXPECT_TRUE(map->isLiveLap);
    meter->popToRootViewControllerAnimated(false);

    config->bgStatus = 2;
    tap(meter->bgModeButton);
    ASSERT_NE(meter->bgModeController, nullptr);
    EXPECT_EQ(tabs->modalViewController(), meter->bgModeController.get());
    tabs->dismissModalViewControllerAnimated(false);

    tap(meter->pacerButton);
    ASSERT_NE(meter->pacerController, nullptr);
    PacerController* pacer = meter->pacerController.get();
    EXPECT_EQ(meter->topViewController(), pacer);
    meter->popToRootViewControllerAnimated(false);
    tap(meter->pacerButton);
    EXPECT_EQ(meter->pacerController.get(), pacer);
    EXPECT_EQ(meter->viewControllers().size(), 2u);
}

// The meter's interface may be dropped while another tab is shown, but a sub-screen on its
// navigation stack must stay alive, since the stack still refers to it.
TEST_F(MeterTest, subScreensOnShowSurviveAMemoryWarning) {
    showMeter();
    tap(meter->pulseButton);
    tabs->setViewControllers({meter.get(), &otherTab}, false);
    tabs->setSelectedIndex(1);
    platform::NotificationCenter::defaultCenter().post(platform::Application::kDidReceiveMemoryWarning);
    EXPECT_FALSE(meter->isNibLoaded);
    ASSERT_NE(meter->pulseTimerController, nullptr);
    EXPECT_EQ(meter->topViewController(), meter->pulseTimerController.get());
}
