#pragma once

// Shared by the audio tests: a virtual clock, a temporary home folder, a fresh audio session and
// playback log, and short sound files written there with libsndfile.

#include "platform/foundation/Clock.h"
#include "platform/media/AudioSession.h"
#include "platform/media/PlaybackLog.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

class MediaTest : public TemporaryHome {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        platform::PlaybackLog::clear();
        platform::AudioSession::shared().reset();
    }
    void TearDown() override {
        platform::AudioSession::shared().reset();
        TemporaryHome::TearDown();
    }

    // Writes `samples` as a mono sound file (format from the extension: .wav or .caf).
    std::string writeSound(const std::string& name, const std::vector<float>& samples, int rate = 44100) {
        const std::string path = m_root + "/" + name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = (name.ends_with(".caf") ? SF_FORMAT_CAF : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (!file)
            return path;
        sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
        sf_close(file);
        return path;
    }

    // A constant tone level, easy to find again in a mix.
    std::string writeLevel(const std::string& name, double seconds, float level, int rate = 44100) {
        return writeSound(name, std::vector<float>(size_t(seconds * rate), level), rate);
    }

    static std::vector<float> readMono(const std::string& path, SF_INFO& info) {
        info = {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (!file)
            return {};
        std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        return samples;
    }

    platform::VirtualClock m_clock{platform::Date(5000.0)};
    platform::ScopedClock m_useClock{m_clock};
};
