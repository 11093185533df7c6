/*
 * Drives a booted shell by posting notifications, selecting tabs, sending background, foreground
 * and termination events and running the clock, then checks config(), the platform singletons and
 * the files on disk. Each test starts from a shell booted with stored settings. Steps within a
 * test share that shell, so several checks depend on the state the step before left behind.
 */
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/device/TimeChangeMonitor.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "screens/body/DareRadovur.h"
#include "screens/more/MoreController.h"
#include "screens/more/Player.h"
#include "screens/workout/MeterController.h"
#include "tests/engine/shell/ShellTest.h"

#include <filesystem>

namespace {

class HubTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Stored ahead of boot(4), so the shell starts with these settings; the playClick checks
        // below run with doPlayClicks on.
        storeSettings([](Config& c) {
            c.blankScreen = true;
            c.doPlayClicks = true;
        });
        boot(4);
    }
    std::string settingsFile() const { return documents() + "/Zirezudiz-Settings.plist"; }
};

TEST_F(HubTest, observerTableRoutesEachNameToItsHandler) {
    auto& app = platform::Application::shared();
    auto& proximity = platform::ProximitySensor::shared();
    struct Case {
        platform::NotificationName name;
        std::function<void()> before;
        std::function<bool()> effect;
    };
    // The rows run in order on one shell, and several with an empty first function lean on the row
    // before: push shows the network indicator so that pop has something to hide. Swapping such a
    // pair could let a row pass with no handler at work. Rows with a first function force another
    // state, such as a badge of 7 where the handler must bring 1.
    const Case cases[] = {
        {note::pushNetworkIndicatorStack, [] {}, [&] { return app.isNetworkActivityIndicatorVisible(); }},
        {note::popNetworkIndicatorStack, [] {}, [&] { return !app.isNetworkActivityIndicatorVisible(); }},
        {note::disableProximityMonitoring, [] {}, [&] { return !proximity.isMonitoringEnabled(); }},
        {note::enableProximityMonitoring, [] {}, [&] { return proximity.isMonitoringEnabled(); }},
        {note::enableIdleTimer, [] {}, [&] { return !app.isIdleTimerDisabled(); }},
        {note::disableIdleTimer, [] {}, [&] { return app.isIdleTimerDisabled(); }},
        {note::newStepUpdate, [&] { shell->isMovementDetected = false; },
         [&] { return shell->isMovementDetected; }},
        {note::newGPSMoveUpdate, [&] { shell->isMovementDetected = false; },
         [&] { return shell->isMovementDetected; }},
        {note::accelDidAccelerate, [&] { shell->isAccelerated = false; },
         [&] { return shell->isAccelerated; }},
        {note::resetAutoLockTimer, [&] { shell->autoLockTimer.invalidate(); },
         [&] { return shell->autoLockTimer.isValid(); }},
        {note::newGPSUpdate, [&] { shell->autoLockTimer.invalidate(); },
         [&] { return shell->autoLockTimer.isValid(); }},
        {note::manualLockScreen, [] {}, [&] { return config().isScreenLocked; }},
        {note::popToPlayerController, [] {},
         [&] { return shell->rootController->selectedViewController() == shell->playerController.get(); }},
        {note::popToMeterController, [] {},
         [&] { return shell->rootController->selectedViewController() == shell->meterController.get(); }},
        {note::showBusyIndicator, [] {}, [&] { return shell->busyIndicatorView->superview() != nullptr; }},
        {note::hideBusyIndicator, [] {}, [&] { return shell->busyIndicatorView->superview() == nullptr; }},
        {note::playClick, [] { platform::PlaybackLog::clear(); },
         [] { return platform::PlaybackLog::count("click.caf") == 1; }},
        {note::updateBadges, [&] { app.setApplicationIconBadgeNumber(7); },
         [&] { return app.applicationIconBadgeNumber() == 1; }},
        {note::saveConfigAndExit, [&] { std::filesystem::remove(settingsFile()); },
         [&] { return exitStatus == 0 && std::filesystem::exists(settingsFile()); }},
        {platform::Application::kDidEnterBackground, [] {}, [&] { return config().terminationCompleted; }},
        {platform::Application::kWillEnterForeground, [] {}, [&] { return !config().terminationCompleted; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs right before the post, so that an earlier row cannot supply the effect:
        // newStepUpdate and newGPSMoveUpdate both set isMovementDetected, and the second would
        // prove nothing if the flag were still up.
        c.before();
        post(c.name);
        EXPECT_TRUE(c.effect());
    }
}

TEST_F(HubTest, selectingATabSwitchesProximityAndPopsTheMeterAndBodyStacks) {
    // Declared ahead of the tokens and so destroyed after them, since the observers write into it
    // by reference.
    std::vector<platform::NotificationName> posted;
    std::vector<platform::ObserverToken> tokens;
    // closeZirezudizNotification is watched to show that it is not posted: the list compared below
    // holds the other three names.
    for (platform::NotificationName name : {note::stopRawAccelerometer, note::resetAutoLockTimer,
                                            note::playClick, note::closeZirezudizNotification})
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            this, name, [&posted, name](auto&) { posted.push_back(name); }));
    platform::ViewController pushed;
    shell->bodyController->pushViewController(pushed, false);
    config().playCalibrationSound = true;

    shell->rootController->userSelectIndex(1);
    EXPECT_FALSE(platform::ProximitySensor::shared().isMonitoringEnabled());
    EXPECT_EQ(shell->bodyController->viewControllers().size(), 1u);
    EXPECT_FALSE(config().playCalibrationSound);
    // Compares the order as well as the names, so an extra post or a changed sequence fails too.
    EXPECT_EQ(posted, (std::vector<platform::NotificationName>{note::stopRawAccelerometer,
                                                               note::resetAutoLockTimer, note::playClick}));

    shell->rootController->userSelectIndex(0);
    EXPECT_TRUE(platform::ProximitySensor::shared().isMonitoringEnabled());
    // Monitoring is settled when a tab is selected, so the test leaves tab 0 and comes back for
    // isPaused to count. Unpaused, the same return switched monitoring on.
    config().isPaused = true;
    shell->rootController->userSelectIndex(1);
    shell->rootController->userSelectIndex(0);
    EXPECT_FALSE(platform::ProximitySensor::shared().isMonitoringEnabled());
}

