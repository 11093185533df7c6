/*
 * Holds a constant table that ties each settings switch to a pair of functions reading and writing
 * its Config field. The functions capture nothing, so they convert to the plain pointers in the
 * row and get Config passed at each call. Most setters only store the value; the heart rate and
 * blank screen ones also post a notification after storing it.
 */
#include "screens/more/MoreSettingRows.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

namespace MoreSettingRows {

namespace {

// The pacer's "on" as this tab stores it.
constexpr uint32_t kPacerOn = 2;

// In each row the settings key, getter and setter must refer to the same field. The pacer is the
// one that is not a plain bool: any nonzero mode reads as on, but switching on stores 2, so a
// stored 1 shows as on and becomes 2 only after being switched off and on again.
constexpr Row kRows[] = {
    {kSounds, "soundSwitch", "more__ Step sounds:", "playStrideSound",
     [](const Config& c) { return c.playStrideSound; }, [](Config& c, bool on) { c.playStrideSound = on; }},
    {kSounds, "buttonClicksSwitch", "more__ Button clicks:", "doPlayClicks",
     [](const Config& c) { return c.doPlayClicks; }, [](Config& c, bool on) { c.doPlayClicks = on; }},
    {kSounds, "lockSoundSwitch", "more__ Lock/Unlock sound:", "doPlayLock",
     [](const Config& c) { return c.doPlayLock; }, [](Config& c, bool on) { c.doPlayLock = on; }},
    {kSounds, "countStartSwitch", "more__ Counting start sound:", "doPlayStart",
     [](const Config& c) { return c.doPlayStart; }, [](Config& c, bool on) { c.doPlayStart = on; }},
    {kSounds, "playCountdownSwitch", "more__ Countdown ticks:", "doPlayCountdown",
     [](const Config& c) { return c.doPlayCountdown; }, [](Config& c, bool on) { c.doPlayCountdown = on; }},
    {kSounds, "pacerSoundSwith", "more__ Pacer sound:", "pacerMode",
     [](const Config& c) { return uint32_t(c.pacerMode) != 0; },
     [](Config& c, bool on) { c.pacerMode = on ? kPacerOn : 0u; }},
    {kSounds, "pulseMeterSoundSwith", "more__ Heartrate meter sound:", "playPulseMeterSound",
     [](const Config& c) { return c.playPulseMeterSound; },
     [](Config& c, bool on) { c.playPulseMeterSound = on; }},
    {kDisplay, "showPaceSwitch", "more__ Show pace instead of speed:", "showPace",
     [](const Config& c) { return c.showPace; }, [](Config& c, bool on) { c.showPace = on; }},
    {kDisplay, "showBMISwitch", "more__ Show BMI on Body screen:", "showBMI",
     [](const Config& c) { return c.showBMI; }, [](Config& c, bool on) { c.showBMI = on; }},
    {kDisplay, "showHeartrateSwitch", "more__ Heartrate instead of avg. speed*:", "showHeartrate",
     [](const Config& c) { return c.showHeartrate; },
     [](Config& c, bool on) {
         // Stored before the post, so an observer that reads Config while handling it finds the
         // new choice.
         c.showHeartrate = on;
         platform::post(note::averageStatsUpdated);
     }},
    {kDisplay, "powerSaverSwitch", "more__ Blank screen in pocket:", "blankScreen",
     [](const Config& c) { return c.blankScreen; },
     [](Config& c, bool on) {
         c.blankScreen = on;
         // Switching off posts the disable even during a pause. Switching on while paused posts
         // nothing and only stores the choice.
         if (!on)
             platform::post(note::disableProximityMonitoring);
         else if (!c.isPaused)
             platform::post(note::enableProximityMonitoring);
     }},
    {kMisc, "startOnLockSwitch", "more__ Autostart on manual lock:", "startOnLock",
     [](const Config& c) { return c.startOnLock; }, [](Config& c, bool on) { c.startOnLock = on; }},
    {kMisc, "pauseOnUnlockSwitch", "more__ Set pause on unlock:", "pauseOnUnlock",
     [](const Config& c) { return c.pauseOnUnlock; }, [](Config& c, bool on) { c.pauseOnUnlock = on; }},
    {kMisc, "autoLockSwitch", "more__ Use internal autolock:", "useAutoLock",
     [](const Config& c) { return c.useAutoLock; }, [](Config& c, bool on) { c.useAutoLock = on; }},
};

} // namespace

std::span<const Row> rows() {
    // The span points into the static table, so it stays valid for the whole run and copies no
    // rows.
    return kRows;
}

} // namespace MoreSettingRows
