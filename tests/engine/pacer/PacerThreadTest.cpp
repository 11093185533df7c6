/*
 * Checks when a pacer clicks, when it keeps silent and how its thread behaves over time. The
 * PacerRhythm tests call the static functions on plain PacerInputs, with the caller holding the
 * count-down, so no thread or clock is needed. The PacerThreadTest cases play a generated sound or
 * run the thread, move time forward by hand and read the click starts back from the playback log.
 * The thread reads the shared config while it runs, so a test changes its mode or rate between
 * stretches of run loop time.
 */
#include "engine/pacer/PacerThread.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/PlaybackLog.h"
#include "tests/engine/EngineTest.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sndfile.h>
#include <thread>

namespace {

// The defaults of the settings file, at a walking speed that is off the target.
PacerInputs walking(uint32_t mode) {
    PacerInputs in;
    in.pacerMode = mode;
    in.pacerSpeed = 5.0f;
    in.pacerDifference = 1.0f;
    in.pacerRate = 100;
    in.pacerRateDifference = 20;
    in.pacerTurnOffOnStanding = true;
    in.pacerOnlyIfDiffersFor = true;
    in.walkStride = 0.714f;
    // Neither tolerance silences these inputs: 3.0 lies outside 5 ± 1, and 4 steps make a rate of
    // 4 × 12 = 48, outside 100 ± 20. A test that expects silence must therefore bring it about
    // itself.
    in.currentLapSpeed = 3.0f;
    in.currentStepsForPacer = 4;
    return in;
}

// Mode 3 takes the rhythm from the rate: 6000 / 180 = 33.3 passes of 10 ms, cut to 33. Modes 1 and
// 2 take it from speed and step length: 5 km/h is 1.389 m/s, so 0.714 m lasts 0.514 s, or 51
// passes. The longer of measured step and stride counts: 0.8 m gives 57.6, cut to 57, while 0.6 m
// leaves 51.
TEST(PacerRhythm, countDownTable) {
    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t rate;
        float speed, measured, stride;
        // Empty when the inputs give no usable rhythm: a zero, negative or NaN target, no step
        // length, or a count too large to hold.
        std::optional<uint32_t> want;
    };
    const Case cases[] = {
        {"rate 100", 3, 100, 5.0f, 0.0f, 0.714f, 60},
        {"rate 120", 3, 120, 5.0f, 0.0f, 0.714f, 50},
        {"rate 180", 3, 180, 5.0f, 0.0f, 0.714f, 33},
        {"rate 30", 3, 30, 5.0f, 0.0f, 0.714f, 200},
        {"rate 300", 3, 300, 5.0f, 0.0f, 0.714f, 20},
        {"rate 0 gives no rhythm", 3, 0, 5.0f, 0.0f, 0.714f, std::nullopt},
        {"speed with the walking stride", 1, 100, 5.0f, 0.0f, 0.714f, 51},
        {"measured step longer than the stride", 1, 100, 5.0f, 0.8f, 0.714f, 57},
        {"measured step shorter than the stride", 2, 100, 5.0f, 0.6f, 0.714f, 51},
        {"speed 0 gives no rhythm", 1, 100, 0.0f, 0.0f, 0.714f, std::nullopt},
        {"negative speed gives no rhythm", 2, 100, -3.0f, 0.0f, 0.714f, std::nullopt},
        {"no stride gives no rhythm", 1, 100, 5.0f, 0.0f, 0.0f, std::nullopt},
        {"speed not a number", 1, 100, std::nanf(""), 0.0f, 0.714f, std::nullopt},
        {"very slow speed overflows no count", 1, 100, 1e-30f, 0.0f, 0.714f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacerInputs in = walking(c.mode);
        in.pacerRate = c.rate;
        in.pacerSpeed = c.speed;
        in.currentStepLengthForPacer = c.measured;
        in.walkStride = c.stride;
        EXPECT_EQ(PacerThread::clickCountDown(in), c.want);
        // Without a rhythm the pacer must be silent as well. The speed and steps from walking()
        // lie outside the tolerance in these rows, so the silence can come only from the missing
        // rhythm.
        if (!c.want) {
            EXPECT_TRUE(PacerThread::isSilenced(in));
        }
    }
}

// Two switches can silence a valid rhythm: one at speed 0, the other while the walker is within
// the tolerance of the target, both bounds included. Modes 1 and 2 compare speeds, mode 3 compares
// step rates.
TEST(PacerRhythm, silenceTable) {
    struct Case {
        const char* name;
        uint32_t mode;
        bool standing, differs;
        float speed;
        uint32_t steps, rate, rateDifference;
        bool silent;
    };
    // In the rate rows the steps are multiplied by 12: 10 give 120, still inside 100 ± 20, and 11
    // give 132, outside. With 30 ± 50 the lower bound would fall below zero, so a rate of 0 must
    // still count as inside, up to 80. In 32 bits, 100 + 0xFFFFFFFF would wrap to 99 and let 132
    // click, so the last row guards the sum.
    const Case cases[] = {
        {"standing still", 1, true, false, 0.0f, 4, 100, 20, true},
        {"standing switch off", 1, false, false, 0.0f, 4, 100, 20, false},
        {"slowest speed that moves", 1, true, false, 0.01f, 4, 100, 20, false},
        {"speed at the lower bound", 1, false, true, 4.0f, 4, 100, 20, true},
        {"speed on target", 2, false, true, 5.0f, 4, 100, 20, true},
        {"speed at the upper bound", 1, false, true, 6.0f, 4, 100, 20, true},
        {"speed just below", 1, false, true, 3.99f, 4, 100, 20, false},
        {"speed just above", 2, false, true, 6.01f, 4, 100, 20, false},
        {"tolerance off", 1, false, false, 5.0f, 4, 100, 20, false},
        {"rate 96", 3, false, true, 3.0f, 8, 100, 20, true},
        {"rate 120", 3, false, true, 3.0f, 10, 100, 20, true},
        {"rate 132", 3, false, true, 3.0f, 11, 100, 20, false},
        {"rate 72", 3, false, true, 3.0f, 6, 100, 20, false},
        {"rate 0 with a wide tolerance", 3, false, true, 3.0f, 0, 30, 50, true},
        {"rate 72 with a wide tolerance", 3, false, true, 3.0f, 6, 30, 50, true},
        {"rate 84 with a wide tolerance", 3, false, true, 3.0f, 7, 30, 50, false},
        {"rate tolerance ignores speed", 3, false, true, 5.0f, 11, 100, 20, false},
        {"the largest tolerance does not wrap", 3, false, true, 3.0f, 11, 100, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacerInputs in = walking(c.mode);
        in.pacerTurnOffOnStanding = c.standing;
        in.pacerOnlyIfDiffersFor = c.differs;
        in.currentLapSpeed = c.speed;
        in.currentStepsForPacer = c.steps;
        in.pacerRate = c.rate;
        in.pacerRateDifference = c.rateDifference;
        EXPECT_EQ(PacerThread::isSilenced(in), c.silent);
    }
    EXPECT_EQ(PacerThread::currentRate(11), 132u);
    // The multiplication by 12 stops at the largest 32-bit value instead of wrapping to a small
    // rate.
    EXPECT_EQ(PacerThread::currentRate(0xFFFFFFFFu), 0xFFFFFFFFu);
}

// A pass that finds the count-down at 0 clicks and reloads it; the other active passes take one
// off. Reloading with 20 thus puts 20 counted passes between clicks, which makes them 21 apart.
TEST(PacerRhythm, clicksComeCountDownPlusOnePassesApart) {
    PacerInputs in = walking(3);
    in.pacerRate = 300; // count-down 20
    uint32_t countDown = 0;
    std::vector<int> clicks;
    for (int i = 0; i < 60; ++i) {
        if (PacerThread::pass(in, countDown) == PacerThread::Pass::Clicked)
            clicks.push_back(i);
    }
    EXPECT_EQ(clicks, (std::vector<int>{0, 21, 42}));

    // Idle (mode 0, paused) and silenced passes keep the count-down where it was.
    countDown = 7;
    in.pacerMode = 0;
    EXPECT_EQ(PacerThread::pass(in, countDown), PacerThread::Pass::Idle);
    in.pacerMode = 3;
    in.isPaused = true;
    EXPECT_EQ(PacerThread::pass(in, countDown), PacerThread::Pass::Idle);
    in.isPaused = false;
    // Mode 3 compares rates, so it is the standing switch that silences this pass, not the
    // tolerance.
    in.currentLapSpeed = 0.0f;
    EXPECT_EQ(PacerThread::pass(in, countDown), PacerThread::Pass::Silenced);
    EXPECT_EQ(countDown, 7u);
    in.currentLapSpeed = 3.0f;
    EXPECT_EQ(PacerThread::pass(in, countDown), PacerThread::Pass::Counted);
    EXPECT_EQ(countDown, 6u);

    // A new target waits for the next click.
    countDown = 1;
    // With the tolerance on, the new rate of 30 would silence the pacer, as the walker's 48 is
    // within 20 of it.
    in.pacerOnlyIfDiffersFor = false;
    in.pacerRate = 30;
    PacerThread::pass(in, countDown);
    EXPECT_EQ(countDown, 0u);
    EXPECT_EQ(PacerThread::pass(in, countDown), PacerThread::Pass::Clicked);
    // The reload uses the new rate: 6000 / 30 = 200.
    EXPECT_EQ(countDown, 200u);
}

class PacerThreadTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The log and the main bundle path are static, shared by the tests in this process, so
        // each test starts with an empty log and its own bundle, and TearDown puts the path back
        // to the root.
        platform::PlaybackLog::clear();
        m_bundle = m_root + "/bundle";
        std::filesystem::create_directories(m_bundle + "/sounds");
        platform::Bundle::setMainPath(m_bundle);
    }
    void TearDown() override {
        platform::Bundle::setMainPath(m_root);
        EngineTest::TearDown();
    }
    // A click of `seconds`, as the bundle's "pop1.caf".
    std::string writePop(double seconds) {
        const std::string path = m_bundle + "/sounds/pop1.caf";
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr);
        // One channel, so samples and frames are the same number: 1.0 s is 44100 of both. The
        // constant level is enough, as the tests look at times and not at the sound.
        std::vector<float> samples(static_cast<size_t>(seconds * 44100), 0.5f);
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
        return path;
    }
    // The moments the pacer's clicks started, on the device's clock, from `from` on.
    static std::vector<double> clicksSince(double from) {
        std::vector<double> at;
        for (const auto& record : platform::PlaybackLog::records())
            if (record.sound == "pop1.caf" && record.start >= from)
                at.push_back(record.start);
        return at;
    }
    double now() const { return m_clock.monotonic(); }

    std::string m_bundle;
};

