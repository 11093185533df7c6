#include "platform/media/MusicPlayer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace platform {

MusicPlayer::MusicPlayer() = default;

MusicPlayer::~MusicPlayer() {
    m_songEnd.invalidate();
    if (m_audio)
        m_audio->stop();
}

void MusicPlayer::notify(NotificationName name) {
    if (m_notifying > 0)
        NotificationCenter::defaultCenter().post(name, this);
}

void MusicPlayer::setState(int32_t state) {
    if (m_state == state)
        return;
    m_state = state;
    notify(kPlaybackStateDidChange);
}

void MusicPlayer::makeOrder() {
    m_order.resize(m_queue.size());
    std::iota(m_order.begin(), m_order.end(), size_t(0));
    if (m_shuffle != kShuffleSongs || m_order.size() < 2)
        return;
    std::shuffle(m_order.begin(), m_order.end(), m_random);
    // The song playing when shuffle starts stays where the listener is: first.
    if (m_current < m_queue.size()) {
        auto at = std::find(m_order.begin(), m_order.end(), m_current);
        std::rotate(m_order.begin(), at, at + 1);
    }
}

size_t MusicPlayer::orderPosition() const {
    auto at = std::find(m_order.begin(), m_order.end(), m_current);
    return at == m_order.end() ? kNotFound : size_t(at - m_order.begin());
}

void MusicPlayer::setQueue(std::vector<MediaItem> items) {
    m_songEnd.invalidate();
    if (m_audio)
        m_audio->stop();
    m_audio.reset();
    m_queue = std::move(items);
    m_current = kNotFound;
    makeOrder();
    m_position = 0.0;
    const bool wasPlaying = m_state == kPlaying;
    setState(m_queue.empty() ? kStopped : (wasPlaying ? kPaused : m_state));
    if (!m_order.empty())
        m_current = m_order.front();
    notify(kNowPlayingItemDidChange);
}

const MediaItem* MusicPlayer::nowPlayingItem() const {
    return m_current < m_queue.size() ? &m_queue[m_current] : nullptr;
}

void MusicPlayer::changeItem(size_t index) {
    m_songEnd.invalidate();
    if (m_audio)
        m_audio->stop();
    m_audio.reset();
    m_current = index < m_queue.size() ? index : kNotFound;
    m_position = 0.0;
    notify(kNowPlayingItemDidChange);
    if (m_current == kNotFound) {
        setState(kStopped);
        return;
    }
    if (m_state == kPlaying)
        startCurrent();
}

void MusicPlayer::setNowPlayingIndex(size_t index) {
    changeItem(index);
}

void MusicPlayer::startCurrent() {
    const MediaItem* item = nowPlayingItem();
    if (!item)
        return;
    if (!m_audio) {
        auto created = AudioPlayer::create(item->path);
        if (!created) {
            // A song gone from the library since it was queued: nothing to hear, and no loop
            // through a queue of missing files either.
            warn("MusicPlayer: cannot play " + item->reference + ": " + created.error().message);
            setState(kStopped);
            return;
        }
        m_audio = std::move(*created);
    }
    m_audio->setCurrentTime(m_position);
    m_audio->play();
    const double remaining = std::max(0.0, m_audio->duration() - m_audio->currentTime());
    m_songEnd = Timer::scheduled(remaining, false, [this] { songEnded(); });
}

void MusicPlayer::play() {
    if (m_queue.empty())
        return;
    if (m_current == kNotFound) {
        m_current = m_order.front();
        m_position = 0.0;
        notify(kNowPlayingItemDidChange);
    }
    if (m_state == kPlaying)
        return;
    m_state = kPlaying;
    startCurrent();
    if (m_state == kPlaying)
        notify(kPlaybackStateDidChange);
}

void MusicPlayer::pause() {
    if (m_state != kPlaying)
        return;
    m_songEnd.invalidate();
    if (m_audio) {
        m_position = m_audio->currentTime();
        m_audio->stop();
    }
    setState(kPaused);
}

void MusicPlayer::stop() {
    m_songEnd.invalidate();
    if (m_audio)
        m_audio->stop();
    m_audio.reset();
    m_position = 0.0;
    setState(kStopped);
}

void MusicPlayer::skipToNextItem() {
    const size_t at = orderPosition();
    if (at != kNotFound && at + 1 < m_order.size())
        changeItem(m_order[at + 1]);
    else if (m_repeat == kRepeatAll && !m_order.empty())
        changeItem(m_order.front());
    else
        changeItem(kNotFound);
}

void MusicPlayer::skipToPreviousItem() {
    const size_t at = orderPosition();
    if (at != kNotFound && at > 0)
        changeItem(m_order[at - 1]);
    else if (m_repeat == kRepeatAll && !m_order.empty())
        changeItem(m_order.back());
    else
        setCurrentPlaybackTime(0.0);
}

void MusicPlayer::songEnded() {
    m_position = 0.0;
    if (m_repeat == kRepeatOne) {
        if (m_audio)
            m_audio->stop();
        m_audio.reset();
        startCurrent();
        return;
    }
    skipToNextItem();
}

double MusicPlayer::currentPlaybackTime() const {
    if (m_state == kPlaying && m_audio)
        return m_audio->currentTime();
    return m_position;
}

void MusicPlayer::setCurrentPlaybackTime(double seconds) {
    const MediaItem* item = nowPlayingItem();
    if (!item)
        return;
    m_position = std::isfinite(seconds) ? std::clamp(seconds, 0.0, item->playbackDuration) : 0.0;
    if (m_state == kPlaying) {
        m_songEnd.invalidate();
        startCurrent();
    }
}

void MusicPlayer::setShuffleMode(int32_t mode) {
    const int32_t shuffle = mode == kShuffleSongs ? kShuffleSongs : kShuffleOff;
    if (shuffle == m_shuffle)
        return;
    m_shuffle = shuffle;
    makeOrder();
}

void MusicPlayer::setPlayOrder(std::vector<size_t> order) {
    if (m_shuffle != kShuffleSongs || order.size() != m_queue.size())
        return;
    std::vector<size_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] != i)
            return;
    m_order = std::move(order);
}

void MusicPlayer::setRepeatMode(int32_t mode) {
    m_repeat = (mode == kRepeatOne || mode == kRepeatAll) ? mode : kRepeatNone;
}

} // namespace platform
