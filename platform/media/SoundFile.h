#pragma once

// Reading sound files through libsndfile, for the players, the speaker and the audio jack.
// Errors name the file, so that a caller can log them as they come.

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SoundInfo {
    double sampleRate = 0.0;
    int64_t frames = 0;
    int channels = 0;

    double duration() const { return sampleRate > 0.0 ? double(frames) / sampleRate : 0.0; }
};

// Samples of all channels averaged into one, in -1.0 ... 1.0.
struct MonoSound {
    double sampleRate = 0.0;
    std::vector<float> samples;
};

Expected<SoundInfo> readSoundInfo(const std::string& path);
Expected<MonoSound> readMonoSound(const std::string& path);

} // namespace platform