// The warnings come once per background period; the day is saved on entering the background and
// again at termination, with what was counted in the background meanwhile.
TEST_F(HubTest, backgroundSavesAndWarnsOncePerBackgroundPeriod) {
    config().notifyOnQuit = true;
    // The quit warning needs location off; with it on, location keeps the application running and
    // the warning is left out.
    config().doUseGPS = false;
    config().lockDetectorTimeout = 0;
    auto& app = platform::Application::shared();
    const std::string dayFile = Day::getFilePath(config().day->date());
    auto storedSteps = [&dayFile] {
        // Writes may still be pending when an event returns, so they are settled before the file
        // is read. An archive that yields no day counts as 0 steps and fails the comparisons with
        // 40 and 65.
        platform::settleWrites();
        auto day = Day::readArchive(dayFile);
        return day ? (*day)->getSteps() : 0u;
    };
    config().day->addSteps(40);
    config().day->addDistance(30.0f);
    app.enterBackground();
    EXPECT_EQ(storedSteps(), 40u);
    // Counted on in the background: a second background event saves nothing, termination does.
    config().day->addSteps(25);
    app.enterBackground();
    EXPECT_EQ(storedSteps(), 40u);
    app.terminate();
    // Termination writes the day again: 40 steps from before the background plus 25 counted in it.
    EXPECT_EQ(storedSteps(), 65u);
    // Both lists are added because the warning may be waiting or already delivered; two background
    // events and a termination together must leave one.
    EXPECT_EQ(app.scheduledLocalNotifications().size() + app.firedLocalNotifications().size(), 1u);
    EXPECT_FALSE(shell->isStartUpNotificationsShown);

    // The next return to the foreground re-arms it.
    std::filesystem::remove(settingsFile());
    app.enterForeground();
    app.becomeActive();
    app.enterBackground();
    run(0.0);
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
    // One warning from each background period. ASSERT ends the test on a wrong count, before
    // back() is called on a list that could be empty.
    ASSERT_EQ(app.firedLocalNotifications().size(), 2u);
    EXPECT_EQ(app.firedLocalNotifications().back().alertBody,
              "Counting stops while Stridebar is closed. Reopen it to go on counting.");
    EXPECT_EQ(app.firedLocalNotifications().back().alertAction, "Reopen");
    // Saving on the way to the background writes no file for an empty playlist.
    EXPECT_FALSE(std::filesystem::exists(documents() + "/zirezudiz.player-archive"));
}

