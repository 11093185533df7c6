/*
 * Turns walk, jog, run and stand segments into accelerometer samples by scaling a fixed gravity
 * vector with a pulse at each step and adding noise. parseSegment checks a segment's text, add
 * appends its samples to the recording, and gaitOf and impulse shape the pulse. Sample times run
 * on from one add to the next. Step strengths and noise draw from one random engine, so the order
 * of segments and of draws decides the output for a seed.
 */
#include "platform/device/tools/AccelGenerator.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Gravity as a pocketed phone sees it: mostly along -y (upright), tilted towards z and x.
constexpr double kGravityX = 0.20;
// The three components together have a length of about 1.0005, so a scale of 1 in add is one g at
// rest.
constexpr double kGravityY = -0.93;
constexpr double kGravityZ = 0.31;

struct Gait {
    double amplitude; // g above gravity at the heel strike
    double width;     // seconds of the strike pulse
};

// Typical peak vertical accelerations at the thigh: about half a g walking, one to one and a
// half jogging, two and more running.
Gait gaitOf(AccelGenerator::Kind kind) {
    switch (kind) {
    case AccelGenerator::Kind::walk:
        return {0.6, 0.25};
    case AccelGenerator::Kind::jog:
        return {1.3, 0.18};
    case AccelGenerator::Kind::run:
        return {2.2, 0.14};
    case AccelGenerator::Kind::stand:
        break;
    }
    // No pulse, but the width stays above zero because impulse divides by it.
    return {0.0, 1.0};
}

std::optional<double> number(std::string_view text) {
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts "inf" and "nan", hence the separate finiteness test; "12x" fails because
    // the end is not reached.
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

AccelGenerator::AccelGenerator(uint32_t seed) : m_random(seed) {}

uint32_t AccelGenerator::totalSteps() const {
    // Index 0 is Kind::stand, which takes no steps.
    return m_steps[1] + m_steps[2] + m_steps[3];
}

// A walk at strength 1 peaks at 0.6 after 0.125 s, dips to -0.3 after 0.375 s and is back at zero
// from 0.5 s on.
double AccelGenerator::impulse(double sinceStep, Kind kind, double strength) const {
    const Gait gait = gaitOf(kind);
    // Strike: half a sine; rebound right after it: half a sine downwards at half the height.
    if (sinceStep < gait.width)
        return strength * gait.amplitude * std::sin(std::numbers::pi * sinceStep / gait.width);
    if (sinceStep < 2.0 * gait.width)
        return -0.5 * strength * gait.amplitude *
               std::sin(std::numbers::pi * (sinceStep - gait.width) / gait.width);
    return 0.0;
}

void AccelGenerator::add(const Segment& segment) {
    const bool moving = segment.kind != Kind::stand && segment.cadence > 0.0;
    const double period = moving ? 60.0 / segment.cadence : 0.0;
    const auto count = static_cast<uint64_t>(std::llround(segment.duration * kRate));
    // Drawn for standing segments too, so removing it would change all later noise for the same
    // seed.
    double strength = m_variation(m_random);
    uint64_t stepsHere = 0;
    double lastStep = 0.0;
    m_recording.samples.reserve(m_recording.samples.size() + count);
    for (uint64_t i = 0; i < count; ++i) {
        const double local = static_cast<double>(i) / kRate;
        double bump = 0.0;
        if (moving) {
            // At 110 steps a minute the period is about 0.545 s, so 120 s end in step index 219,
            // which makes 220 steps.
            const auto stepIndex = static_cast<uint64_t>(local / period);
            if (stepIndex + 1 > stepsHere) {
                // A new step starts: each one a little stronger or weaker than the last.
                stepsHere = stepIndex + 1;
                // Timed from the step's computed start rather than its first sample, so the pulse
                // keeps its phase between samples.
                lastStep = static_cast<double>(stepIndex) * period;
                strength = m_variation(m_random);
            }
            bump = impulse(local - lastStep, segment.kind, strength);
        }
        const double scale = 1.0 + bump;
        // Dividing the running index avoids the drift that adding 1/30 repeatedly would build up.
        const double t = static_cast<double>(m_sampleIndex) / kRate;
        // Braces evaluate left to right, which fixes the order of the three noise draws.
        m_recording.samples.push_back({t, kGravityX * scale + m_noise(m_random),
                                       kGravityY * scale + m_noise(m_random),
                                       kGravityZ * scale + m_noise(m_random)});
        ++m_sampleIndex;
    }
    m_steps[static_cast<size_t>(segment.kind)] += static_cast<uint32_t>(stepsHere);
}

std::optional<AccelGenerator::Segment> AccelGenerator::parseSegment(std::string_view text) {
    const size_t first = text.find(':');
    // Searching from npos + 1 would wrap round to the start of the text, so a missing first colon
    // is passed on as npos.
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    Segment segment;
    const std::string_view kind = text.substr(0, first);
    if (kind == "stand")
        segment.kind = Kind::stand;
    else if (kind == "walk")
        segment.kind = Kind::walk;
    else if (kind == "jog")
        segment.kind = Kind::jog;
    else if (kind == "run")
        segment.kind = Kind::run;
    else
        return std::nullopt;
    const std::string_view cadence = text.substr(first + 1, second - first - 1);
    auto duration = number(text.substr(second + 1));
    if (!duration || *duration < 0.0 || *duration > 7.0 * 86400.0)
        return std::nullopt;
    segment.duration = *duration;
    // Other cadences given for standing must pass the range check below, though add ignores them.
    if (segment.kind == Kind::stand && (cadence.empty() || cadence == "0"))
        return segment;
    auto steps = number(cadence);
    if (!steps || *steps <= 0.0 || *steps > 300.0)
        return std::nullopt;
    segment.cadence = *steps;
    return segment;
}

std::string_view AccelGenerator::kindName(Kind kind) {
    switch (kind) {
    case Kind::stand:
        return "stand";
    case Kind::walk:
        return "walk";
    case Kind::jog:
        return "jog";
    case Kind::run:
        return "run";
    }
    return "?";
}

} // namespace platform
