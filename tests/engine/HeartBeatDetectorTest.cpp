#include "engine/HeartBeatDetector.h"

#include "tests/engine/HeartSignal.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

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
    void feed(HeartSignal& signal, double seconds) {
        const size_t buffers = static_cast<size_t>(seconds * HeartSignal::kRate / 1024);
        for (size_t i = 0; i < buffers; ++i) {
            const auto samples = signal.next(1024);
            now += 1024 / HeartSignal::kRate;
            detector.processSamples(samples.data(), samples.size(), HeartSignal::kRate, now);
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
    HeartSignal signal(60.0);
    feed(signal, 15.0);
    ASSERT_FALSE(recorder.rates.empty());
    const int beats = recorder.beats;
    // 10.5 s of a quiet line.
    HeartSignal quiet(60.0, 0.0, 0.0);
    feed(quiet, 10.5);
    ASSERT_EQ(recorder.rates.back(), 0.0f);
    EXPECT_EQ(detector.windowCount(), 0u);
    EXPECT_EQ(detector.warmUpCount(), 0);
    // The next two beats are warm-up again.
    feed(signal, 2.6);
    EXPECT_EQ(recorder.beats, beats);
    feed(signal, 1.0);
    EXPECT_EQ(recorder.beats, beats + 1);
}

TEST_F(HeartBeatDetectorTest, testModeTakesAShallowDip) {
    HeartSignal shallow(60.0, -0.2, 0.0); // -51 on the detector's scale
    feed(shallow, 12.0);
    EXPECT_EQ(recorder.beats, 0);
    detector.setTestModeEnabled(true);
    feed(shallow, 12.0);
    EXPECT_GT(recorder.beats, 5);
}

// The detector counts whole samples between crossings, so each beat's interval is off by at most
// a sample at either end (2 / 44100 s) plus the noise's few samples of jitter; the window's mean
// of 8 rates then lies within a few hundredths of a beat per minute even at 180. 0.1 leaves
// room and still catches a beat lost or gained (which moves the mean by several beats).
TEST_F(HeartBeatDetectorTest, generatedPulsesGiveTheirRate) {
    for (double bpm : {50.0, 72.0, 120.0, 180.0}) {
        SCOPED_TRACE(bpm);
        recorder = Recorder();
        detector.reset();
        HeartSignal signal(bpm);
        feed(signal, 30.0);
        const int expectedBeats = static_cast<int>(30.0 * bpm / 60.0) - 2;
        EXPECT_NEAR(recorder.beats, expectedBeats, 1);
        ASSERT_GT(recorder.rates.size(), 5u);
        for (size_t i = 0; i < recorder.rates.size(); ++i)
            EXPECT_NEAR(recorder.rates[i], bpm, 0.1) << "publication " << i;
    }
}

} // namespace
