// The interface file by edition and theme, and the lock and unlock re-layouts.

#include "model/NotificationNames.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "tests/screens/workout/MeterTest.h"

#include <map>
#include <string>

namespace {

// Every named view's frame below the root (which its container sizes), to compare a layout before
// a lock with the one after the unlock.
std::map<std::string, platform::Rect> frames(platform::View& root) {
    // Frames are relative to the parent view and keyed by identifier. Views without one are not
    // recorded, but their children are still visited. Identifiers must be unique, or the later
    // view replaces the earlier one.
    std::map<std::string, platform::Rect> out;
    // A lambda can't name itself, so it is handed to itself as the first argument in order to
    // recurse.
    auto walk = [&](auto& self, platform::View& view) -> void {
        if (!view.accessibilityIdentifier().empty())
            out[view.accessibilityIdentifier()] = view.frame();
        for (platform::View* child : view.subviews())
            self(self, *child);
    };
    for (platform::View* child : root.subviews())
        walk(walk, *child);
    return out;
}

// The views whose frames differ, with both frames, for a readable failure.
std::string moved(const std::map<std::string, platform::Rect>& now,
                  const std::map<std::string, platform::Rect>& then) {
    // Stays empty when each frame in the first map equals its namesake in the second, which is why
    // the tests compare the result with "". Frames are compared in full, so a change of size is
    // listed too, though only positions are printed.
    std::string out;
    for (const auto& [name, frame] : now) {
        auto it = then.find(name);
        if (it == then.end() || it->second != frame)
            out +=
                name + " at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " was " +
                (it == then.end() ? std::string("absent")
                                  : std::to_string(it->second.x()) + "," + std::to_string(it->second.y())) +
                "; ";
    }
    return out;
}

// Negative means the view went up, positive down. The view needs an identifier found in the
// earlier map, because at() throws otherwise.
double dy(const std::map<std::string, platform::Rect>& before, const platform::View* view) {
    return view->frame().y() - before.at(view->accessibilityIdentifier()).y();
}

} // namespace

// Adds the lock, the unlock and a forced reload to the shared fixture. The lock helpers set the
// config flag before they post, so the handler, and an interface loaded later, find the new state.
// The tests take frames before and after these calls and compare them.
class MeterLayoutTest : public MeterTest {
protected:
    void lock() {
        config->isScreenLocked = true;
        platform::NotificationCenter::defaultCenter().post(note::meterLockScreen);
    }
    void unlock() {
        config->isScreenLocked = false;
        platform::NotificationCenter::defaultCenter().post(note::meterUnlockScreen);
    }
    // Another tab in front and a memory warning drop the interface; coming back reloads it.
    void reloadInterface() {
        // The meter must be the first tab and out of sight when the warning arrives, as an
        // interface in use is not dropped. Selecting index 0 again brings it back, and the short
        // run gives the load time to finish.
        tabs->setViewControllers({meter.get(), &otherTab}, false);
        tabs->setSelectedIndex(1);
        platform::NotificationCenter::defaultCenter().post(platform::Application::kDidReceiveMemoryWarning);
        // Without this check a warning that dropped nothing would let the reload tests pass on the
        // old interface. The ASSERT macros need a function that returns void.
        ASSERT_FALSE(meter->isNibLoaded);
        tabs->setSelectedIndex(0);
        run(0.2);
        ASSERT_TRUE(meter->isNibLoaded);
    }
};

