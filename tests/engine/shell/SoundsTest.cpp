/*
 * Checks which sound file the application controller plays for which notification, under which
 * setting, and how the silent keep-alive repeats. Each test starts from a booted shell of mode 4
 * whose start-up playbacks have been wiped from the process-wide PlaybackLog, so a count covers
 * the test's own playbacks. Requests go in as notifications or direct calls, settings are flipped
 * on the live config(), and results are read from the log's counts per file name and from the
 * shell's player pointers. Time moves through run(), which lets timers fire and playbacks end. The
 * last test leaves sounds aside and looks at state kept for the whole process.
 */
#include "ads/richmedia/RMDownloadTrack.h"
#include "engine/shell/DSKKeepAlive.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioPlayer.h"
#include "tests/engine/shell/ShellTest.h"

#include <filesystem>

namespace {

using Slot = std::unique_ptr<platform::AudioPlayer> ZirezudizDelegate::*;

// Slot and gate are pointers to members, so one loop can read a row's player and flip its setting
// without naming either.
struct Cue {
    platform::NotificationName name;
    const char* file;
    Slot slot;
    bool Config::*gate; // null: always sounds
};

// Lock and unlock share doPlayLock, and the three step sounds share playStrideSound, so opening
// one row's gate opens it for its siblings as well. The loop over this table therefore shuts the
// gates again at the top of each row.
const Cue kCues[] = {
    {note::playClick, "click.caf", &ZirezudizDelegate::clickPlayer, &Config::doPlayClicks},
    {note::playLock, "lock.caf", &ZirezudizDelegate::lockPlayer, &Config::doPlayLock},
    {note::playUnLock, "unlock.caf", &ZirezudizDelegate::unlockPlayer, &Config::doPlayLock},
    {note::playStart, "start.caf", &ZirezudizDelegate::startPlayer, &Config::doPlayStart},
    {note::playStopwatch, "stopwatch.caf", &ZirezudizDelegate::stopwatchPlayer, nullptr},
    {note::playTick, "tick.caf", &ZirezudizDelegate::tickPlayer, &Config::doPlayCountdown},
    {note::playWalk, "step.caf", &ZirezudizDelegate::walkPlayer, &Config::playStrideSound},
    {note::playJog, "jog.caf", &ZirezudizDelegate::jogPlayer, &Config::playStrideSound},
    {note::playRun, "run.caf", &ZirezudizDelegate::runPlayer, &Config::playStrideSound},
    {note::playWhistle, "whistle.caf", &ZirezudizDelegate::whistlePlayer, &Config::playPulseMeterSound},
};

class SoundsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        boot(4);
        // Zero seconds lets work that is already due happen now, such as the first silence of the
        // shell's keep-alive. Without it that playback would reach the log after the clear and
        // spoil the counts.
        run(0.0);
        platform::PlaybackLog::clear();
    }
    // Shuts seven settings although the table names six: playCalibrationSound also lets the step
    // cues through, so with it left on they would sound while playStrideSound is off.
    void silenceAll() {
        for (auto gate :
             {&Config::doPlayClicks, &Config::doPlayLock, &Config::doPlayStart, &Config::doPlayCountdown,
              &Config::playStrideSound, &Config::playCalibrationSound, &Config::playPulseMeterSound})
            config().*gate = false;
    }
};

