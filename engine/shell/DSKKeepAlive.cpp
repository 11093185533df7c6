#include "engine/shell/DSKKeepAlive.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSession.h"

#include <string>

DSKKeepAlive::DSKKeepAlive() {
    dsk_setUpAudioSession();
    // A silence that cannot be loaded leaves the keep-alive without sound; start-up goes on.
    auto player =
        platform::AudioPlayer::create(platform::Bundle::main().pathForResource("DSKSilence", "wav"));
    if (player) {
        audioPlayer_ = std::move(*player);
        audioPlayer_->prepareToPlay();
        audioPlayer_->volume = 0.0f;
    }
}

DSKKeepAlive::~DSKKeepAlive() = default;

void DSKKeepAlive::dsk_setUpAudioSession() {
    auto& session = platform::AudioSession::shared();
    session.initialize();
    session.setActive(true);
    session.setProperty(platform::AudioSession::PropertyAudioCategory,
                        platform::AudioSession::CategoryMediaPlayback);
    const platform::OSStatus status =
        session.setProperty(platform::AudioSession::PropertyOverrideCategoryMixWithOthers, 1);
    if (status != 0)
        platform::log(std::string("-[DSKKeepAlive dsk_setUpAudioSession] [Line 199] Error setting "
                                  "kAudioSessionProperty_OverrideCategoryMixWithOthers: ") +
                      std::to_string(status));
}

void DSKKeepAlive::startPreventSleep() {
    if (preventSleepTimer_.isValid())
        m_earlierTimers.push_back(std::move(preventSleepTimer_));
    preventSleepTimer_ = platform::Timer::scheduled(5.0, true, [this] { dsk_playPreventSleepSound(); });
    m_firstFiring.performAfterDelay(0.0, [this] { dsk_playPreventSleepSound(); });
}

void DSKKeepAlive::stopPreventSleep() {
    preventSleepTimer_.invalidate();
}

void DSKKeepAlive::dsk_playPreventSleepSound() {
    if (audioPlayer_)
        audioPlayer_->play();
}
