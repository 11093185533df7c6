/*
 * Exercises the shell's timed work: autosave, the idle stop, the warning about a blocked
 * accelerometer, the auto-lock and the sliding lock panel. A test sets up config(), then either
 * calls idleDetectorProcessor() itself, one call being one tick, or lets simulated seconds pass
 * with run(), which drives the timers too. What comes out is read from the notifications the
 * fixture collects in `posted`, from the panels and modal controller on show, from PlaybackLog and
 * from the shell's own counters. Rows of a table share one booted shell, so whatever a row changes
 * has to be put back before the next one.
 */
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ChoicePanel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "screens/workout/LockWarning.h"
#include "screens/workout/MeterController.h"
#include "tests/engine/shell/ShellTest.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Keeps the stop, lock, unlock and new-lap notifications in the order they were posted, so that a
// test can ask for a number as well as for an exact sequence.
class DetectorsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        boot(4);
        run(0.0);
        auto& center = platform::NotificationCenter::defaultCenter();
        // Observing starts after the boot, so nothing the start-up posts gets into `posted`. The
        // handler copies `name`, because the loop variable is gone by the time a notification
        // arrives.
        for (platform::NotificationName name :
             {note::stop, note::meterLockScreen, note::meterUnlockScreen, note::startNewLap})
            m_tokens.push_back(
                center.addObserver(this, name, [this, name](auto&) { posted.push_back(name); }));
    }
    void TearDown() override {
        // The handlers write to this fixture, so their tokens go before the base class takes its
        // part down.
        m_tokens.clear();
        ShellTest::TearDown();
    }
    // Counts since `posted` was last cleared. A test that goes through several cases must clear it
    // itself, or an earlier case's notifications count again.
    size_t count(platform::NotificationName name) const {
        return std::count(posted.begin(), posted.end(), name);
    }
    // Ticks the detectors until "stop" is posted; the tick number, or 0 within `limit`.
    uint32_t ticksUntilStop(uint32_t limit) {
        // Ticks are numbered from 1, which leaves 0 free to mean that no stop came. A stop still
        // in `posted` from before would be taken for one at tick 1, so the caller must start
        // without one.
        for (uint32_t tick = 1; tick <= limit; ++tick) {
            shell->idleDetectorProcessor();
            if (count(note::stop))
                return tick;
        }
        return 0;
    }
    // Gives the text of the first alert among the visible panels, passing over panels of other
    // kinds. Without an alert it is empty, so comparing with "" checks that no alert with a text
    // is found.
    std::string alertMessage() const {
        for (auto* panel : platform::ChoicePanel::visiblePanels())
            if (auto* alert = dynamic_cast<platform::AlertView*>(panel))
                return alert->message();
        return {};
    }

    std::vector<platform::NotificationName> posted;

private:
    std::vector<platform::ObserverToken> m_tokens;
};

TEST_F(DetectorsTest, autosaveWritesEverySixtySeconds) {
    const std::string settings = documents() + "/Zirezudiz-Settings.plist";
    config().day->getCurrentLap().addDistance(250.0f);
    // Taking the file away makes its existence later the proof of a write, whatever was saved
    // before.
    std::filesystem::remove(settings);
    run(59.0);
    EXPECT_FALSE(std::filesystem::exists(settings));
    run(1.0);
    EXPECT_TRUE(std::filesystem::exists(settings));
    EXPECT_TRUE(std::filesystem::exists(Day::getFilePath(CalendarDate::of(platform::now()))));
    // Paused or not, it goes on.
    config().isPaused = true;
    std::filesystem::remove(settings);
    // Counted from the save at second 60, the next one is due at second 120, so a full interval
    // has to pass again.
    run(60.0);
    EXPECT_TRUE(std::filesystem::exists(settings));
}

