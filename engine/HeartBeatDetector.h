#pragma once

// The heart-rate sensor's beat detection, fed with the microphone's first channel as 8.24
// fixed-point samples, one buffer at a time, on whatever thread delivers them (the audio
// thread). Per sample it only counts and compares; the arithmetic happens at level changes and
// the window work at beats.
//
//   level detector   a rising crossing above 0 after a dip below the falling threshold (-200,
//                    or -40 in test mode, on the sample's upper 16 bits) is an edge;
//   accumulator      edges less than 0.2 s after the last beat are folded into the next one;
//   beat handler     a rate above 240 per minute carries its time into the next beat, one below
//                    30 is dropped; two warm-up beats are dropped; then every beat is reported
//                    and enters a window of 8 rates whose mean is published as the rate.
//
// After 10 s without a beat the warm-up and the window start over and the rate falls to 0. The
// state survives between buffers and runs; reset() makes a run repeatable.

#include <array>
#include <cstddef>
#include <cstdint>

class HeartBeatDetector {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // A beat got past the warm-up; `now` is the time of the buffer that held it.
        virtual void beatAccepted(double now) = 0;
        // A new mean of the window, or 0 after a silence.
        virtual void rateUpdated(float bpm) = 0;
    };

    static constexpr size_t kWindowSize = 8;
    static constexpr float kRefractorySeconds = 0.2f;
    static constexpr double kSilenceSeconds = 10.0;

    explicit HeartBeatDetector(Listener& listener) : m_listener(listener) {}

    // Samples of the first channel, `frames` of them, recorded at `sampleRate` Hz and delivered
    // at `now` (seconds on the uptime clock: the buffer's host time, which a date set or a zone's
    // jump does not move).
    void processSamples(const int32_t* samples, size_t frames, double sampleRate, double now);

    // The steps behind processSamples, for tests that feed crossings and intervals directly.
    void accumulate(int edge, float interval, double now);
    void beatHandler(float interval, double now);

    void setTestModeEnabled(bool enabled) { m_fallingThreshold = enabled ? -40 : -200; }
    bool testModeEnabled() const { return m_fallingThreshold == -40; }
    void reset();

    // The window of rates, oldest first.
    size_t windowCount() const { return m_windowCount; }
    float windowRate(size_t index) const { return m_window[index]; }
    float lastAcceptedRate() const { return m_lastAcceptedRate; }
    int32_t warmUpCount() const { return m_warmUp; }
    float carriedInterval() const { return m_carried; }

private:
    void silenceCheck(double now);
    void publish(float rate);

    Listener& m_listener;
    int32_t m_fallingThreshold = -200;
    // 64 bits: a flat signal for hours must not wrap the count of samples since the last change.
    int64_t m_sampleCounter = 0;
    int32_t m_levelState = 0;
    float m_intervalSum = 0.0f;
    float m_refractoryLeft = 0.0f;
    float m_carried = 0.0f;
    int32_t m_warmUp = 0;
    int32_t m_outliers = 0;
    float m_lastAcceptedRate = 0.0f;
    double m_lastBeat = 0.0;
    std::array<float, kWindowSize> m_window{};
    size_t m_windowCount = 0;
};