// The interface file's name is read back from the main view's accessibility label. Edition 4 uses
// the same file in both themes, and in edition 0 the device decides: an iPhone gets raz_MeterGPS,
// an iPod raz_Meter.
TEST_F(MeterLayoutTest, editionAndThemeChooseTheInterfaceFile) {
    struct Case {
        int32_t mode;
        bool newTheme;
        const char* model;
        const char *file, *title;
    };
    const Case cases[] = {
        {4, true, "iPhone4,1", "raz_Stridebar", "Stridebar"},
        {4, false, "iPhone4,1", "raz_Stridebar", "Stridebar"},
        {0, false, "iPhone4,1", "raz_MeterGPS", "Zirezudiz"},
        {0, false, "iPod4,1", "raz_Meter", "Zirezudiz"},
        {1, false, "iPhone4,1", "raz_Meter", "Zirezudiz"},
        {2, false, "iPhone4,1", "raz_MeterGPS", "Stridebar"},
        {7, false, "iPhone4,1", "raz_MeterLite", "Stridebar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.newTheme << " " << c.model);
        // Device, edition and theme have to be in place before showMeter, since the file is chosen
        // when the interface loads. Closing the meter at the end makes the next case load afresh.
        platform::Device::current().model = c.model;
        config->mode = c.mode;
        config->doUseNewTheme = c.newTheme;
        showMeter();
        ASSERT_NE(meter->mainView, nullptr);
        EXPECT_EQ(meter->mainView->accessibilityLabel(), c.file);
        EXPECT_EQ(meter->meterController->title(), c.title);
        closeMeter();
    }
}

// Edition 0 on an iPod is the pairing that loads raz_Meter in the table above. The map stays
// visible at half strength with its button off, while the goal strip is hidden altogether.
TEST_F(MeterLayoutTest, editionsWithoutLocationDimTheMap) {
    platform::Device::current().model = "iPod4,1";
    config->mode = 0;
    config->doUseNewTheme = false;
    showMeter();
    EXPECT_EQ(meter->mapLabel->alpha(), 0.5);
    EXPECT_EQ(meter->gpsStatusLabel->alpha(), 0.5);
    EXPECT_FALSE(meter->mapButton->isEnabled());
    EXPECT_EQ(meter->newLabel->text(), "Reset");
    EXPECT_EQ(meter->newDescLabel->text(), "Stats");
    EXPECT_TRUE(meter->goalDescLabel->isHidden());
    EXPECT_FALSE(meter->dailyGoalButton->isEnabled());
    EXPECT_EQ(meter->startButton->titleForState(platform::ControlState::Selected), "STOP");
}

TEST_F(MeterLayoutTest, newThemeLockMovesTheGoalStripAndRestoresIt) {
    // With the alarm off the bell is expected to vanish under the lock and to return on unlocking.
    config->stopWatchState = 0;
    showMeter();
    auto before = frames(*meter->mainView);
    lock();
    // The goal strip goes up by 60 points, but its progress label by 65, and the classic bar keeps
    // its place in this theme. The unlock has to undo each of these distances separately; one
    // common offset would leave the label 5 points out.
    EXPECT_EQ(dy(before, meter->goalDescLabel), -60);
    EXPECT_EQ(dy(before, meter->goalProgressLabel), -65);
    EXPECT_EQ(dy(before, meter->goalFinishLabel), -60);
    EXPECT_EQ(dy(before, meter->goalProgressBar), 0);
    for (platform::View* piece :
         {meter->progressLeft, meter->progressRight, meter->progressCenter, meter->progressCenterBg})
        EXPECT_EQ(dy(before, piece), -60) << piece->accessibilityIdentifier();
    EXPECT_EQ(dy(before, meter->bigLabel), 18);
    EXPECT_TRUE(meter->startButton->isHidden());
    EXPECT_TRUE(meter->setGoalLabel->isHidden());
    EXPECT_TRUE(meter->bellSign->isHidden());
    EXPECT_FALSE(meter->lockScreenButton->isEnabled());
    EXPECT_FALSE(meter->pulseButton->isEnabled());
    EXPECT_EQ(meter->accelStatusLabel->alpha(), 0.5);
    EXPECT_TRUE(meter->stepsBack->isHidden());
    EXPECT_EQ(meter->bottomBackground->image()->name(), "raz_stridebar_bottom_grey_locked.png");

    unlock();
    // Compares the whole interface, so a view the unlock forgets, or moves back by the wrong
    // distance, is named in the failure.
    EXPECT_EQ(moved(frames(*meter->mainView), before), "");
    EXPECT_FALSE(meter->startButton->isHidden());
    EXPECT_FALSE(meter->bellSign->isHidden());
    EXPECT_TRUE(meter->lockScreenButton->isEnabled());
    EXPECT_EQ(meter->accelStatusLabel->alpha(), 1.0);
    EXPECT_FALSE(meter->stepsBack->isHidden());
}

// The icons shift according to which of them are in use. With alarm and pacer on, the bell goes
// down 27 points and the pacer up 27. With only the heart rate on, its view goes down 27. With
// alarm, pacer and heart rate on, just the bell moves. A bell or pacer that is off is hidden while
// locked.
TEST_F(MeterLayoutTest, classicLockMovesTheStripAndTheIcons) {
    struct Case {
        const char* name;
        uint32_t alarm, pacer;
        bool heart;
        // Expected vertical shifts in points, negative for up.
        double bell, pacerIcon, pulse;
        bool bellHidden;
    };
    const Case cases[] = {
        {"alarm on, pacer on", 1, 2, false, 27, -27, 0, false},
        {"alarm off, heart rate on", 0, 0, true, 0, 0, 27, true},
        {"pacer and heart rate on", 2, 1, true, 27, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->mode = 1;
        config->doUseNewTheme = false;
        config->stopWatchState = c.alarm;
        config->pacerMode = c.pacer;
        config->isHeartrateMonitorActive = c.heart;
        // Stays on for the whole table, so that only isHeartrateMonitorActive differs between
        // cases.
        config->doUseHeartSensorMonitor = true;
        // The meter has to load unlocked, or the first set of frames would already contain the
        // lock's shifts.
        config->isScreenLocked = false;
        showMeter();
        auto before = frames(*meter->mainView);
        lock();
        // The casts give the list one element type, as the outlets are pointers to different view
        // classes.
        for (platform::View* view : {static_cast<platform::View*>(meter->goalDescLabel),
                                     static_cast<platform::View*>(meter->goalProgressBar),
                                     static_cast<platform::View*>(meter->goalProgressLabel),
                                     static_cast<platform::View*>(meter->goalFinishLabel)})
            EXPECT_EQ(dy(before, view), -45) << view->accessibilityIdentifier();
        EXPECT_EQ(dy(before, meter->bigLabel), 27);
        EXPECT_EQ(dy(before, meter->bellSign), c.bell);
        EXPECT_EQ(dy(before, meter->pacerIcon), c.pacerIcon);
        EXPECT_EQ(dy(before, meter->pulseStatusView), c.pulse);
        EXPECT_EQ(meter->bellSign->isHidden(), c.bellHidden);
        EXPECT_EQ(meter->pacerIcon->isHidden(), c.pacer == 0);
        unlock();
        EXPECT_EQ(moved(frames(*meter->mainView), before), "");
        // Unlocking shows both icons again even where the alarm or the pacer is off; being hidden
        // for that reason belongs to the locked layout only.
        EXPECT_FALSE(meter->bellSign->isHidden());
        EXPECT_FALSE(meter->pacerIcon->isHidden());
        closeMeter();
    }
}

// The unlock moves back what the lock moved; an interface loaded in between was never moved, so
// it used to end up 45 or 60 points too low.
TEST_F(MeterLayoutTest, aReloadBetweenLockAndUnlockLeavesNoDrift) {
    for (bool newTheme : {true, false}) {
        SCOPED_TRACE(newTheme ? "new theme" : "classic");
        config->doUseNewTheme = newTheme;
        config->isScreenLocked = false;
        showMeter();
        auto original = frames(*meter->mainView);
        lock();
        // A second reference, taken while locked: the reloaded interface must match it before the
        // unlock is tried. In the classic theme a strip at y goes to y - 45, loads again at y, has
        // to be put back at y - 45, and returns to y on unlocking.
        auto locked = frames(*meter->mainView);
        reloadInterface();
        EXPECT_EQ(moved(frames(*meter->mainView), locked), "");
        EXPECT_TRUE(meter->startButton->isHidden());
        unlock();
        EXPECT_EQ(moved(frames(*meter->mainView), original), "");
        closeMeter();
    }
}

TEST_F(MeterLayoutTest, aLockBeforeTheInterfaceLoadsIsShownOnceItLoads) {
    showMeter();
    // The reference comes from another meter that was loaded unlocked. It can be compared with the
    // one below because frames are matched by identifier, not by view.
    auto fresh = frames(*meter->mainView);
    closeMeter();

    // Created without a window, so the lock arrives while there are no views to move. The shift
    // has to be made up when the interface loads, and made just once.
    meter = std::make_unique<MeterController>(*config, nullptr);
    lock();
    // The tabs and the window are put together by hand around the meter that already received the
    // lock; the load happens after the window becomes visible.
    tabs = std::make_unique<platform::TabBarController>();
    tabs->setViewControllers({meter.get()}, false);
    window = std::make_unique<platform::Window>();
    window->setRootViewController(tabs.get());
    window->makeKeyAndVisible();
    run(0.2);
    ASSERT_TRUE(meter->isNibLoaded);
    EXPECT_TRUE(meter->startButton->isHidden());
    EXPECT_EQ(dy(fresh, meter->goalDescLabel), -60);
    unlock();
    EXPECT_EQ(moved(frames(*meter->mainView), fresh), "");
}

// In edition 3 the goal strip is hidden, and the lock must not shift it. The pacer button is
// disabled in this edition, so the unlock may not simply enable what the lock turned off: it has
// to respect the edition.
TEST_F(MeterLayoutTest, freeEditionsKeepTheirStripWhenLocked) {
    config->mode = 3;
    showMeter();
    auto before = frames(*meter->mainView);
    lock();
    EXPECT_EQ(dy(before, meter->goalDescLabel), 0);
    EXPECT_TRUE(meter->pacerButton->isHidden() || !meter->pacerButton->isEnabled());
    unlock();
    EXPECT_FALSE(meter->pacerButton->isEnabled());
    EXPECT_EQ(moved(frames(*meter->mainView), before), "");
}