TEST_F(DetectorsTest, autosaveOfUnchangedFilesWritesNothing) {
    const std::string settings = documents() + "/Zirezudiz-Settings.plist";
    config().day->getCurrentLap().addDistance(250.0f);
    // Paused: counting adds lap time every second.
    config().isPaused = true;
    // The first interval writes both files, which gives the inodes that the later saves are
    // compared with.
    run(60.0);
    // Gives 0 for a file that cannot be found. Two missing files would therefore compare as
    // unchanged, which is why both inodes are first asserted not to be 0.
    const auto inodeOf = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
    };
    const ino_t settingsInode = inodeOf(settings);
    const ino_t dayInode = inodeOf(Day::getFilePath(CalendarDate::of(platform::now())));
    ASSERT_NE(settingsInode, 0u);
    ASSERT_NE(dayInode, 0u);
    // An atomic rewrite replaces the file, so an unchanged inode means no rewrite. (The count of
    // all atomic writes would also see the analytics agent's worker, which writes when it likes.)
    run(60.0);
    EXPECT_EQ(inodeOf(settings), settingsInode);
    EXPECT_EQ(inodeOf(Day::getFilePath(CalendarDate::of(platform::now()))), dayInode);
    // A day that changed is written again, and only the day.
    config().day->getCurrentLap().addDistance(10.0f);
    // The day's inode must differ now, which also shows that the comparison above is able to
    // notice a rewrite.
    run(60.0);
    EXPECT_EQ(inodeOf(settings), settingsInode);
    EXPECT_NE(inodeOf(Day::getFilePath(CalendarDate::of(platform::now()))), dayInode);
}

