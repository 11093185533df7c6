#include "engine/HeartBeatDetector.h"

#include <cmath>

namespace {

constexpr float kHighestRate = 240.0f;
constexpr float kLowestRate = 30.0f;
constexpr float kOutlierDistance = 30.0f;
constexpr int32_t kOutliersToRestart = 5;
constexpr int32_t kWarmUpBeats = 2;

} // namespace

void HeartBeatDetector::processSamples(const int32_t* samples, size_t frames, double sampleRate, double now) {
    silenceCheck(now);
    // Without a rate there is no interval to measure. A negative or not-a-number rate would make
    // every interval negative or not a number, and the filter would publish it as a heart rate
    // (a wrong figure); at a rate of 0 every beat is dropped either way.
    if (!(sampleRate > 0.0))
        return;
    for (size_t i = 0; i < frames; ++i) {
        ++m_sampleCounter;
        // The upper 16 bits of the 8.24 sample: full scale is about +-256.
        const auto s = static_cast<int16_t>(samples[i] >> 16);
        int edge = -1;
        if (m_levelState == 0 && s > 0) {
            m_levelState = 1;
            edge = 1;
        } else if (m_levelState == 1 && s < m_fallingThreshold) {
            m_levelState = 0;
            edge = 0;
        }
        if (edge < 0)
            continue;
        const auto interval = static_cast<float>(static_cast<double>(m_sampleCounter) / sampleRate);
        m_sampleCounter = 0;
        accumulate(edge, interval, now);
    }
}

void HeartBeatDetector::silenceCheck(double now) {
    if (m_lastBeat == 0.0 || now - m_lastBeat <= kSilenceSeconds)
        return;
    m_lastBeat = 0.0;
    m_warmUp = 0;
    m_windowCount = 0;
    m_listener.rateUpdated(0.0f);
}

void HeartBeatDetector::accumulate(int edge, float interval, double now) {
    m_intervalSum += interval;
    m_refractoryLeft -= interval;
    if (m_refractoryLeft < 0.0f)
        m_refractoryLeft = 0.0f;
    if (edge != 1 || m_refractoryLeft != 0.0f)
        return;
    const float sum = m_intervalSum;
    m_intervalSum = 0.0f;
    m_refractoryLeft = kRefractorySeconds;
    beatHandler(sum, now);
}

void HeartBeatDetector::beatHandler(float interval, double now) {
    const float rate = 60.0f / (interval + m_carried);
    if (rate > kHighestRate) {
        // Too quick to be a heart: the time counts toward the next beat.
        m_carried = interval + m_carried;
        return;
    }
    if (rate < kLowestRate || std::isnan(rate)) {
        m_carried = 0.0f;
        return;
    }
    m_carried = 0.0f;
    if (m_warmUp < kWarmUpBeats) {
        ++m_warmUp;
        return;
    }
    m_lastBeat = now;
    m_listener.beatAccepted(now);

    if (m_windowCount <= 5) {
        m_window[m_windowCount++] = rate;
        return;
    }
    if (m_windowCount < kWindowSize) {
        while (m_windowCount < kWindowSize)
            m_window[m_windowCount++] = rate;
        publish(rate);
        return;
    }
    if (std::fabs(rate - m_lastAcceptedRate) < kOutlierDistance) {
        for (size_t i = 1; i < kWindowSize; ++i)
            m_window[i - 1] = m_window[i];
        m_window[kWindowSize - 1] = rate;
        publish(rate);
        return;
    }
    // A run of outliers means the rate really moved: start the window over from here.
    if (++m_outliers >= kOutliersToRestart) {
        m_outliers = 0;
        m_lastAcceptedRate = rate;
        m_windowCount = 0;
    }
}

void HeartBeatDetector::publish(float rate) {
    float sum = 0.0f;
    for (size_t i = 0; i < m_windowCount; ++i)
        sum += m_window[i];
    m_lastAcceptedRate = rate;
    m_outliers = 0;
    m_listener.rateUpdated(sum / static_cast<float>(m_windowCount));
}

void HeartBeatDetector::reset() {
    m_sampleCounter = 0;
    m_levelState = 0;
    m_intervalSum = 0.0f;
    m_refractoryLeft = 0.0f;
    m_carried = 0.0f;
    m_warmUp = 0;
    m_outliers = 0;
    m_lastAcceptedRate = 0.0f;
    m_lastBeat = 0.0;
    m_windowCount = 0;
}
