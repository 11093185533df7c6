// The status pictures for each status code, the step and location blinks, and the pulses.

#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/screens/workout/MeterTest.h"

#include <string>
#include <vector>

namespace {

// Reads the view's plain image, whatever its highlight. A missing view or image becomes "(none)",
// so a failed comparison prints a name instead of crashing.
std::string imageName(const platform::ImageView* view) {
    return view && view->image() ? view->image()->name() : std::string("(none)");
}

// Reads the picture on display now, which depends on the highlight. The bell needs this, since its
// lit and unlit pictures differ.
std::string shownName(const platform::ImageView* view) {
    const platform::Image* image = view ? view->currentImage() : nullptr;
    return image ? image->name() : std::string("(none)");
}

} // namespace

// The order of the cases matters: codes 3 and 6 are checked against the green that code 5 left.
// Code 6 arrives with the lock on and still expects the strip without "_locked", so an unknown
// code must leave the whole picture alone, not just its colour.
TEST_F(MeterTest, backgroundModeColoursTheButtonAndTheStrip) {
    struct Case {
        uint32_t bgStatus;
        bool locked;
        const char *button, *strip;
    };
    const Case cases[] = {
        {0, false, "raz_bg_mode_grey.png", "raz_stridebar_bottom_grey.png"},
        {1, false, "raz_bg_mode_grey.png", "raz_stridebar_bottom_grey.png"},
        {7, true, "raz_bg_mode_grey.png", "raz_stridebar_bottom_grey_locked.png"},
        {2, false, "raz_bg_mode_red.png", "raz_stridebar_bottom_red.png"},
        {4, true, "raz_bg_mode_yellow.png", "raz_stridebar_bottom_yellow_locked.png"},
        {5, false, "raz_bg_mode_green.png", "raz_stridebar_bottom_green.png"},
        // Codes without a picture keep the previous one.
        {3, false, "raz_bg_mode_green.png", "raz_stridebar_bottom_green.png"},
        {6, true, "raz_bg_mode_green.png", "raz_stridebar_bottom_green.png"},
    };
    showMeter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bgStatus);
        // The status and the lock flag are both set before the post, as together they choose the
        // strip: code 4 gives yellow and the lock adds "_locked". The button's picture ignores the
        // lock.
        config->bgStatus = c.bgStatus;
        config->isScreenLocked = c.locked;
        platform::NotificationCenter::defaultCenter().post(note::gpsStatusUpdated);
        EXPECT_EQ(imageName(&meter->bgModeButton->imageView()), c.button);
        EXPECT_EQ(imageName(meter->bottomBackground), c.strip);
    }
}

// Status decides what is visible and strength decides the picture, each on its own. Status 0 with
// strength 2 hides the indicator but still loads level 2. In the last case the status is valid and
// only the strength of -1 is ignored, so level 4 from an earlier case remains.
TEST_F(MeterTest, locationStatusShowsTheLevelAndItsCaption) {
    struct Case {
        uint32_t gpsStatus;
        int32_t strength;
        bool captionShown, levelShown;
        const char* level;
    };
    const Case cases[] = {
        {0, 2, false, false, "raz_level_2.png"},
        {3, 5, false, false, "raz_level_5.png"},
        {4, 0, false, true, "raz_level_0.png"},
        {5, 1, true, true, "raz_level_1.png"},
        {6, 4, true, true, "raz_level_4.png"},
        // Out of range: visibility and level stay as they were.
        {9, 6, true, true, "raz_level_4.png"},
        {6, -1, true, true, "raz_level_4.png"},
    };
    showMeter();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gpsStatus << "/" << c.strength);
        config->gpsStatus = c.gpsStatus;
        config->gpsSignalStrength = c.strength;
        meter->updateGPSStatus();
        EXPECT_EQ(!meter->gpsDescLabel->isHidden(), c.captionShown);
        EXPECT_EQ(!meter->gpsLevelIndicator->isHidden(), c.levelShown);
        EXPECT_EQ(imageName(meter->gpsLevelIndicator), c.level);
    }
}