TEST_F(DetectorsTest, idleDetectorStopsCountingAfterItsTimeout) {
    struct Case {
        const char* name;
        float idleTimeout;
        float gpsIdleTimeout;
        bool doUseGPS;
        bool background;
        uint32_t stopTick; // 0: never within the limit
        const char* alertText;
    };
    // A tick stands for a second, so 0.5 hours is 1800 ticks. With steps at 1.0 hour (3600 ticks)
    // and location at 0.5, the location timeout comes first and its text is shown. A step timeout
    // of 0 switches that check off, and the location timeout has no effect while doUseGPS is
    // false.
    const Case cases[] = {
        {"steps, half an hour", 0.5f, 0.0f, false, false, 1800,
         "No steps were counted for 0.5 hours, so counting was stopped."},
        {"location, half an hour", 0.0f, 0.5f, true, false, 1800,
         "No movement was found by GPS for 0.5 hours, so counting was stopped."},
        {"location before steps", 1.0f, 0.5f, true, false, 1800,
         "No movement was found by GPS for 0.5 hours, so counting was stopped."},
        {"location off, steps off", 0.0f, 0.5f, false, false, 0, ""},
        {"steps in the background never stop", 0.5f, 0.0f, false, true, 0, ""},
        {"location in the background leaves a notice", 0.0f, 0.5f, true, true, 1800, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        // Notices, pause and idle count are put back for each row; otherwise a stop or ticks left
        // by the previous row would shift this row's stop tick.
        platform::Application::shared().reset();
        config().lockDetectorTimeout = 0;
        config().isPaused = false;
        config().idleTimeout = c.idleTimeout;
        config().gpsIdleTimeout = c.gpsIdleTimeout;
        config().doUseGPS = c.doUseGPS;
        config().isBackground = c.background;
        shell->noStepsTimeOutDetected = 0;
        // The limit of 3700 lies beyond the longest timeout in the table, 3600 ticks, so a 0 means
        // that no stop came even after a whole hour.
        EXPECT_EQ(ticksUntilStop(3700), c.stopTick);
        // An empty text only means that the row does not ask about an alert.
        if (*c.alertText) {
            EXPECT_EQ(alertMessage(), c.alertText);
        }
        if (c.background && c.stopTick) {
            // The notice reads as the alert does, and badges the icon.
            const auto& fired = platform::Application::shared().firedLocalNotifications();
            // The notice may be in either list, so the scheduled ones are looked at when none has
            // fired yet.
            const auto& scheduled = platform::Application::shared().scheduledLocalNotifications();
            const auto& notice = fired.empty() ? scheduled.at(0) : fired.at(0);
            EXPECT_EQ(notice.alertBody,
                      "No movement was found by GPS for 0.5 hours, so counting was stopped.");
            EXPECT_EQ(notice.applicationIconBadgeNumber, 1);
        }
        // The loop goes over a copy, since answering a panel can change the list of visible ones.
        // An alert left open would be what alertMessage() finds in the next row.
        for (auto* panel : std::vector<platform::ChoicePanel*>(platform::ChoicePanel::visiblePanels()))
            panel->answer(0);
    }
}

TEST_F(DetectorsTest, movementRestartsTheIdleCount) {
    config().lockDetectorTimeout = 0;
    config().idleTimeout = 0.5f;
    EXPECT_EQ(ticksUntilStop(1000), 0u);
    platform::NotificationCenter::defaultCenter().post(note::newStepUpdate);
    // The first of these ticks clears the count and 1798 idle ones follow. Had the step been
    // ignored, the 1000 ticks from before would have brought the stop at tick 800.
    EXPECT_EQ(ticksUntilStop(1799), 0u);
    // The tick that finds the movement clears the count; 1800 ticks without movement follow.
    platform::NotificationCenter::defaultCenter().post(note::newGPSMoveUpdate);
    // The count stands at 1798 here, so a location move that went unnoticed would let the stop
    // come at the second tick.
    EXPECT_EQ(ticksUntilStop(1801), 1801u);
}

// The engine's own steps, from a replayed recording, are what tells a walker from a phone left
// lying, in front and in the background alike; in the background no step notice is posted for them.
TEST_F(DetectorsTest, aWalkerGoesOnAndAPhoneAtRestStopsAfterTheLocationIdleTime) {
    using Kind = platform::AccelGenerator::Kind;
    platform::AccelGenerator generator(3);
    generator.add({Kind::walk, 110.0, 500.0});
    generator.add({Kind::stand, 0.0, 400.0});
    const platform::AccelRecording walkThenRest = generator.recording();
    const std::string text = "No movement was found by GPS for 0.1 hours, so counting was stopped.";
    size_t stepNotices = 0;
    // The token is declared after the counter its handler writes to, so it is destroyed first and
    // the handler does not outlive the counter.
    auto notices = platform::NotificationCenter::defaultCenter().addObserver(this, note::newStepUpdate,
                                                                             [&](auto&) { ++stepNotices; });
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "in the background" : "in front");
        posted.clear();
        stepNotices = 0;
        config().lockDetectorTimeout = 0;
        config().idleTimeout = 0.0f;
        config().gpsIdleTimeout = 0.1f; // 360 ticks
        config().doUseGPS = true;
        if (background)
            platform::Application::shared().enterBackground();
        platform::Accelerometer::shared().play(walkThenRest, platform::now());
        // The lap goes on from the first pass into the second, so only the steps added since this
        // point are compared.
        const uint32_t before = config().currentLapSteps;
        // 500 seconds of walking are longer than the 360 of the idle time, so a walker whose steps
        // did not count as movement would have been stopped within them.
        run(500.0);
        EXPECT_GT(config().currentLapSteps, before + 700);
        EXPECT_EQ(count(note::stop), 0u);
        // In front there must be at least one step notice, in the background none at all. The
        // lap's steps grow in both, so the idle stop cannot depend on the notices.
        EXPECT_EQ(stepNotices == 0, background);
        // At rest: stopped once, 360 ticks after the last step, with the alert in front and the
        // notice in the background.
        run(355.0);
        // 355 seconds of rest fall short of the 360 and the next 15 bring them to 370. The margin
        // is there because the last step need not fall exactly on the end of the walk.
        EXPECT_EQ(count(note::stop), 0u);
        run(15.0);
        EXPECT_EQ(count(note::stop), 1u);
        const auto& application = platform::Application::shared();
        std::vector<platform::LocalNotification> left = application.firedLocalNotifications();
        for (const auto& scheduled : application.scheduledLocalNotifications())
            left.push_back(scheduled);
        // Only the idle stop's own notice is of interest, so any with another text are dropped
        // before counting.
        std::erase_if(left, [&](const auto& notice) { return notice.alertBody != text; });
        if (background) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].applicationIconBadgeNumber, 1);
            EXPECT_EQ(alertMessage(), "");
        } else {
            EXPECT_TRUE(left.empty());
            EXPECT_EQ(alertMessage(), text);
        }
        for (auto* panel : std::vector<platform::ChoicePanel*>(platform::ChoicePanel::visiblePanels()))
            panel->answer(0);
        platform::Accelerometer::shared().stop();
        platform::Application::shared().becomeActive();
        platform::Application::shared().reset();
        // The idle stop ended counting in this pass, so it is started again for the pass in the
        // background.
        platform::NotificationCenter::defaultCenter().post(note::start);
    }
}

