#pragma once

// The application's own music player: a queue of library songs (MusicLibrary.h) played one after
// the other in the device's own time through AudioPlayer, so what it plays lands in the playback log and,
// when the speaker is open, in the speaker's file. The end of a song is a timer on the main run
// loop, so a virtual clock runs through a whole queue deterministically.
//
//   platform::MusicPlayer player;
//   player.setQueue(platform::MusicLibrary::items());
//   player.setRepeatMode(platform::MusicPlayer::kRepeatAll);
//   player.play();
//   loop.runFor(600.0); // plays the queue round and round
//
// Shuffle plays the queue in a shuffled order that starts with the song playing when it was turned
// on; the order is drawn from a fixed seed, so runs repeat. At the end of the order the player
// starts again (repeat all), plays the same song again (repeat one) or stops without a now-playing
// item (no repeat), as the phone's player does. Between beginGeneratingPlaybackNotifications() and
// endGeneratingPlaybackNotifications() it posts its two notifications with itself as object.
// Main thread only.

#include "platform/foundation/NotificationName.h"
#include "platform/foundation/Timer.h"
#include "platform/media/MusicLibrary.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace platform {

class AudioPlayer;

class MusicPlayer {
public:
    static constexpr NotificationName kNowPlayingItemDidChange{
        "MPMusicPlayerControllerNowPlayingItemDidChangeNotification"};
    static constexpr NotificationName kPlaybackStateDidChange{
        "MPMusicPlayerControllerPlaybackStateDidChangeNotification"};

    static constexpr int32_t kStopped = 0;
    static constexpr int32_t kPlaying = 1;
    static constexpr int32_t kPaused = 2;
    static constexpr int32_t kShuffleDefault = 0;
    static constexpr int32_t kShuffleOff = 1;
    static constexpr int32_t kShuffleSongs = 2;
    static constexpr int32_t kRepeatDefault = 0;
    static constexpr int32_t kRepeatNone = 1;
    static constexpr int32_t kRepeatOne = 2;
    static constexpr int32_t kRepeatAll = 3;
    static constexpr size_t kNotFound = 0x7FFFFFFF;

    MusicPlayer();
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // A new queue stops what plays and makes its first song (of the play order) the now-playing one.
    void setQueue(std::vector<MediaItem> items);
    const std::vector<MediaItem>& queue() const { return m_queue; }

    void play();
    void pause();
    void stop();
    void skipToNextItem();
    void skipToPreviousItem();

    // Null when nothing is current.
    const MediaItem* nowPlayingItem() const;
    // Index of the now-playing song in the queue, kNotFound when none.
    size_t indexOfNowPlayingItem() const { return m_current; }
    // Makes the queue's song at `index` current, from its start; out of range leaves nothing current.
    void setNowPlayingIndex(size_t index);

    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);
    int32_t playbackState() const { return m_state; }

    // The queue's indexes in the order they play: the queue's own order, or the shuffled one.
    const std::vector<size_t>& playOrder() const { return m_order; }
    // While shuffling, takes `order` (a reordering of the queue's indexes) as the play order, so
    // that the owner of an edited queue can let the round go on as it was; anything else, and any
    // call while not shuffling, changes nothing. The now-playing song stays as it is.
    void setPlayOrder(std::vector<size_t> order);

    int32_t shuffleMode() const { return m_shuffle; }
    // The default mode (0) means off, as unknown values do.
    void setShuffleMode(int32_t mode);
    int32_t repeatMode() const { return m_repeat; }
    void setRepeatMode(int32_t mode);

    void beginGeneratingPlaybackNotifications() { ++m_notifying; }
    void endGeneratingPlaybackNotifications() {
        if (m_notifying > 0)
            --m_notifying;
    }

private:
    void makeOrder();
    size_t orderPosition() const;
    void changeItem(size_t index);
    void startCurrent();
    void songEnded();
    void setState(int32_t state);
    void notify(NotificationName name);

    std::vector<MediaItem> m_queue;
    std::vector<size_t> m_order; // queue indexes in play order
    size_t m_current = kNotFound;
    std::unique_ptr<AudioPlayer> m_audio;
    double m_position = 0.0; // while not playing
    int32_t m_state = kStopped;
    int32_t m_shuffle = kShuffleOff;
    int32_t m_repeat = kRepeatNone;
    int m_notifying = 0;
    std::mt19937 m_random{20110523u};
    Timer m_songEnd;
};

} // namespace platform
