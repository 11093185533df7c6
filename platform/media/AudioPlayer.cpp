/*
 * Plays a sound as arithmetic on the monotonic clock: a playback is a start time, a start offset
 * and an end time, and nothing fires when the end passes. So the methods that look at the playing
 * state call settle() first, which ends an overdue playback. start() opens an entry in PlaybackLog
 * and cut() closes it early, with m_record joining the two.
 */
#include "platform/media/AudioPlayer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Path.h"
#include "platform/media/PlaybackLog.h"
#include "platform/media/SoundFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// A sound plays for its length of the device's own time: setting the date moves no sound.
double nowSeconds() {
    return monotonicNow();
}

} // namespace

Expected<std::unique_ptr<AudioPlayer>> AudioPlayer::create(const std::string& path) {
    auto info = readSoundInfo(path);
    if (!info)
        return info.error();
    return std::unique_ptr<AudioPlayer>(new AudioPlayer(path, info->duration()));
}

AudioPlayer::~AudioPlayer() {
    // A player that goes stops its sound, as the platform's does.
    if (m_playing)
        cut(nowSeconds());
}

bool AudioPlayer::prepareToPlay() {
    return true;
}

void AudioPlayer::settle(double now) const {
    if (m_playing && now >= m_endsAt) {
        m_playing = false;
        m_offset = 0.0;
    }
}

bool AudioPlayer::isPlaying() const {
    settle(nowSeconds());
    return m_playing;
}

bool AudioPlayer::play() {
    const double now = nowSeconds();
    settle(now);
    if (!m_playing)
        start(now);
    return true;
}

void AudioPlayer::stop() {
    const double now = nowSeconds();
    settle(now);
    if (!m_playing)
        return;
    // Read before cut(): once m_playing is false, currentTime() returns the old start offset.
    m_offset = currentTime();
    cut(now);
}

double AudioPlayer::currentTime() const {
    const double now = nowSeconds();
    settle(now);
    if (!m_playing)
        return m_offset;
    const double position = m_offset + (now - m_startedAt);
    // With a 2 s sound started at 0.5, 4 s later the position is 4.5, which wraps to 0.5.
    return m_duration > 0.0 ? std::fmod(position, m_duration) : 0.0;
}

void AudioPlayer::setCurrentTime(double seconds) {
    const double now = nowSeconds();
    settle(now);
    const double position = std::isfinite(seconds) ? std::clamp(seconds, 0.0, m_duration) : 0.0;
    if (!m_playing) {
        m_offset = position;
        return;
    }
    // A jump closes the log entry and opens another, and the loops count afresh from here.
    cut(now);
    m_offset = position;
    start(now);
}

void AudioPlayer::start(double now) {
    if (m_offset >= m_duration)
        m_offset = 0.0;
    m_playing = true;
    m_startedAt = now;
    // Written to catch a NaN length too. A 2 s sound with one loop, started at 10 from 0.5, ends
    // at 10 + 4 - 0.5 = 13.5.
    if (!(m_duration > 0.0))
        m_endsAt = now;
    else if (numberOfLoops < 0)
        m_endsAt = std::numeric_limits<double>::infinity();
    else
        m_endsAt = now + (double(numberOfLoops) + 1.0) * m_duration - m_offset;
    PlaybackRecord record;
    record.sound = lastPathComponent(m_path);
    record.path = m_path;
    record.start = now;
    record.offset = m_offset;
    record.volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    record.numberOfLoops = numberOfLoops;
    record.end = m_endsAt;
    m_record = PlaybackLog::add(std::move(record));
    // A sound without samples is over as soon as it starts.
    settle(now);
}

void AudioPlayer::cut(double now) {
    m_playing = false;
    PlaybackLog::cut(m_record, now);
}

} // namespace platform