TEST_F(DetectorsTest, lockDetectorWarnsAfterItsTimeoutWithoutSamples) {
    // With no delegate the accelerometer's samples reach nobody, which is the silence this
    // detector looks for.
    platform::Accelerometer::shared().delegate = nullptr;
    config().idleTimeout = 0.0f;
    config().lockDetectorTimeout = 2;
    // The screen is locked first so that the check further down can show that the warning takes
    // the lock off.
    shell->lockScreenManual(false);
    platform::PlaybackLog::clear();
    // Two minutes are 120 ticks: the first 119 must show nothing, and the one after the loop
    // brings the warning with a single alarm.
    for (int tick = 1; tick < 120; ++tick) {
        shell->idleDetectorProcessor();
        ASSERT_EQ(shell->rootController->modalViewController(), nullptr) << tick;
    }
    shell->idleDetectorProcessor();
    EXPECT_EQ(shell->rootController->modalViewController(), shell->lockWarningController.get());
    EXPECT_FALSE(config().isScreenLocked);
    EXPECT_EQ(platform::PlaybackLog::count("alarm.caf"), 1u);
    // The warning on show resets the count.
    shell->idleDetectorProcessor();
    EXPECT_EQ(shell->lockTimeOutDetected, 0u);
}

// Past its recording the phone lies at rest: no warning, however long the wait, and nothing more
// on the lap; a lock or an interruption past the end is still warned of.
TEST_F(DetectorsTest, pastTheRecordingOnlyALockOrAnInterruptionIsWarnedOf) {
    using Kind = platform::AccelGenerator::Kind;
    platform::AccelGenerator generator(3);
    generator.add({Kind::walk, 110.0, 30.0});
    const platform::AccelRecording walk = generator.recording();
    struct Case {
        const char* name;
        std::function<void()> pastTheEnd;
        bool warned;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"the phone's lock",
         [] {
             platform::Accelerometer::shared().suspended = true;
             platform::Application::shared().resignActive();
         },
         true},
        {"an interruption", [] { platform::Application::shared().resignActive(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config().idleTimeout = 0.0f;
        config().gpsIdleTimeout = 0.0f;
        config().lockDetectorTimeout = 2;
        platform::Accelerometer::shared().play(walk, platform::now());
        // The recording lasts 30 seconds, so after 35 it has run out. The steps and time noted
        // below are the final ones, and anything added later would show as a difference.
        run(35.0);
        ASSERT_TRUE(platform::Accelerometer::shared().hasRunOut());
        const uint32_t steps = config().day->getCurrentLap().getSteps();
        const auto time = config().day->getCurrentLap().getTime();
        platform::PlaybackLog::clear();
        c.pastTheEnd();
        // 110 seconds stay below the two-minute timeout, so not even a lock may be warned of yet.
        // The 600 after them leave ample time for a warning that is due.
        run(110.0);
        EXPECT_EQ(shell->rootController->modalViewController(), nullptr);
        run(600.0);
        const platform::ViewController* shown = shell->rootController->modalViewController();
        EXPECT_EQ(shown != nullptr && shown == shell->lockWarningController.get(), c.warned);
        EXPECT_EQ(platform::PlaybackLog::count("alarm.caf"), c.warned ? 1u : 0u);
        EXPECT_EQ(config().day->getCurrentLap().getSteps(), steps);
        EXPECT_EQ(config().day->getCurrentLap().getTime(), time);
        if (shell->rootController->modalViewController())
            shell->rootController->dismissModalViewControllerAnimated(false);
        // Replay, suspension and active state are restored here, since the next case plays the
        // recording afresh and must begin with a phone in use.
        platform::Accelerometer::shared().stop();
        platform::Accelerometer::shared().suspended = false;
        platform::Application::shared().becomeActive();
    }
}

TEST_F(DetectorsTest, lockDetectorNeverCountsWhileLocationAndStepsAreMerged) {
    config().lockDetectorTimeout = 1;
    config().doUseGPS = true;
    config().isGPSSynced = true;
    // The timeout of one minute is 60 ticks, so 200 would pass it three times over if the detector
    // counted at all.
    for (int tick = 0; tick < 200; ++tick)
        shell->idleDetectorProcessor();
    EXPECT_EQ(shell->lockTimeOutDetected, 0u);
    EXPECT_EQ(shell->rootController->modalViewController(), nullptr);
}

TEST_F(DetectorsTest, autoLockComesAfterItsDelayOnlyOnTheMetersFirstScreen) {
    config().lockDetectorTimeout = 0;
    config().useAutoLock = true;
    config().autoLockTime = 1;
    platform::ProximitySensor::shared().setMonitoringEnabled(true);
    // The sensor has to be covered for the lock to come; the last part of this test shows the
    // countdown starting over when it is not.
    platform::ProximitySensor::shared().setCovered(true);
    shell->resetAutoLockTimer();
    // With autoLockTime at 1 the lock comes at second 80, 20 seconds after the minute itself, so
    // 79 seconds must leave the screen unlocked.
    run(79.0);
    EXPECT_FALSE(config().isScreenLocked);
    run(1.0);
    EXPECT_TRUE(config().isScreenLocked);
    shell->unLockScreenManual(false);

    // A pushed sub-screen keeps the screen unlocked, and no new countdown starts.
    platform::ViewController sub;
    shell->meterController->pushViewController(sub, false);
    shell->resetAutoLockTimer();
    run(80.0);
    EXPECT_FALSE(config().isScreenLocked);
    EXPECT_FALSE(shell->autoLockTimer.isValid());
    // `sub` is a local of this test, so it is taken off the controller before it goes out of
    // scope. The part below also needs the meter's first screen back, or it would be the
    // sub-screen that prevents the lock.
    shell->meterController->popToRootViewControllerAnimated(false);

    // Held in the hand (sensor uncovered), the countdown starts again instead.
    platform::ProximitySensor::shared().setCovered(false);
    shell->resetAutoLockTimer();
    run(80.0);
    EXPECT_FALSE(config().isScreenLocked);
    EXPECT_TRUE(shell->autoLockTimer.isValid());
}

// Minutes whose seconds pass what 32 bits hold (71582789 min is 44 s past it) stay a long delay
// for both the blocked-accelerometer warning and the auto-lock.
TEST_F(DetectorsTest, delaysWhoseSecondsPassThirtyTwoBitsStayLong) {
    platform::Accelerometer::shared().delegate = nullptr;
    config().idleTimeout = 0.0f;
    config().useAutoLock = true;
    platform::ProximitySensor::shared().setMonitoringEnabled(true);
    platform::ProximitySensor::shared().setCovered(true);
    // In 32 bits the seconds would wrap to 44 for the first value and to 28 for the second
    // (143165577 * 60 = 8589934620, which is 28 past twice 4294967296). Both are well within the
    // 200 ticks and seconds waited below, so a wrapped delay would show.
    for (uint32_t minutes : {71582789u, 143165577u}) {
        SCOPED_TRACE(minutes);
        config().lockDetectorTimeout = minutes;
        shell->lockTimeOutDetected = 0;
        for (int tick = 0; tick < 200; ++tick)
            shell->idleDetectorProcessor();
        EXPECT_EQ(shell->rootController->modalViewController(), nullptr);
        // The warning is switched off for the second half, so that only the auto-lock can act
        // while the 200 seconds run.
        config().lockDetectorTimeout = 0;
        config().autoLockTime = minutes;
        shell->resetAutoLockTimer();
        run(200.0);
        EXPECT_FALSE(config().isScreenLocked);
        EXPECT_TRUE(shell->autoLockTimer.isValid());
    }
}

TEST_F(DetectorsTest, lockAndUnlockNotificationsStrictlyAlternate) {
    config().doPlayLock = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Locking twice and unlocking twice must each count once, and the trip to the background and
    // back must leave no repeated entry either, so the sequence below has just four.
    center.post(note::manualLockScreen);
    center.post(note::manualLockScreen);
    EXPECT_EQ(platform::PlaybackLog::count("lock.caf"), 1u);
    shell->unLockScreenManual(false);
    shell->unLockScreenManual(true);
    shell->lockScreenManual(false);
    platform::Application::shared().enterBackground();
    platform::Application::shared().enterForeground();
    shell->unLockScreenManual(false);
    EXPECT_EQ(posted,
              (std::vector<platform::NotificationName>{note::meterLockScreen, note::meterUnlockScreen,
                                                       note::meterLockScreen, note::meterUnlockScreen}));
    EXPECT_EQ(shell->unlockerView->superview(), nullptr);
}

TEST_F(DetectorsTest, theLockPanelSlidesUpAndTheUnlockSoundsAtTheEnd) {
    config().doPlayLock = true;
    shell->lockScreenManual(true);
    ASSERT_NE(shell->unlockerView, nullptr);
    EXPECT_EQ(shell->unlockerView->superview(), &shell->rootController->view());
    run(0.3);
    EXPECT_EQ(shell->unlockerView->frame().y(), 385);
    EXPECT_EQ(shell->unlockerLabel->text(), "slide to unlock");

    // Slid to the end and let go: the panel slides away and the unlock sounds at the end.
    auto& slider = *shell->unlockScrollView;
    // The drag ends with the finger lifted at the far end. The screen counts as unlocked at once,
    // while the sound waits for the panel to finish sliding away, within the next 0.3 seconds.
    slider.userDrag({{-100, 0}, {-210, 0}}, false);
    EXPECT_FALSE(config().isScreenLocked);
    EXPECT_EQ(platform::PlaybackLog::count("unlock.caf"), 0u);
    run(0.3);
    EXPECT_EQ(platform::PlaybackLog::count("unlock.caf"), 1u);
    EXPECT_EQ(shell->unlockerView->superview(), nullptr);
}

// Without the panel's interface file the screen still locks with its sound and says which file is
// missing; with no panel to slide, the unlock comes from elsewhere and the lock sounds again next time.
TEST_F(DetectorsTest, withoutThePanelsInterfaceFileTheLockStillSounds) {
    namespace fs = std::filesystem;
    const fs::path source = ZZ_SOURCE_DIR "/resources";
    const fs::path bundle = fs::path(platform::Home::root()) / "bundle-without-unlocker";
    fs::create_directories(bundle / "interfaces");
    // The copy of the resources is made of links, and its interfaces directory is built
    // separately, so that the panel's file is the only thing it lacks.
    for (const fs::directory_entry& entry : fs::directory_iterator(source))
        if (entry.path().filename() != "interfaces")
            fs::create_symlink(entry.path(), bundle / entry.path().filename());
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "interfaces"))
        if (entry.path().filename() != "raz_Unlocker.xml")
            fs::create_symlink(entry.path(), bundle / "interfaces" / entry.path().filename());
    platform::Bundle::setMainPath(bundle.string());

    config().doPlayLock = true;
    // The second pass shows that a failed load leaves nothing behind that would keep the next lock
    // silent. The log is captured anew each time, so the missing file must be reported at both
    // locks.
    for (int lock = 1; lock <= 2; ++lock) {
        SCOPED_TRACE(lock);
        platform::PlaybackLog::clear();
        platform::LogCapture capture;
        shell->lockScreenManual(true);
        EXPECT_TRUE(config().isScreenLocked);
        EXPECT_EQ(shell->unlockerView, nullptr);
        EXPECT_EQ(shell->unlockScrollView, nullptr);
        EXPECT_EQ(platform::PlaybackLog::count("lock.caf"), 1u);
        EXPECT_TRUE(capture.contains("No interface file raz_Unlocker"));
        run(0.3);
        shell->unLockScreenManual(true);
        EXPECT_FALSE(config().isScreenLocked);
        run(0.3);
        EXPECT_EQ(platform::PlaybackLog::count("unlock.caf"), 0u) << "no panel slid away";
    }
    // Missing panel or not, the two passes post the same alternating notifications as ordinary
    // locks do.
    EXPECT_EQ(posted,
              (std::vector<platform::NotificationName>{note::meterLockScreen, note::meterUnlockScreen,
                                                       note::meterLockScreen, note::meterUnlockScreen}));
}

TEST_F(DetectorsTest, oneSlideToTheEndAndBackStartsOneLap) {
    struct Case {
        int32_t mode;
        size_t laps;
    };
    // Only mode 4 turns the slide into a lap; the same drag in the other modes listed must post
    // nothing.
    for (const Case c : {Case{4, 1}, Case{0, 0}, Case{3, 0}, Case{7, 0}}) {
        SCOPED_TRACE(c.mode);
        posted.clear();
        config().mode = c.mode;
        shell->lockScreenManual(false);
        auto& slider = *shell->unlockScrollView;
        // Back at the start the finger wobbles, and the control reports the start again.
        slider.userDrag({{-100, 0}, {-210, 0}, {-120, 0}, {0, 0}, {3, 0}, {0, 0}, {2, 0}, {0, 0}}, false);
        // The drag reaches 0 three times after the far end, yet one lap is due, so a return counts
        // only once per trip to the end. Coming back also leaves the screen locked, unlike letting
        // go at the end.
        EXPECT_EQ(count(note::startNewLap), c.laps);
        EXPECT_TRUE(config().isScreenLocked);
        shell->unLockScreenManual(false);
    }
}

} // namespace