// The cases build on each other. Status 4 sets level 0, status 1 hides the indicator but keeps
// that picture, and status 3 shows it again at level 3. The codes after it turn the caption white
// and must leave level 3 in view, so moving a row changes what the later ones should expect.
TEST_F(MeterTest, accelerometerStatusColoursTheCaption) {
    struct Case {
        uint32_t status;
        platform::Color colour;
        bool levelShown;
        const char* level;
    };
    const platform::Color white = platform::Color::whiteColor();
    const Case cases[] = {
        {4, platform::Color::redColor(), true, "raz_level_0.png"},
        {1, white, false, "raz_level_0.png"},
        {3, platform::Color::greenColor(), true, "raz_level_3.png"},
        {2, white, true, "raz_level_3.png"},
        {5, white, true, "raz_level_3.png"},
        {0, white, true, "raz_level_3.png"},
        {6, white, true, "raz_level_3.png"},
    };
    showMeter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        config->accelStatus = c.status;
        platform::NotificationCenter::defaultCenter().post(note::accelStatusUpdated);
        EXPECT_EQ(meter->accelDescLabel->textColor(), c.colour);
        EXPECT_EQ(!meter->accelLevelIndicator->isHidden(), c.levelShown);
        EXPECT_EQ(imageName(meter->accelLevelIndicator), c.level);
    }
}

// A single blink shows level 4 at once, 5 after 0.1 s, 4 after 0.2 s and rests on 3 after 0.3 s.
// The second step comes at 0.15 s and does not cancel the first, so both sequences write to the
// same indicator. The first one's end puts up level 3 at 0.3 s, the second brings back 4 at 0.35 s
// and finishes on 3 at 0.45 s.
TEST_F(MeterTest, stepBlinksInterleaveAndEndOnTheRestingLevel) {
    showMeter();
    std::vector<std::string> seen;
    // Only changes are recorded. At 0.2 s the first blink sets level 4 while the second already
    // shows it, so eight moments leave seven names.
    auto watch = [&] {
        std::string now = imageName(meter->accelLevelIndicator);
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(note::newStepUpdate);
    watch();
    for (int i = 0; i < 3; ++i) {
        run(0.05);
        watch();
    }
    center.post(note::newStepUpdate);
    watch();
    // Eight steps of 0.05 s reach 0.55 s, beyond the last change at 0.45 s. Longer steps could
    // jump over a level that shows for just 0.05 s, such as the 3 between 0.3 and 0.35 s.
    for (int i = 0; i < 8; ++i) {
        run(0.05);
        watch();
    }
    // At 0, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35 and 0.45 s.
    const std::vector<std::string> expected = {"raz_level_4.png", "raz_level_5.png", "raz_level_4.png",
                                               "raz_level_5.png", "raz_level_3.png", "raz_level_4.png",
                                               "raz_level_3.png"};
    EXPECT_EQ(seen, expected);
}

TEST_F(MeterTest, locationBlinkLastsTwoTenths) {
    showMeter();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(note::newGPSUpdate);
    EXPECT_TRUE(meter->gpsUpdateIndicator->isHighlighted());
    run(0.1);
    // This update comes halfway through the first highlight and does not extend it: the check at
    // 0.2 s expects it gone, although a full blink from here would last until 0.3 s.
    center.post(note::newGPSUpdate);
    run(0.1);
    // The earliest pending clear ends the highlight.
    EXPECT_FALSE(meter->gpsUpdateIndicator->isHighlighted());
}

// The theme is switched without reloading the interface, so the handler has to pick the bell's
// picture from the config at each post. Turning the alarm off drops the highlight, which brings
// the plain picture back, and an unknown state changes neither highlight nor picture.
TEST_F(MeterTest, alarmPacerAndHeartIconsFollowTheirStates) {
    struct Case {
        const char* name;
        bool newTheme;
        uint32_t alarm;
        bool bellLit;
        const char* bell;
    };
    const Case cases[] = {
        {"running, new theme", true, 1, true, "raz_stridebar_alarm_green.png"},
        {"reached, new theme", true, 2, true, "raz_stridebar_alarm_red.png"},
        {"off keeps the image", true, 0, false, "raz_stridebar_alarm.png"},
        {"reached, classic", false, 2, true, "raz_bell-red.png"},
        {"unknown leaves it", false, 7, true, "raz_bell-red.png"},
    };
    showMeter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->doUseNewTheme = c.newTheme;
        config->stopWatchState = c.alarm;
        platform::NotificationCenter::defaultCenter().post(note::stopwatchSettingsUpdated);
        EXPECT_EQ(meter->bellSign->isHighlighted(), c.bellLit);
        EXPECT_EQ(shownName(meter->bellSign), c.bell);
    }
    // Mode 0 sits between lit modes, so the icon is seen going off and coming on again.
    for (auto [mode, lit] :
         std::vector<std::pair<uint32_t, bool>>{{2, true}, {0, false}, {3, true}, {4, true}}) {
        config->pacerMode = mode;
        platform::NotificationCenter::defaultCenter().post(note::pacerStateChanged);
        EXPECT_EQ(meter->pacerIcon->isHighlighted(), lit) << mode;
    }
    config->isHeartrateMonitorActive = true;
    platform::NotificationCenter::defaultCenter().post(note::heartratemonitorStateChanged);
    EXPECT_TRUE(meter->pulseStatusView->isHighlighted());
    EXPECT_EQ(meter->heartIcon->alpha(), 0.0);
}

