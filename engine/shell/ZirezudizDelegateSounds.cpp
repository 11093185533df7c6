// The sound cues: one player per cue, made on the first request that its setting lets through.

#include "engine/shell/ZirezudizDelegate.h"
#include "model/Config.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioPlayer.h"

// Plays a bundled .caf sound through a player kept in the caller's slot. Each play method below
// passes its own slot, the setting that gates it and the sound's name. A closed gate returns
// before anything is loaded, and a filled slot is reused. If loading fails the slot stays empty,
// so the next request tries again and logs again.
void ZirezudizDelegate::playCue(std::unique_ptr<platform::AudioPlayer>& slot, bool gate, const char* sound,
                                const char* slotName) {
    if (!gate)
        return;
    if (!slot) {
        const std::string path =
            platform::Bundle::main().pathForResource(sound, "caf", "raz_resources.bundle/sounds");
        // Only the bundle's own sounds: a missing one leaves the cue silent, never a file of that
        // name wherever the process happens to run.
        if (path.empty()) {
            platform::warn(std::string("no ") + slotName + ": " + sound + ".caf is not in the bundle");
        } else if (auto player = platform::AudioPlayer::create(path)) {
            slot = std::move(*player);
        } else {
            platform::warn(std::string("no ") + slotName + ": " + player.error().message);
        }
        // Preparation happens only when the player has just been made; later requests go straight
        // to play().
        if (slot)
            slot->prepareToPlay();
    }
    if (slot)
        slot->play();
}

void ZirezudizDelegate::playClick() {
    playCue(clickPlayer, config->doPlayClicks, "click", "clickPlayer");
}

void ZirezudizDelegate::playLock() {
    playCue(lockPlayer, config->doPlayLock, "lock", "lockPlayer");
}

// Shares the doPlayLock setting with playLock(), so both cues go on and off together.
void ZirezudizDelegate::playUnLock() {
    playCue(unlockPlayer, config->doPlayLock, "unlock", "unlockPlayer");
}

void ZirezudizDelegate::playStart() {
    playCue(startPlayer, config->doPlayStart, "start", "startPlayer");
}

// The gate is a constant true: no setting silences this cue, nor the alarm.
void ZirezudizDelegate::playStopwatch() {
    playCue(stopwatchPlayer, true, "stopwatch", "stopwatchPlayer");
}

void ZirezudizDelegate::playAlarm() {
    playCue(alarmPlayer, true, "alarm", "alarmPlayer");
}

void ZirezudizDelegate::playTick() {
    playCue(tickPlayer, config->doPlayCountdown, "tick", "tickPlayer");
}

// Either flag is enough, so calibration can be heard with the stride sound off. The jog and run
// cues use the same test.
void ZirezudizDelegate::playWalk() {
    playCue(walkPlayer, config->playStrideSound || config->playCalibrationSound, "step", "walkPlayer");
}

void ZirezudizDelegate::playJog() {
    playCue(jogPlayer, config->playStrideSound || config->playCalibrationSound, "jog", "jogPlayer");
}

void ZirezudizDelegate::playRun() {
    playCue(runPlayer, config->playStrideSound || config->playCalibrationSound, "run", "runPlayer");
}

void ZirezudizDelegate::playWhistle() {
    playCue(whistlePlayer, config->playPulseMeterSound, "whistle", "whistlePlayer");
}
