/*
 * Plays a silent sound over and over while sleep is to be prevented. Construction sets up the
 * audio session and then loads the player at volume zero; startPreventSleep and stopPreventSleep
 * only make and drop the timer whose firings play it.
 */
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

// The timers go with the object (a platform timer is invalidated when it is destroyed): their
// callbacks hold this object, and one firing after the tear-down would crash.
DSKKeepAlive::~DSKKeepAlive() = default;

void DSKKeepAlive::dsk_setUpAudioSession() {
    auto& session = platform::AudioSession::shared();
    session.initialize();
    session.setActive(true);
    session.setProperty(platform::AudioSession::PropertyAudioCategory,
                        platform::AudioSession::CategoryMediaPlayback);
    // Only this call's status is checked: a refusal is logged and construction goes on.
    const platform::OSStatus status =
        session.setProperty(platform::AudioSession::PropertyOverrideCategoryMixWithOthers, 1);
    if (status != 0)
        platform::log(std::string("-[DSKKeepAlive dsk_setUpAudioSession] [Line 199] Error setting "
                                  "kAudioSessionProperty_OverrideCategoryMixWithOthers: ") +
                      std::to_string(status));
}

DSKKeepAlive::PreventSleepTimer::PreventSleepTimer(double interval, std::function<void()> fire)
    : m_repeating(platform::Timer::scheduled(interval, true, fire)) {
    // The repeating timer waits a whole interval before it first fires, so this request supplies
    // the firing at the start: with 5.0, at about 0, 5 and 10 seconds.
    m_firstFiring.performAfterDelay(0.0, std::move(fire));
}

void DSKKeepAlive::PreventSleepTimer::invalidate() {
    m_repeating.invalidate();
    // The first firing may still be pending when a stop closely follows a start; left alone, it
    // would play once more.
    m_firstFiring.cancelPreviousPerformRequests();
}

void DSKKeepAlive::setPreventSleepTimer(std::unique_ptr<PreventSleepTimer> timer) {
    // A timer still running is moved aside, because replacing it would destroy and so invalidate
    // it. It keeps firing beside the new one, and stopPreventSleep reaches only the newest.
    if (preventSleepTimer_ && preventSleepTimer_->isValid())
        m_earlierTimers.push_back(std::move(preventSleepTimer_));
    preventSleepTimer_ = std::move(timer);
}

void DSKKeepAlive::startPreventSleep() {
    setPreventSleepTimer(std::make_unique<PreventSleepTimer>(5.0, [this] { dsk_playPreventSleepSound(); }));
}

void DSKKeepAlive::stopPreventSleep() {
    if (preventSleepTimer_)
        preventSleepTimer_->invalidate();
    preventSleepTimer_.reset();
}

void DSKKeepAlive::dsk_playPreventSleepSound() {
    if (audioPlayer_)
        audioPlayer_->play();
}
