#include "engine/HeartBeatDetector.h"

#include "platform/device/tools/HeartGenerator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;

// The sensor's pulses as the remote I/O unit hands them over: 8.24 fixed point, at 44.1 kHz,
// with the beats exactly a period apart unless `jitter` moves them. `scale` makes the dips
// shallower.
std::vector<int32_t> pulses(double bpm, double seconds, double jitter = 0.0, float scale = 1.0f) {
    platform::HeartGenerator::Settings settings;
    settings.bpm = bpm;
    settings.seconds = seconds;
    settings.sampleRate = kRate;
    settings.jitter = jitter;
    std::vector<int32_t> out;
    for (float sample : platform::HeartGenerator::generate(settings))
        out.push_back(static_cast<int32_t>(sample * scale * (1 << 24)));
    return out;
}

class Recorder : public HeartBeatDetector::Listener {
public:
    void beatAccepted(double now) override {
        events.push_back("beat@" + std::to_string(now));
        ++beats;
    }
    void rateUpdated(float bpm) override {
        events.push_back("rate");
        rates.push_back(bpm);
    }
    std::vector<std::string> events;
    std::vector<float> rates;
    int beats = 0;
};

class HeartBeatDetectorTest : public ::testing::Test {
protected:
    // One beat every `interval` seconds, fed as a rising crossing after a dip.
    void beat(float interval) {
        now += interval;
        detector.accumulate(0, interval / 2, now);
        detector.accumulate(1, interval / 2, now);
    }
    // In the unit's 1024-frame buffers, each at its own time.
    void feed(const std::vector<int32_t>& samples) {
        for (size_t offset = 0; offset + 1024 <= samples.size(); offset += 1024) {
            now += 1024 / kRate;
            detector.processSamples(samples.data() + offset, 1024, kRate, now);
        }
    }

    Recorder recorder;
    HeartBeatDetector detector{recorder};
    double now = 1000.0;
};

TEST_F(HeartBeatDetectorTest, steadyPulseWarmsUpFillsTheWindowThenPublishes) {
    for (int i = 1; i <= 8; ++i)
        beat(1.0f);
    EXPECT_EQ(recorder.beats, 6); // the first two are dropped
    EXPECT_TRUE(recorder.rates.empty());
    EXPECT_EQ(detector.windowCount(), 6u);
    beat(1.0f);
    ASSERT_EQ(recorder.rates.size(), 1u);
    EXPECT_EQ(recorder.rates[0], 60.0f);
    EXPECT_EQ(detector.windowCount(), 8u);
    beat(1.0f);
    beat(1.0f);
    EXPECT_EQ(recorder.rates.size(), 3u);
    EXPECT_EQ(detector.windowCount(), 8u);
}

TEST_F(HeartBeatDetectorTest, crossingInsideTheRefractoryTimeJoinsTheNextBeat) {
    for (int i = 0; i < 3; ++i)
        beat(1.0f); // past the warm-up
    const int beats = recorder.beats;
    detector.accumulate(0, 0.05f, now);
    detector.accumulate(1, 0.05f, now); // 0.1 s after the beat: absorbed
    EXPECT_EQ(recorder.beats, beats);
    detector.accumulate(0, 0.45f, now);
    detector.accumulate(1, 0.45f, now);
    EXPECT_EQ(recorder.beats, beats + 1);
    EXPECT_FLOAT_EQ(detector.windowRate(detector.windowCount() - 1), 60.0f);
}

TEST_F(HeartBeatDetectorTest, tooQuickIsCarriedTooSlowIsDropped) {
    for (int i = 0; i < 3; ++i)
        beat(1.0f);
    detector.beatHandler(0.2f, now); // 300 per minute
    EXPECT_FLOAT_EQ(detector.carriedInterval(), 0.2f);
    detector.beatHandler(0.8f, now);
    EXPECT_FLOAT_EQ(detector.windowRate(detector.windowCount() - 1), 60.0f);
    EXPECT_EQ(detector.carriedInterval(), 0.0f);
    const size_t count = detector.windowCount();
    detector.beatHandler(2.5f, now); // 24 per minute
    EXPECT_EQ(detector.windowCount(), count);
    EXPECT_EQ(detector.carriedInterval(), 0.0f);
}

TEST_F(HeartBeatDetectorTest, aRateThirtyOrMoreFromTheLastIsAnOutlier) {
    for (int i = 0; i < 11; ++i)
        beat(60.0f / 70.0f);
    ASSERT_NEAR(detector.lastAcceptedRate(), 70.0f, 1e-3);
    const struct {
        float bpm;
        bool published;
    } beats[] = {{101.0f, false}, {99.0f, true}};
    for (const auto& b : beats) {
        SCOPED_TRACE(b.bpm);
        const size_t before = recorder.rates.size();
        beat(60.0f / b.bpm);
        EXPECT_EQ(recorder.rates.size(), before + (b.published ? 1 : 0));
    }
    EXPECT_NEAR(detector.lastAcceptedRate(), 99.0f, 1e-3);
}

