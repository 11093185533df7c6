#pragma once

// A heart-rate sensor's signal as the microphone delivers it, in 8.24 fixed point at 44.1 kHz:
// per beat a dip well below the falling threshold and then a positive swing, on a quiet line
// with a little seeded noise. The beat starts where the line comes back above 0 after the dip.

#include <cstdint>
#include <random>
#include <vector>

class HeartSignal {
public:
    static constexpr double kRate = 44100.0;

    HeartSignal(double beatsPerMinute, double dipLevel = -0.9, double noise = 0.02, unsigned seed = 7)
        : m_period(60.0 / beatsPerMinute * kRate), m_dip(dipLevel), m_noise(noise), m_random(seed) {}

    // The next `frames` samples.
    std::vector<int32_t> next(size_t frames) {
        std::vector<int32_t> out(frames);
        std::uniform_real_distribution<double> jitter(-m_noise, m_noise);
        for (auto& sample : out) {
            const double phase = std::fmod(static_cast<double>(m_position++), m_period);
            double level = jitter(m_random);
            if (phase < 0.010 * kRate)
                level = m_dip;
            else if (phase < 0.030 * kRate)
                level = 0.5;
            sample = static_cast<int32_t>(level * (1 << 24));
        }
        return out;
    }

private:
    double m_period;
    double m_dip;
    double m_noise;
    std::mt19937 m_random;
    uint64_t m_position = 0;
};
