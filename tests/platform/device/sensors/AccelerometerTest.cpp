#include "platform/device/sensors/Accelerometer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Collector : platform::AccelerometerDelegate {
    void didAccelerate(platform::Accelerometer&, const platform::Acceleration& a) override {
        times.push_back(platform::now().timeIntervalSinceReferenceDate());
        stamps.push_back(a.timestamp);
        zs.push_back(a.z);
    }
    std::vector<double> times, stamps, zs;
};

class AccelerometerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 10; ++i)
            recording.samples.push_back({0.5 * i, 0.0, 0.0, 1.0 + i});
    }
    void TearDown() override {
        accel.stop();
        accel.delegate = nullptr;
    }

    platform::VirtualClock clock{platform::Date(1000.0)};
    platform::ScopedClock useClock{clock};
    platform::Accelerometer& accel = platform::Accelerometer::shared();
    platform::AccelRecording recording;
    Collector collector;
};

TEST_F(AccelerometerTest, samplesArriveAtTheirRecordedTimes) {
    accel.delegate = &collector;
    accel.play(recording, platform::now());
    platform::RunLoop::main().runFor(2.0);
    EXPECT_EQ(collector.times, (std::vector<double>{1000.0, 1000.5, 1001.0, 1001.5, 1002.0}));
    EXPECT_EQ(collector.stamps, collector.times);
    platform::RunLoop::main().runFor(10.0);
    ASSERT_EQ(collector.zs.size(), 10u);
    EXPECT_EQ(collector.zs.back(), 10.0);
    EXPECT_FALSE(accel.isPlaying());
}

TEST_F(AccelerometerTest, clearingTheDelegateStopsDelivery) {
    accel.delegate = &collector;
    accel.play(recording, platform::now());
    platform::RunLoop::main().runFor(1.0);
    ASSERT_EQ(collector.zs.size(), 3u);
    accel.delegate = nullptr;
    platform::RunLoop::main().runFor(2.0);
    EXPECT_EQ(collector.zs.size(), 3u);
    // The feed kept its place in time: the next sample is the one due now, not the first missed.
    accel.delegate = &collector;
    platform::RunLoop::main().runFor(0.5);
    EXPECT_EQ(collector.zs.back(), 8.0);
    EXPECT_EQ(accel.delivered(), 4u);
}

TEST_F(AccelerometerTest, delegateMayStopTheFeed) {
    struct Stopper : platform::AccelerometerDelegate {
        void didAccelerate(platform::Accelerometer& a, const platform::Acceleration&) override {
            ++count;
            a.stop();
        }
        int count = 0;
    } stopper;
    accel.delegate = &stopper;
    accel.play(recording, platform::now());
    platform::RunLoop::main().runFor(5.0);
    EXPECT_EQ(stopper.count, 1);
}

// The owner hears once, at the last sample, that the recording is over; a feed its owner stops
// has not run out, and a new play() starts afresh.
TEST_F(AccelerometerTest, ownerHearsWhenTheRecordingRunsOut) {
    std::vector<double> ranOutAt;
    accel.onRunOut = [&] {
        EXPECT_TRUE(accel.hasRunOut());
        ranOutAt.push_back(platform::now().timeIntervalSinceReferenceDate());
    };
    accel.delegate = &collector;
    accel.play(recording, platform::now());
    platform::RunLoop::main().runFor(4.0);
    EXPECT_TRUE(ranOutAt.empty());
    accel.stop();
    EXPECT_FALSE(accel.hasRunOut());
    EXPECT_TRUE(ranOutAt.empty());
    const double start = platform::now().timeIntervalSinceReferenceDate();
    accel.play(recording, platform::now());
    platform::RunLoop::main().runFor(10.0);
    EXPECT_EQ(ranOutAt, (std::vector<double>{start + 4.5}));
    accel.play(recording, platform::now());
    EXPECT_FALSE(accel.hasRunOut());
    accel.onRunOut = nullptr;
}

} // namespace

namespace {

// Setting the wall clock moves the samples' time stamps, never their pace: the recording plays
// on, one sample every half second of the feed's own time, whichever way the clock went.
TEST_F(AccelerometerTest, settingTheWallClockNeitherDropsNorBunchesSamples) {
    struct Case {
        const char* name;
        double shift;
    };
    const Case cases[] = {{"a year ahead", 365 * 86400.0}, {"a day back", -86400.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collector seen;
        accel.delegate = &seen;
        accel.play(recording, platform::now());
        platform::RunLoop::main().runFor(1.2); // samples at 0, 0.5 and 1.0
        const double set = platform::now().timeIntervalSinceReferenceDate() + c.shift;
        clock.setNow(platform::Date(set));
        accel.clockChanged();
        platform::RunLoop::main().runFor(10.0);
        ASSERT_EQ(seen.zs.size(), 10u);
        // The fourth sample was due 0.3 s after the clock was set, and so on every half second.
        for (size_t i = 3; i < seen.times.size(); ++i)
            EXPECT_NEAR(seen.times[i], set + 0.3 + 0.5 * double(i - 3), 1e-9) << i;
        EXPECT_FALSE(accel.isPlaying());
        accel.delegate = nullptr;
    }
}

} // namespace
