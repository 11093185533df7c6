// The lock warning and the first-run tips as the shell and the meter show them: the pictures of
// each theme, the brightness warning on the devices that cannot dim their screen, and both
// screens drawn without overlapping texts.

#include "model/NotificationNames.h"
#include "platform/foundation/Device.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "screens/workout/FirstTimeTips.h"
#include "screens/workout/LockWarning.h"
#include "tests/engine/EngineTest.h"
#include "tests/screens/workout/MeterTest.h"
#include "tests/screens/workout/ScreenCheck.h"

// Closes the tips once per device model. The iPod and iPad models get an alert with a single
// button, the others none, and the dismissal is announced in either case.
TEST_F(MeterTest, closingTheTipsWarnsAboutBrightnessWhereTheScreenCannotBeDimmed) {
    struct Case {
        const char* model;
        bool warns;
    };
    const Case cases[] = {{"iPhone4,1", false}, {"i386", false},   {"Nokia", false},  {"iPod1,1", true},
                          {"iPod4,1", true},    {"iPod7,1", true}, {"iPad1,1", true}, {"iPad9,9", true}};
    showMeter();
    FirstTimeTips tips(*config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // The tips were built before this line, so the differing results show that the model is
        // looked up when they are closed, not when they are created.
        platform::Device::current().model = c.model;
        // Drops the alert of the case before. Left in place, it would pass for a new one in the
        // next case that warns, or fail one that should not.
        tips.brightnessAlert.reset();
        tabs->presentModalViewController(tips, false);
        PostRecorder posts({note::firstTimeTipsDismissed});
        // The item's place on the screen.
        tips.dismissTap->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        EXPECT_EQ(tabs->modalViewController(), nullptr);
        EXPECT_EQ(posts.count(note::firstTimeTipsDismissed), 1u);
        // Stops the test on a mismatch, because the checks below follow the alert pointer.
        ASSERT_EQ(tips.brightnessAlert != nullptr, c.warns);
        if (c.warns) {
            EXPECT_TRUE(tips.brightnessAlert->isVisible());
            EXPECT_EQ(tips.brightnessAlert->numberOfButtons(), 1);
        }
    }
}

// Builds both screens anew for each theme, checks the tips' pictures, then writes each screen out
// and looks for overlapping labels.
TEST_F(MeterTest, warningAndTipsShowEachThemesPicturesWithoutOverlaps) {
    struct Case {
        bool theme;
        const char* sleepPicture;
        const char* name;
    };
    const Case cases[] = {{true, "raz_tips_dont_press_sleep.png", "tips_theme"},
                          {false, "raz_tips_dont_press_sleep.png", "tips_classic"}};
    showMeter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before the screens are built, so that both are created under the theme
        // being tested.
        config->doUseNewTheme = c.theme;
        FirstTimeTips tips(*config);
        ASSERT_NE(tips.dontPressSleepImage->image(), nullptr);
        EXPECT_EQ(tips.dontPressSleepImage->image()->name(), c.sleepPicture);
        EXPECT_EQ(tips.lockThePocketImage->image()->name(), "raz_tips_lock_the_pocket.png");
        tabs->presentModalViewController(tips, false);
        // Lets the run loop work for half a second, so that the picture and the label frames are
        // taken from a settled screen.
        run(0.5);
        writeScreen(*window, c.name);
        expectNoOverlappingLabels(tips.view());
        // The tips must be off the tabs before the lock warning is presented, and before they are
        // destroyed at the end of this pass.
        tabs->dismissModalViewControllerAnimated(false);

        LockWarning warning(*config);
        tabs->presentModalViewController(warning, false);
        run(0.5);
        // The theme is part of the name, giving lock_warning_theme and lock_warning_classic, so
        // the second pass does not overwrite the files of the first.
        writeScreen(*window, std::string("lock_warning_") + (c.theme ? "theme" : "classic"));
        expectNoOverlappingLabels(warning.view());
        tabs->dismissModalViewControllerAnimated(false);
    }
}