TEST_F(HubTest, weakLocationWarningCountsAMissingAccuracyAsBadSignal) {
    struct Case {
        const char* name;
        int32_t strength;
        float accuracy;
        bool warned;
    };
    // Either sign of poor reception is enough: strength 0 warns in spite of an accuracy of 20, and
    // a negative accuracy warns in spite of strength 2.
    const Case cases[] = {
        {"no bars", 0, 20.0f, true},
        {"no accuracy yet", 2, -1.0f, true},
        {"good signal", 3, 20.0f, false},
    };
    auto& app = platform::Application::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.cancelAllLocalNotifications();
        config().doUseGPS = true;
        config().backgroundSupported = true;
        config().notifyOnBadGPS = true;
        config().notifyOnQuit = true; // not shown: location keeps the application running
        config().gpsSignalStrength = c.strength;
        config().gpsHAccuracy = c.accuracy;
        // Entering the background sets this flag and returning clears it. The loop does not return
        // to the foreground, so each case clears it by hand to count as a new background period.
        config().terminationCompleted = false;
        const size_t before = app.scheduledLocalNotifications().size() + app.firedLocalNotifications().size();
        shell->applicationDidEnterBackground();
        const size_t after = app.scheduledLocalNotifications().size() + app.firedLocalNotifications().size();
        EXPECT_EQ(after - before, c.warned ? 1u : 0u);
    }
}

TEST_F(HubTest, dayRollsOverAtLocalMidnightAndBeforeAnAutosave) {
    int newDays = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(this, note::startNewDay,
                                                                           [&newDays](auto&) { ++newDays; });
    // A time change within the same day does nothing.
    platform::Application::shared().significantTimeChange();
    EXPECT_EQ(newDays, 0);

    // The day in progress began yesterday: the next autosave saves it under yesterday first.
    config().day = std::make_shared<Day>(CalendarDate{2012, 3, 4});
    config().day->getCurrentLap().addDistance(100.0f);
    // The autosave comes at 60 seconds: after 59 nothing has happened, and one second more starts
    // the new day, with the old one filed under 4 March 2012.
    run(59.0);
    EXPECT_EQ(newDays, 0);
    run(1.0);
    EXPECT_EQ(newDays, 1);
    EXPECT_TRUE(std::filesystem::exists(
        Day::getFilePath(CalendarDate::of(platform::Calendar::localDate(2012, 3, 4)))));

    // The device posts the change at every local midnight.
    config().day->getCurrentLap().start = platform::now();
    platform::TimeChangeMonitor midnight;
    midnight.start();
    // With the 60 seconds already run, this stops one second short of 14 hours from where the test
    // began. The next 120 seconds pass that mark, and midnight is expected among them, so the
    // count is taken between the two runs.
    run(14 * 3600.0 - 61.0);
    const int beforeMidnight = newDays;
    run(120.0);
    EXPECT_GT(newDays, beforeMidnight);
}

} // namespace