// Posts each row twice, first with the gates shut and then with its own open. A gated cue goes
// from 0 playbacks to 1 and gains its player on the way; the stopwatch, which has no gate, goes
// from 1 to 2. The log is cleared once per row, so the second count includes the first.
TEST_F(SoundsTest, eachCueSoundsOnlyWhenItsSettingAllows) {
    for (const Cue& cue : kCues) {
        SCOPED_TRACE(cue.name);
        silenceAll();
        platform::PlaybackLog::clear();
        platform::NotificationCenter::defaultCenter().post(cue.name);
        // A cue switched off makes no player and plays nothing.
        EXPECT_EQ(platform::PlaybackLog::count(cue.file), cue.gate ? 0u : 1u);
        // Unary * binds tighter than .*, so shell is dereferenced first and the row's member is
        // then picked from it.
        EXPECT_EQ((*shell.*cue.slot) != nullptr, cue.gate == nullptr);
        if (cue.gate)
            config().*cue.gate = true;
        // A request made during a playback adds none, so without this wait the stopwatch would
        // stay at 1.
        run(5.0); // the previous playback has ended
        platform::NotificationCenter::defaultCenter().post(cue.name);
        EXPECT_EQ(platform::PlaybackLog::count(cue.file), cue.gate ? 1u : 2u);
        EXPECT_NE(*shell.*cue.slot, nullptr);
    }
    // The alarm has no notification and no setting.
    silenceAll();
    shell->playAlarm();
    EXPECT_EQ(platform::PlaybackLog::count("alarm.caf"), 1u);
}

TEST_F(SoundsTest, calibrationSoundsStepsWhenStrideSoundsAreOff) {
    silenceAll();
    config().playCalibrationSound = true;
    for (platform::NotificationName cue : {note::playWalk, note::playJog, note::playRun})
        platform::NotificationCenter::defaultCenter().post(cue);
    EXPECT_EQ(platform::PlaybackLog::count("step.caf"), 1u);
    EXPECT_EQ(platform::PlaybackLog::count("jog.caf"), 1u);
    EXPECT_EQ(platform::PlaybackLog::count("run.caf"), 1u);
}

// The clock does not move between the two calls, so the second finds the first playback under way
// and leaves the count at 1.
TEST_F(SoundsTest, aCueAskedAgainWhilePlayingPlaysOn) {
    config().doPlayClicks = true;
    shell->playClick();
    shell->playClick();
    EXPECT_EQ(platform::PlaybackLog::count("click.caf"), 1u);
}

// A failed load must not be remembered: two requests with the file absent give two log lines and
// no player, and once the file is copied in, the next request makes the player and plays.
TEST_F(SoundsTest, aMissingSoundLogsOnEveryRequestUntilItAppears) {
    const std::string bundle = m_root + "/bundle";
    std::filesystem::create_directories(bundle + "/sounds");
    platform::Bundle::setMainPath(bundle);
    config().doPlayClicks = true;
    // A sound of that name where the process runs is not the bundle's.
    std::filesystem::copy_file(ZZ_SOURCE_DIR "/resources/sounds/click.caf", m_root + "/click.caf");
    // The working directory belongs to the whole process, so the destructor puts it back even when
    // the test ends early. The object has to be made before the folder is changed, since it notes
    // the folder to return to.
    struct InFolder {
        std::filesystem::path before = std::filesystem::current_path();
        ~InFolder() { std::filesystem::current_path(before); }
    } inRoot;
    std::filesystem::current_path(m_root);
    {
        platform::LogCapture capture;
        shell->playClick();
        shell->playClick();
        // Searching backwards from position 0 can match at the start of the line alone, so this is
        // a prefix test, and each match adds 1.
        size_t lines = 0;
        for (const auto& line : capture.lines())
            lines += line.rfind("no clickPlayer: ", 0) == 0;
        EXPECT_EQ(lines, 2u);
        EXPECT_EQ(platform::PlaybackLog::count("click.caf"), 0u);
        EXPECT_EQ(shell->clickPlayer, nullptr);
    }
    std::filesystem::copy_file(ZZ_SOURCE_DIR "/resources/sounds/click.caf", bundle + "/sounds/click.caf");
    shell->playClick();
    EXPECT_EQ(platform::PlaybackLog::count("click.caf"), 1u);
}

