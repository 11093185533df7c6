#pragma once

// Synthetic accelerometer recordings for replay and tests: a phone in a trouser pocket, sampled
// 30 times a second. Gravity sits on all three axes (the phone is tilted in the pocket); each step
// is a heel-strike impulse along the body's vertical followed by a smaller rebound, stronger and
// shorter for faster gaits; white noise is added on every axis. Output is repeatable for a seed.
//
//   AccelGenerator gen(7);
//   gen.add({AccelGenerator::Kind::walk, 110.0, 120.0}); // 110 steps a minute for 2 minutes
//   AccelRecording recording = gen.recording();
//   gen.steps(AccelGenerator::Kind::walk);               // 220

#include "platform/device/sensors/AccelRecording.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

namespace platform {

class AccelGenerator {
public:
    enum class Kind { stand, walk, jog, run };
    struct Segment {
        Kind kind = Kind::walk;
        double cadence = 0.0;  // steps per minute (ignored when standing)
        double duration = 0.0; // seconds
    };

    static constexpr double kRate = 30.0;

    explicit AccelGenerator(uint32_t seed = 1);

    void add(const Segment& segment);
    const AccelRecording& recording() const { return m_recording; }
    uint32_t steps(Kind kind) const { return m_steps[static_cast<size_t>(kind)]; }
    uint32_t totalSteps() const;

    // "walk:110:120" -> walk at 110 steps a minute for 120 s; "stand::30" or "stand:0:30" stands.
    static std::optional<Segment> parseSegment(std::string_view text);
    static std::string_view kindName(Kind kind);

private:
    double impulse(double sinceStep, Kind kind, double strength) const;

    std::mt19937 m_random;
    std::normal_distribution<double> m_noise{0.0, 0.03};
    std::uniform_real_distribution<double> m_variation{0.9, 1.1};
    AccelRecording m_recording;
    uint64_t m_sampleIndex = 0;
    std::array<uint32_t, 4> m_steps{};
};

} // namespace platform