// A pulse has two halves of about 0.4 s, down and up. alpha() gives the value an animation is
// heading for, presentationAlpha() the one on screen at the moment, so the two differ while a half
// is running.
TEST_F(MeterTest, pulsesDimAndBringBackTheIcons) {
    config->stopWatchState = 2;
    showMeter();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(note::pulseAlarmIndicator);
    center.post(note::pulsePacerIndicator);
    EXPECT_EQ(meter->bellSign->alpha(), 0.0);
    EXPECT_EQ(meter->pacerIcon->alpha(), 0.0);
    // The alarm stops while its pulse runs: the highlight goes at once, the pulse still ends lit.
    config->stopWatchState = 0;
    center.post(note::stopwatchSettingsUpdated);
    EXPECT_FALSE(meter->bellSign->isHighlighted());
    // Just past the first half the target is already back at 1 while the icon on screen is still
    // almost invisible. A wait much longer than 0.41 s would miss this turn.
    run(0.41);
    EXPECT_EQ(meter->bellSign->alpha(), 1.0);
    EXPECT_LT(meter->bellSign->presentationAlpha(), 0.1);
    run(0.41);
    EXPECT_NEAR(meter->bellSign->presentationAlpha(), 1.0, 1e-9);
    EXPECT_NEAR(meter->pacerIcon->presentationAlpha(), 1.0, 1e-9);

    // A heartbeat has no dimming half: the view starts from invisible with its target at 1 and
    // fades in within 0.21 s.
    center.post(note::heartBeatDetected);
    EXPECT_EQ(meter->pulseStatusView->alpha(), 1.0);
    EXPECT_EQ(meter->pulseStatusView->presentationAlpha(), 0.0);
    run(0.21);
    EXPECT_NEAR(meter->pulseStatusView->presentationAlpha(), 1.0, 1e-9);
}

// Of the orientations 1 to 4 only 1 is accepted. The answer must not need a loaded interface, as
// this controller is never put on screen.
TEST_F(MeterTest, theMeterStaysUpright) {
    MeterController meterOnly(*config, nullptr);
    EXPECT_TRUE(meterOnly.shouldAutorotateToInterfaceOrientation(1));
    for (int orientation : {2, 3, 4})
        EXPECT_FALSE(meterOnly.shouldAutorotateToInterfaceOrientation(orientation));
}
