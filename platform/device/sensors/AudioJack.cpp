#include "platform/device/sensors/AudioJack.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioInputUnit.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SoundFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace platform {

AudioJack& AudioJack::shared() {
    static AudioJack jack;
    return jack;
}

Expected<MonoSound> AudioJack::readRecording(const std::string& path) {
    // Every sample is fed through the input unit as the clock passes it, so the rate sets the work a
    // second of replay costs: a tiny file declaring billions of samples a second would never end.
    if (auto info = readSoundInfo(path); info && info->sampleRate > kHighestSampleRate)
        return Error{EINVAL, "the sound file \"" + path + "\" declares " +
                                 std::to_string(int64_t(info->sampleRate)) +
                                 " samples a second; a recording of the sensor has at most " +
                                 std::to_string(int64_t(kHighestSampleRate))};
    auto sound = readMonoSound(path);
    if (!sound)
        return sound.error();
    // A recording without samples would feed the microphone nothing, without a word.
    if (sound->samples.empty())
        return Error{EIO, "the sound file \"" + path + "\" holds no sound (its data is empty)"};
    return sound;
}

Expected<void> AudioJack::play(const std::string& path, bool loop) {
    auto sound = readRecording(path);
    if (!sound)
        return sound.error();
    play(std::move(sound->samples), sound->sampleRate, loop);
    return {};
}

void AudioJack::play(std::vector<float> samples, double sampleRate, bool loop) {
    stop();
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) {
        warn("AudioJack: a recording needs a sample rate above 0");
        return;
    }
    m_samples = std::move(samples);
    m_rate = sampleRate;
    m_loop = loop;
    m_start = monotonicNow();
    m_sent = 0;
    m_position = 0;
    AudioSession::shared().setHardwareSampleRate(sampleRate);
    m_frames = AudioInputUnit::framesPerBuffer(sampleRate);
    m_buffer.assign(m_frames, 0.0f);
    m_timer = Timer::scheduled(double(m_frames) / sampleRate, true, [this] { tick(); });
}

void AudioJack::stop() {
    m_timer.invalidate();
}

void AudioJack::plug() {
    AudioSession::shared().plugHeadset();
}

void AudioJack::unplug() {
    AudioSession::shared().unplugHeadset();
}

bool AudioJack::isPlugged() const {
    std::string route;
    AudioSession::shared().getProperty(AudioSession::PropertyAudioRoute, route);
    return route == AudioSession::RouteHeadsetInOut;
}

void AudioJack::schedule(double afterSeconds, Event event) {
    m_script.performAfterDelay(afterSeconds, [this, event] {
        auto& session = AudioSession::shared();
        switch (event) {
        case Event::plug:
            plug();
            break;
        case Event::unplug:
            unplug();
            break;
        case Event::beginInterruption:
            session.beginInterruption();
            break;
        case Event::endInterruption:
            session.endInterruption();
            break;
        }
    });
}

// Every buffer whose last frame the clock has passed goes out; a late timer catches up. The
// jack keeps monotonic time: setting the wall clock neither floods nor starves the input.
void AudioJack::tick() {
    const double elapsed = monotonicNow() - m_start;
    const double due = std::floor(elapsed * m_rate + 1e-6);
    while (double(m_sent + m_frames) <= due) {
        fill(m_buffer.data(), m_frames);
        AudioInputUnit::deliverInput(m_buffer.data(), m_frames);
        m_sent += m_frames;
    }
}

void AudioJack::fill(float* out, size_t frames) {
    const size_t size = m_samples.size();
    if (!isPlugged() || size == 0 || (!m_loop && m_position >= size)) {
        std::fill(out, out + frames, 0.0f);
        return;
    }
    for (size_t i = 0; i < frames; ++i) {
        if (!m_loop && m_position >= size) {
            out[i] = 0.0f;
            continue;
        }
        out[i] = m_samples[size_t(m_position % size)];
        ++m_position;
    }
}

} // namespace platform
