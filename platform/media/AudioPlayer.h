#pragma once

// One player per sound, as the application keeps them. A player knows its sound's length from
// the file and plays in the device's own time (monotonicNow()): a sound of 0.3 s started now is
// playing until 0.3 s have passed (further with loops), whatever the date is set to meanwhile. What it plays
// goes to the playback log and, when the speaker is open, into the speaker's file.
//
//   auto player = platform::AudioPlayer::create(path);
//   if (!player) { log("no clickPlayer: " + player.error().message); return; }
//   (*player)->prepareToPlay();
//   (*player)->play();
//
// play() on a player that is playing lets it play on; setting currentTime while playing jumps
// there and plays on from that point. A player belongs to one thread at a time (the pacer
// thread owns its own); the log and the speaker take any thread.

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class AudioPlayer {
public:
    // Fails when the file is missing or not a sound libsndfile reads; the error's message names
    // the file (the localised description).
    static Expected<std::unique_ptr<AudioPlayer>> create(const std::string& path);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    bool prepareToPlay();
    bool play();
    // Stops and keeps the position, from which the next play() goes on.
    void stop();
    bool isPlaying() const;

    double duration() const { return m_duration; }
    // Seconds into the sound.
    double currentTime() const;
    void setCurrentTime(double seconds);

    const std::string& path() const { return m_path; }

    // 0.0 ... 1.0; taken when a playback starts.
    float volume = 1.0f;
    // Extra repetitions after the first; negative repeats until stop().
    int numberOfLoops = 0;

private:
    AudioPlayer(std::string path, double duration) : m_path(std::move(path)), m_duration(duration) {}
    void start(double now);
    void cut(double now);
    // Ends a playback whose time has run out.
    void settle(double now) const;

    std::string m_path;
    double m_duration = 0.0;
    mutable bool m_playing = false;
    mutable double m_offset = 0.0; // position when not playing; start position when playing
    mutable double m_startedAt = 0.0;
    mutable double m_endsAt = 0.0;
    uint64_t m_record = 0;
};

} // namespace platform
