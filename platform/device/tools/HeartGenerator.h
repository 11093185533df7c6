#pragma once

// A synthetic recording of the heart-rate sensor's signal as the microphone input hears it: low
// noise around zero, and per heartbeat one pulse that dips deep below zero (to -0.9 of full
// scale) and swings back above it. The application's beat detection waits for a dip below -200
// of its ±256 scale (-0.78) and takes the next positive sample as the beat, so each pulse makes
// exactly one beat and the noise (a few hundredths) makes none.
//
//   platform::HeartGenerator::Settings settings;
//   settings.bpm = 72.0;
//   auto samples = platform::HeartGenerator::generate(settings);
//   platform::HeartGenerator::write("heart.wav", samples, settings.sampleRate);
//
// Beats fall at (k + 0.5) periods, each moved by up to ±jitter seconds, so a recording whose
// length is a whole number of periods loops without a seam. Repeatable for a given seed.

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class HeartGenerator {
public:
    struct Settings {
        double bpm = 72.0;
        double seconds = 60.0;
        double sampleRate = 8000.0;
        double noise = 0.03;  // peak of the background noise, of full scale
        double jitter = 0.02; // seconds
        uint32_t seed = 1;
    };

    static constexpr float kDipDepth = -0.9f;
    static constexpr float kSwingHeight = 0.5f;
    static constexpr double kLobeSeconds = 0.025;

    // The beat times, in seconds from the start.
    static std::vector<double> beatTimes(const Settings& settings);
    static std::vector<float> generate(const Settings& settings);
    // 16-bit mono WAV.
    static Expected<void> write(const std::string& path, const std::vector<float>& samples,
                                double sampleRate);
};

} // namespace platform