// The sound lasts 1 s and the second click comes at 0.3 s, so the first is cut off right there.
// Offset 0 tells a restart from a resume, which would go on at 0.3.
TEST_F(PacerThreadTest, clickStillSoundingStartsAgainFromTheBeginning) {
    auto player = platform::AudioPlayer::create(writePop(1.0));
    ASSERT_TRUE(player);
    PacerThread::click(**player);
    m_clock.advance(0.3);
    PacerThread::click(**player);
    const auto records = platform::PlaybackLog::records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_DOUBLE_EQ(records[0].end, records[1].start);
    EXPECT_EQ(records[1].offset, 0.0);
}

// The passes follow the device's clock, not the wall clock: replayed time, however fast it runs,
// gets a click every count-down + 1 passes of 10 ms, and none while the mode is 0 or after a stop.
TEST_F(PacerThreadTest, threadClicksOnTheDevicesClockOnlyWhileAPacerModeIsSet) {
    writePop(0.05);
    config->pacerMode = 0;
    config->pacerRate = 300; // a click every 21 passes
    // A moving speed and no tolerance rule out both reasons for silence, so the mode alone decides
    // whether clicks come.
    config->currentLapSpeed = 3.0f;
    config->pacerOnlyIfDiffersFor = false;
    auto& loop = platform::RunLoop::main();
    PacerThread pacer(*config);
    pacer.startPacerProcessor();
    EXPECT_TRUE(pacer.isRunning());
    loop.runFor(1.0);
    EXPECT_EQ(pacer.clicks(), 0u);

    config->pacerMode = 3;
    const double from = now();
    loop.runFor(5.0);
    // The count is exact wherever in the first 0.1 s the clicks begin: 23 gaps take 4.83 s and
    // still fit into 5 s, while 24 would take 5.04 s.
    const std::vector<double> at = clicksSince(from);
    // The idle poll notices the mode within 0.1 s; then 0.21 s from click to click.
    ASSERT_EQ(at.size(), 24u);
    EXPECT_LE(at.front() - from, 0.1 + 1e-6);
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_NEAR(at[i] - at[i - 1], 0.21, 1e-6) << i;
    EXPECT_EQ(pacer.clicks(), at.size());

    // Rate 120, as the pacer screen sets it: 51 passes apart, about two clicks a second.
    config->pacerRate = 120;
    const double later = now();
    loop.runFor(5.0);
    const std::vector<double> slower = clicksSince(later);
    ASSERT_GE(slower.size(), 9u);
    // Starts at the second gap: a click logged exactly at `later` may have loaded its count-down
    // before the rate changed, which would make the first gap 0.21 s.
    for (size_t i = 2; i < slower.size(); ++i)
        EXPECT_NEAR(slower[i] - slower[i - 1], 0.51, 1e-6) << i;

    pacer.stopPacerProcessor();
    EXPECT_FALSE(pacer.isRunning());
    // The total survives the stop. A further second is longer than the 0.51 s between clicks, so a
    // thread still at work would raise it.
    const uint64_t clicks = pacer.clicks();
    loop.runFor(1.0);
    EXPECT_EQ(pacer.clicks(), clicks);
}

