#pragma once

// Keeps the application from being put to sleep while the phone is locked or the application is
// in the background, so that counting and the timers go on: a playback audio session that mixes
// with other applications' audio, and a silent sound played at zero volume every 5 s. The shell
// makes one at start-up and starts it at once; nothing stops it.

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Timer.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class AudioPlayer;
}

class DSKKeepAlive {
public:
    DSKKeepAlive();
    ~DSKKeepAlive();
    DSKKeepAlive(const DSKKeepAlive&) = delete;
    DSKKeepAlive& operator=(const DSKKeepAlive&) = delete;

    // A repeating timer whose first firing comes at once, on the run loop; invalidating it
    // cancels that first firing too.
    class PreventSleepTimer {
    public:
        PreventSleepTimer(double interval, std::function<void()> fire);
        void invalidate();
        bool isValid() const { return m_repeating.isValid(); }

    private:
        platform::Timer m_repeating;
        platform::DelayedCalls m_firstFiring;
    };

    void dsk_setUpAudioSession();
    // Plays at once, then every 5.0 s. A second start adds a second timer, as it always did.
    void startPreventSleep();
    void stopPreventSleep();
    void dsk_playPreventSleepSound();

    platform::AudioPlayer* audioPlayer() const { return audioPlayer_.get(); }
    void setAudioPlayer(std::unique_ptr<platform::AudioPlayer> player) { audioPlayer_ = std::move(player); }
    PreventSleepTimer* preventSleepTimer() const { return preventSleepTimer_.get(); }
    // The timer let go of still runs until it is invalidated, as a scheduled timer does.
    void setPreventSleepTimer(std::unique_ptr<PreventSleepTimer> timer);
    bool isPreventingSleep() const { return preventSleepTimer_ && preventSleepTimer_->isValid(); }

private:
    std::unique_ptr<platform::AudioPlayer> audioPlayer_;
    std::unique_ptr<PreventSleepTimer> preventSleepTimer_;
    // Timers replaced by a later start keep running.
    std::vector<std::unique_ptr<PreventSleepTimer>> m_earlierTimers;
};
