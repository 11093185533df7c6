#pragma once

// Keeps the application from being put to sleep while the phone is locked or the application is
// in the background, so that counting and the timers go on: a playback audio session that mixes
// with other applications' audio, and a silent sound played at zero volume every 5 s. The shell
// makes one at start-up and starts it at once; nothing stops it.

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Timer.h"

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

    void dsk_setUpAudioSession();
    // Plays at once, then every 5.0 s. A second start adds a second timer, as it always did.
    void startPreventSleep();
    void stopPreventSleep();
    void dsk_playPreventSleepSound();

    platform::AudioPlayer* audioPlayer() const { return audioPlayer_.get(); }
    bool isPreventingSleep() const { return preventSleepTimer_.isValid(); }

private:
    std::unique_ptr<platform::AudioPlayer> audioPlayer_;
    platform::Timer preventSleepTimer_;
    // Timers replaced by a later start keep running.
    std::vector<platform::Timer> m_earlierTimers;
    // The first firing comes at once, on the run loop.
    platform::DelayedCalls m_firstFiring;
};