TEST_F(PacerThreadTest, startWhileRunningLeavesOneThread) {
    config->pacerMode = 3;
    config->pacerRate = 300;
    config->currentLapSpeed = 3.0f;
    PacerThread pacer(*config);
    for (int i = 0; i < 4; ++i) {
        pacer.startPacerProcessor();
        // A thread just started may not be executing yet, so it is enough that it has not
        // finished.
        EXPECT_TRUE(pacer.pacerThread->isExecuting() || !pacer.pacerThread->isFinished());
    }
    pacer.stopPacerProcessor();
    pacer.stopPacerProcessor(); // nothing held: nothing to do
    EXPECT_EQ(pacer.overlaps(), 0);
    EXPECT_FALSE(pacer.isRunning());
}

TEST_F(PacerThreadTest, missingClickIsLoggedAndTheThreadRunsSilently) {
    platform::LogCapture capture;
    config->pacerMode = 3;
    config->pacerRate = 300;
    config->currentLapSpeed = 3.0f;
    // No sound was written into this test's bundle, so there is nothing to play. The log capture
    // is set up first, to hear whatever is logged from here on.
    PacerThread pacer(*config);
    pacer.startPacerProcessor();
    platform::RunLoop::main().runFor(0.5);
    // clicks() counts the clicks the rhythm calls for, even with no sound to play, while the
    // playback log stays empty. Even if the first comes 0.1 s late, the second follows at 0.31 s,
    // within the 0.5 s run.
    EXPECT_GE(pacer.clicks(), 2u);
    pacer.stopPacerProcessor();
    EXPECT_TRUE(capture.contains("no pacerPlayer: "));
    EXPECT_TRUE(capture.warnings().empty()) << "a diagnostic, not a warning";
    EXPECT_EQ(platform::PlaybackLog::count("pop1.caf"), 0u);
}

} // namespace