// Playbacks fall at 0, 5, 10 and 15 seconds after the start. The checks at 0, 4.9, 5 and 15
// seconds thus see 1, 1, 2 and 4, and the last ten seconds would add more if the stop had not
// worked.
TEST_F(SoundsTest, keepAlivePlaysSilenceAtOnceThenEveryFiveSeconds) {
    // The shell's own keep-alive plays the same sound: stopped, every playback is this one's.
    ASSERT_NE(shell->keepAlive, nullptr);
    shell->keepAlive->stopPreventSleep();
    run(0.0);
    DSKKeepAlive keepAlive;
    ASSERT_NE(keepAlive.audioPlayer(), nullptr);
    EXPECT_EQ(keepAlive.audioPlayer()->volume, 0.0f);
    platform::PlaybackLog::clear();
    keepAlive.startPreventSleep();
    run(0.0);
    EXPECT_EQ(platform::PlaybackLog::count("DSKSilence.wav"), 1u);
    run(4.9);
    EXPECT_EQ(platform::PlaybackLog::count("DSKSilence.wav"), 1u);
    run(0.1);
    EXPECT_EQ(platform::PlaybackLog::count("DSKSilence.wav"), 2u);
    run(10.0);
    EXPECT_EQ(platform::PlaybackLog::count("DSKSilence.wav"), 4u);
    keepAlive.stopPreventSleep();
    EXPECT_FALSE(keepAlive.isPreventingSleep());
    run(10.0);
    EXPECT_EQ(platform::PlaybackLog::count("DSKSilence.wav"), 4u);
}

// The first playback comes from the run loop and not from inside startPreventSleep(), so a stop
// before the loop turns leaves nothing to hear.
TEST_F(SoundsTest, keepAliveStoppedRightAfterAStartStaysSilent) {
    ASSERT_NE(shell->keepAlive, nullptr);
    shell->keepAlive->stopPreventSleep();
    run(0.0);
    DSKKeepAlive keepAlive;
    platform::PlaybackLog::clear();
    keepAlive.startPreventSleep();
    keepAlive.stopPreventSleep();
    run(10.0);
    EXPECT_EQ(platform::PlaybackLog::count("DSKSilence.wav"), 0u);

    // A second start leaves the first timer running, its first firing included; the stop ends
    // only the second.
    keepAlive.startPreventSleep();
    keepAlive.startPreventSleep();
    keepAlive.stopPreventSleep();
    run(0.0);
    EXPECT_EQ(platform::PlaybackLog::count("DSKSilence.wav"), 1u);
    run(5.0);
    EXPECT_EQ(platform::PlaybackLog::count("DSKSilence.wav"), 2u);
}

TEST_F(SoundsTest, keepAliveLogsAFailedMixingPropertyAndWorksOn) {
    // Both the failure and the capture have to be in place before the object is made, because its
    // constructor sets the property and logs the error.
    platform::AudioSession::shared().failProperty(
        platform::AudioSession::PropertyOverrideCategoryMixWithOthers, -50);
    platform::LogCapture capture;
    DSKKeepAlive keepAlive;
    EXPECT_TRUE(capture.contains("-[DSKKeepAlive dsk_setUpAudioSession] [Line 199] Error setting "
                                 "kAudioSessionProperty_OverrideCategoryMixWithOthers: -50"));
    keepAlive.startPreventSleep();
    EXPECT_TRUE(keepAlive.isPreventingSleep());
}

// A second startSession() must leave the key given at boot in force, so the key is compared as
// well as the log line.
TEST_F(SoundsTest, neighboursRememberTheirOncePerProcessState) {
    // The analytics session starts once; the shell started it already.
    platform::LogCapture capture;
    UsageAnalytics::setDebugLogEnabled(true); // the refusal is a diagnostic line
    UsageAnalytics::startSession("ANOTHERKEY");
    UsageAnalytics::setDebugLogEnabled(false);
    EXPECT_TRUE(capture.contains("UsageAnalytics: startSession called already. Returning."));
    EXPECT_EQ(UsageAnalytics::sessionKey(), std::optional<std::string>("ZR7K2M4QX9WB3T8VN6PD"));
    // The ad network hears of a first start until one ping has been answered; none was here.
    RMDownloadTrack again;
    again.sendPingToRMServer();
    ASSERT_TRUE(again.lastPing);
    EXPECT_TRUE(again.lastPing->firstStart);
    EXPECT_EQ(again.lastPing->bundleIdentifier, "com.zirezudiz.app");
}

} // namespace