TEST_F(HeartBeatDetectorTest, fiveOutliersInARowRestartTheWindow) {
    for (int i = 0; i < 11; ++i)
        beat(60.0f / 70.0f);
    ASSERT_FALSE(recorder.rates.empty());
    EXPECT_NEAR(recorder.rates.back(), 70.0f, 1e-3);
    const size_t published = recorder.rates.size();
    for (int i = 0; i < 4; ++i)
        beat(60.0f / 110.0f);
    EXPECT_EQ(detector.windowCount(), 8u);
    beat(60.0f / 110.0f);
    EXPECT_EQ(detector.windowCount(), 0u);
    EXPECT_NEAR(detector.lastAcceptedRate(), 110.0f, 1e-3);
    for (int i = 0; i < 6; ++i)
        beat(60.0f / 110.0f);
    EXPECT_EQ(recorder.rates.size(), published);
    beat(60.0f / 110.0f);
    EXPECT_NEAR(recorder.rates.back(), 110.0f, 1e-3);
}

TEST_F(HeartBeatDetectorTest, tenSecondsOfSilenceResetTheRate) {
    feed(pulses(60.0, 15.0));
    ASSERT_FALSE(recorder.rates.empty());
    const int beats = recorder.beats;
    // 10.5 s of a quiet line.
    feed(std::vector<int32_t>(static_cast<size_t>(10.5 * kRate), 0));
    ASSERT_EQ(recorder.rates.back(), 0.0f);
    EXPECT_EQ(detector.windowCount(), 0u);
    EXPECT_EQ(detector.warmUpCount(), 0);
    // The first pulse after it closes an interval of over ten seconds (too slow: dropped); the
    // two after that are warm-up again, and only the fourth is reported.
    const auto again = pulses(60.0, 5.0);
    const auto split = again.begin() + static_cast<long>(3.0 * kRate);
    feed(std::vector<int32_t>(again.begin(), split));
    EXPECT_EQ(recorder.beats, beats);
    EXPECT_EQ(detector.warmUpCount(), 2);
    feed(std::vector<int32_t>(split, again.end()));
    EXPECT_EQ(recorder.beats, beats + 2);
}

TEST_F(HeartBeatDetectorTest, testModeTakesAShallowDip) {
    const auto shallow = pulses(60.0, 12.0, 0.0, 0.25f); // dips to about -58 on the detector's scale
    feed(shallow);
    EXPECT_EQ(recorder.beats, 0);
    detector.setTestModeEnabled(true);
    feed(shallow);
    EXPECT_GT(recorder.beats, 5);
}

// The detector counts whole samples between crossings: a beat's interval is off by at most one
// sample at either end (2 / 44100 s, 0.02 beats per minute at 180), and the published rate is the
// mean of 8 such rates, summed in single precision. So a steady pulse must come back within 0.05
// beats per minute; a beat lost or gained would move the mean by several.
TEST_F(HeartBeatDetectorTest, generatedPulsesGiveTheirRate) {
    for (double bpm : {50.0, 72.0, 120.0, 180.0}) {
        SCOPED_TRACE(bpm);
        recorder = Recorder();
        detector.reset();
        feed(pulses(bpm, 30.0));
        const int expectedBeats = static_cast<int>(30.0 * bpm / 60.0) - 2;
        EXPECT_NEAR(recorder.beats, expectedBeats, 1);
        ASSERT_GT(recorder.rates.size(), 5u);
        for (size_t i = 0; i < recorder.rates.size(); ++i)
            EXPECT_NEAR(recorder.rates[i], bpm, 0.05) << "publication " << i;
    }
}

// With each beat moved by up to 20 ms (as the bundled sample's are) no beat is lost or doubled,
// and no published rate strays beyond what a single interval can be off: up to 40 ms shorter or
// longer than the period.
TEST_F(HeartBeatDetectorTest, jitteredPulsesLoseNoBeat) {
    constexpr double kJitter = 0.02;
    for (double bpm : {50.0, 72.0, 120.0, 180.0}) {
        SCOPED_TRACE(bpm);
        recorder = Recorder();
        detector.reset();
        feed(pulses(bpm, 60.0, kJitter));
        EXPECT_NEAR(recorder.beats, static_cast<int>(60.0 * bpm / 60.0) - 2, 1);
        const double period = 60.0 / bpm;
        const double fastest = 60.0 / (period - 2 * kJitter);
        const double slowest = 60.0 / (period + 2 * kJitter);
        ASSERT_GT(recorder.rates.size(), 10u);
        for (float rate : recorder.rates) {
            EXPECT_LE(rate, fastest);
            EXPECT_GE(rate, slowest);
        }
    }
}

} // namespace
