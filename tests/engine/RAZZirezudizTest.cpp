/*
 * Drives the step detector with hand-made and generated acceleration samples and checks its state
 * against values worked out beforehand. A sample's magnitude goes into walk, jog, run and raw
 * channels, each holding a sum over the latest eight samples. Changes between successive sums move
 * a rising and falling state per kind, and a detected step goes through countStep, which settles
 * its kind and posts notifications. Some tests call those stages directly with fields set by hand,
 * others feed whole recordings. The fixture's config is shared with the detector, so a threshold
 * or mode set there acts on the next call.
 */
#include "engine/RAZZirezudiz.h"

#include "engine/RAZStatsManager.h"
#include "model/NotificationNames.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/RunLoop.h"
#include "tests/engine/EngineTest.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

using Kind = platform::AccelGenerator::Kind;

class RAZZirezudizTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The null second argument leaves this detector without a stats manager, so steps found
        // here are only seen through its fields and its posts.
        detector = std::make_unique<RAZZirezudiz>(*config, nullptr);
    }
    void TearDown() override {
        // The detector reads the fixture's config by reference, so it has to go before the base
        // class takes its own part down.
        detector.reset();
        EngineTest::TearDown();
    }

    // Feeds one sample of magnitude m (along z, so the magnitude is exact).
    void feed(double m) {
        // Raised before the sample is delivered, so a post made during delivery is recorded under
        // the one-based number of the sample that caused it.
        ++sample;
        detector->didAccelerate(0.0, 0.0, m);
    }
    void feed(const platform::AccelRecording& recording) {
        for (const auto& s : recording.samples) {
            ++sample;
            detector->didAccelerate(s.x, s.y, s.z);
        }
    }

    std::unique_ptr<RAZZirezudiz> detector;
    // Also handed to PostRecorder by address, which lets it note at which sample a notification
    // came.
    int sample = 0;
};

// Reduces the recorded posts to step kinds in posting order, 1 for walk, 2 for jog and 3 for run;
// other names are skipped, so a recorder may listen to more than these three.
std::vector<int> kindsOf(const PostRecorder& recorder) {
    std::vector<int> kinds;
    for (const auto& name : recorder.order()) {
        if (name == note::playWalk)
            kinds.push_back(1);
        else if (name == note::playJog)
            kinds.push_back(2);
        else if (name == note::playRun)
            kinds.push_back(3);
    }
    return kinds;
}

// State 2 means no direction is known yet. The peak starts far below and the valley far above real
// sums, so the first turn in each direction replaces them.
TEST_F(RAZZirezudizTest, newDetectorStartsUndecidedWithFarExtremes) {
    EXPECT_EQ(detector->stepflag, 2);
    EXPECT_EQ(detector->stepflagJog, 2);
    EXPECT_EQ(detector->stepflagRun, 2);
    EXPECT_EQ(detector->maxavgRaw, -30000.0);
    EXPECT_EQ(detector->minavgRaw, 30000.0);
    EXPECT_EQ(detector->newminJog, 30000.0);
    EXPECT_EQ(detector->cycle_countRun, 0);
    EXPECT_EQ(detector->tot_samples, 0);
}

// State 1 is rising, 0 is falling and 2 is undecided. A change must exceed the threshold to turn
// the state. Leaving the rising state can only lift the peak to the old sum, and leaving the
// falling state can only lower the valley to it.
TEST_F(RAZZirezudizTest, detectorStateTable) {
    struct Case {
        const char* name;
        int8_t state;
        double peak, valley;
        float newSum, oldSum, threshold;
        bool fires;
        int8_t stateAfter;
        double peakAfter, valleyAfter;
    };
    constexpr double far = 30000.0;
    // A step needs a rising state, a new sum above the midpoint of peak and valley, and an old sum
    // below the peak plus half the valley. With peak 8.9 and valley 7.7 the midpoint is 8.3, so
    // 8.9 fires. An unset valley puts the midpoint near 15000, out of reach. With 9.0 and 8.0 the
    // old sum's limit is 9 + 4 = 13.
    const Case cases[] = {
        {"undecided rises", 2, -far, far, 8.4f, 8.0f, 0.3f, false, 1, -far, far},
        {"undecided falls", 2, -far, far, 7.6f, 8.0f, 0.3f, false, 0, -far, far},
        {"undecided change equal to threshold stays", 2, -far, far, 8.5f, 8.0f, 0.5f, false, 2, -far, far},
        // In double precision 8.0 + 0.1f is below 8.1f; in single precision it rounds to 8.1f.
        {"bounds are single precision", 2, -far, far, 8.1f, 8.0f, 0.1f, false, 2, -far, far},
        {"rising falls and sets the peak", 1, -far, far, 8.5f, 8.9f, 0.3f, false, 0,
         static_cast<double>(8.9f), far},
        {"rising falls below an old peak keeps it", 1, 9.5, far, 8.5f, 8.9f, 0.3f, false, 0, 9.5, far},
        {"rising fires above the midpoint", 1, 8.9000001907348633, 7.6999998092651367, 8.9f, 8.5f, 0.3f, true,
         1, 8.9000001907348633, 7.6999998092651367},
        {"rising at the midpoint does not fire", 1, 9.0, 8.0, 8.5f, 8.5f, 0.3f, false, 1, 9.0, 8.0},
        {"rising with no valley yet does not fire", 1, 9.0, far, 12.0f, 11.0f, 0.3f, false, 1, 9.0, far},
        {"old sum at peak plus half valley blocks and falls", 1, 9.0, 8.0, 12.5f, 13.0f, 0.3f, false, 0, 13.0,
         8.0},
        {"falling rises and sets the valley", 0, 8.9, far, 7.9f, 7.5f, 0.3f, false, 1, 8.9, 7.5},
        {"falling rises above an old valley keeps it", 0, 8.9, 7.0, 7.9f, 7.5f, 0.3f, false, 1, 8.9, 7.0},
        {"falling keeps falling", 0, 8.9, far, 7.0f, 7.5f, 0.3f, false, 0, 8.9, far},
        {"unknown state does nothing", 5, 9.0, 8.0, 20.0f, 1.0f, 0.3f, false, 5, 9.0, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->step_thresh = c.threshold;
        // Each case writes the whole state that isStep depends on, so the cases need no reset and
        // do not build on each other.
        detector->stepflag = c.state;
        detector->maxavg = c.peak;
        detector->minavg = c.valley;
        EXPECT_EQ(detector->isStep(c.newSum, c.oldSum), c.fires);
        EXPECT_EQ(detector->stepflag, c.stateAfter);
        EXPECT_EQ(detector->maxavg, c.peakAfter);
        EXPECT_EQ(detector->minavg, c.valleyAfter);
    }
}

TEST_F(RAZZirezudizTest, jogAndRunDetectorsUseTheirOwnFields) {
    // The walk threshold is made too large to pass, so a jog or run detector reading it by mistake
    // would stay at state 2 instead of turning.
    config->step_thresh = 100.0f;
    config->step_threshJog = 0.3f;
    config->step_threshRun = 0.3f;
    EXPECT_FALSE(detector->isJogStep(8.4f, 8.0f));
    EXPECT_FALSE(detector->isRunStep(7.6f, 8.0f));
    EXPECT_EQ(detector->stepflagJog, 1);
    EXPECT_EQ(detector->stepflagRun, 0);
    EXPECT_EQ(detector->stepflag, 2);
}

// The second rise alone fires. At 8.9 the first time, peak and valley are still unset, and the old
// sum's limit of -30000 + 15000 blocks the step. The fall then sets the peak to 8.9 and the next
// rise sets the valley to 7.7. That turning call does not fire itself; the following sum, 8.9,
// does.
TEST_F(RAZZirezudizTest, peakValleyRiseSequenceFiresOnce) {
    config->step_thresh = 0.3f;
    const float sums[] = {8.0f, 8.4f, 8.9f, 8.5f, 8.1f, 7.7f, 8.5f, 8.9f};
    const int8_t states[] = {1, 1, 0, 0, 0, 1, 1};
    std::vector<bool> fired;
    for (size_t i = 1; i < std::size(sums); ++i) {
        fired.push_back(detector->isStep(sums[i], sums[i - 1]));
        EXPECT_EQ(detector->stepflag, states[i - 1]) << "after sum " << i;
    }
    EXPECT_EQ(fired, (std::vector<bool>{false, false, false, false, false, false, true}));
    EXPECT_EQ(detector->maxavg, static_cast<double>(8.9f));
    EXPECT_EQ(detector->minavg, static_cast<double>(7.7f));
}

// With no samples taken yet there are not eight slots behind the index. The window must then be
// slots 0 to 7, which gives 5 + 7 = 12 as the sum and 8 as the next index, rather than reading
// before the start of the ring.
TEST_F(RAZZirezudizTest, stepCountedBeforeTheFirstWindowStaysInsideTheRing) {
    detector->ring.fill(1.0);
    detector->ring[0] = 5.0;
    detector->walkStepDetected = true;
    detector->countStep();
    EXPECT_EQ(detector->cycle_count, 8);
    EXPECT_EQ(detector->newavg, 12.0);
}

// Two steps of one kind in a row establish it. The next two steps of a differing kind are still
// counted as the established one, and the third is counted as what it is.
TEST_F(RAZZirezudizTest, kindSmoothing) {
    struct Case {
        const char* name;
        std::vector<int> detected;
        std::vector<int> counted;
    };
    // In the second case the jog between the walks does not restart the allowance: the first two
    // walks count as jogs and the third as a walk, just as without it.
    const Case cases[] = {
        {"jog established carries three walks", {2, 2, 1, 1, 1}, {2, 2, 2, 2, 1}},
        {"own kind in between resets nothing", {2, 2, 1, 2, 1, 1}, {2, 2, 2, 2, 2, 1}},
        {"run established carries walks", {3, 3, 1, 1, 1}, {3, 3, 3, 3, 1}},
        {"jog is looked at before run", {2, 2, 3, 3, 3}, {2, 2, 2, 2, 3}},
        {"run established carries jogs", {3, 3, 2, 2, 2}, {3, 3, 3, 3, 2}},
        {"a single step of a kind establishes nothing", {2, 1, 1}, {2, 1, 1}},
        {"walks stay walks", {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The established kind and its allowance carry over from step to step, so without this a
        // case would start under the smoothing of the one before.
        detector->reset();
        PostRecorder recorder({note::playWalk, note::playJog, note::playRun});
        for (int kind : c.detected) {
            detector->walkStepDetected = kind == 1;
            detector->jogStepDetected = kind == 2;
            detector->runStepDetected = kind == 3;
            detector->countStep();
        }
        EXPECT_EQ(kindsOf(recorder), c.counted);
    }
}

// Several channels can detect a step on the same sample, yet it must be counted once, run before
// jog before walk.
TEST_F(RAZZirezudizTest, simultaneousDetectionsTakeTheHighestKind) {
    struct Case {
        const char* name;
        bool walk, jog, run;
        int kind;
    };
    const Case cases[] = {
        {"walk and jog", true, true, false, 2},
        {"walk and run", true, false, true, 3},
        {"all three", true, true, true, 3},
        {"jog and run", false, true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        detector->reset();
        PostRecorder recorder({note::playWalk, note::playJog, note::playRun, note::accelDidStep});
        detector->walkStepDetected = c.walk;
        detector->jogStepDetected = c.jog;
        detector->runStepDetected = c.run;
        detector->countStep();
        EXPECT_EQ(kindsOf(recorder), std::vector<int>{c.kind});
        // The general step notice goes out before the one naming the kind, so listeners can rely
        // on that order.
        EXPECT_EQ(recorder.order().front(), note::accelDidStep);
        // Detection flags left standing would make the same step count again on a later sample.
        EXPECT_FALSE(detector->walkStepDetected || detector->jogStepDetected || detector->runStepDetected);
        EXPECT_EQ(detector->modeFrameCounter, 0);
    }
}

// The first eight samples only fill the window. From the ninth on, the window slides by one sample
// each time, and only then is there an old sum to compare with.
TEST_F(RAZZirezudizTest, sampleTimeline) {
    PostRecorder recorder({note::accelDidAccelerate, note::newRawAccelData}, &sample);
    for (int i = 0; i < 8; ++i)
        feed(1.0);
    // No slide yet: the old sum is still the one of creation.
    EXPECT_EQ(detector->oldavg, 0.0);
    EXPECT_EQ(detector->newavg, 8.0);
    feed(1.0);
    EXPECT_EQ(detector->oldavg, 8.0);
    EXPECT_EQ(detector->newavg, 8.0);
    while (sample < 100)
        feed(1.0);
    // The throttled notice comes on each 31st sample, while raw data is posted for each sample
    // from 9 to 100, which makes 92 posts.
    EXPECT_EQ(recorder.at(note::accelDidAccelerate), (std::vector<int>{31, 62, 93}));
    ASSERT_FALSE(recorder.at(note::newRawAccelData).empty());
    EXPECT_EQ(recorder.at(note::newRawAccelData).front(), 9);
    EXPECT_EQ(recorder.count(note::newRawAccelData), 92u);
}

// Sample 89 lands at index 88, the last one used. The channel then moves its latest eight samples
// to the front and goes on at index 8. Without a step in between, the next recycling comes 81
// samples later, at sample 170.
TEST_F(RAZZirezudizTest, channelRecyclesAtIndex89AndKeepsItsLatestWindow) {
    // Distinct, exactly representable magnitudes; a steady walk-free signal never fires.
    auto magnitude = [](int n) { return 1.0 + n / 1024.0; };
    while (sample < 88)
        feed(magnitude(sample + 1));
    EXPECT_EQ(detector->cycle_count, 88);
    feed(magnitude(89));
    for (int32_t c : {detector->cycle_count, detector->cycle_countJog, detector->cycle_countRun,
                      detector->cycle_countRaw})
        EXPECT_EQ(c, 8);
    // The window at that moment holds samples 82 to 89. Multiples of 1/1024 add up without
    // rounding, which is why the sums can be compared exactly.
    double expected = 0.0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(detector->ring[static_cast<size_t>(i)], magnitude(82 + i)) << i;
        expected += magnitude(82 + i);
    }
    EXPECT_EQ(detector->newavg, expected);
    EXPECT_EQ(detector->oldavg, expected);
    EXPECT_EQ(detector->maxavg, -30000.0);
    EXPECT_EQ(detector->newmin, 30000.0);
    feed(magnitude(90));
    EXPECT_EQ(detector->ring[8], magnitude(90));
    while (sample < 400)
        feed(magnitude(sample % 200));
    // Four hundred samples pass the recycling point several times, and a write one slot too far
    // would show here.
    EXPECT_EQ(detector->ring[89], 0.0);
    EXPECT_EQ(detector->ringRaw[89], 0.0);
}

TEST_F(RAZZirezudizTest, deadBand) {
    struct Case {
        const char* name;
        double next;
        double walkSum;
        double rawSum;
    };
    // Thresholds 0.5 (walk) and the raw channel's fixed 0.1; the window holds eight samples of 1.
    const Case cases[] = {
        {"rise equal to the threshold passes", 1.5, 8.5, 8.5},
        {"fall equal to the threshold passes", 0.5, 7.5, 7.5},
        {"smaller rise is swallowed", 1.25, 8.0, 8.25},
        {"smaller fall is swallowed", 0.75, 8.0, 7.75},
        {"rise below the raw band", 1.0625, 8.0, 8.0},
    };
    // The ninth sample replaces a 1, so the sum moves by the new value minus 1. For 1.25 that is
    // 0.25, under the walk threshold of 0.5 but over the raw one of 0.1, so only the raw sum moves
    // to 8.25. A change equal to the threshold counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        detector->reset();
        config->avg_thresh = 0.5f;
        sample = 0;
        for (int i = 0; i < 8; ++i)
            feed(1.0);
        feed(c.next);
        EXPECT_EQ(detector->newavg, c.walkSum);
        EXPECT_EQ(detector->newavgRaw, c.rawSum);
        // acclRaw is the size of the last raw change without its sign, so a rise and a fall of 0.5
        // both give 0.5.
        EXPECT_EQ(config->acclRaw, static_cast<float>(c.rawSum - 8.0 < 0 ? 8.0 - c.rawSum : c.rawSum - 8.0));
    }
}

TEST_F(RAZZirezudizTest, swallowedChangeIsLostForGood) {
    config->avg_thresh = 0.5f;
    for (int i = 0; i < 8; ++i)
        feed(1.0);
    feed(1.25); // swallowed: the sum stays 8
    // Eight more samples are just enough to push the 1.25 out: the first seven replace ones and
    // the eighth replaces it.
    for (int i = 0; i < 8; ++i)
        feed(1.0);
    // 1.25 has left the window and was subtracted although it was never added.
    EXPECT_EQ(detector->newavg, 8.0);
    // The raw channel took the 0.25 in and takes it out again. In the walk channel the drop of
    // 0.25 is below the threshold too, so its sum never left 8.
    EXPECT_EQ(detector->newavgRaw, 8.0);
    feed(1.0);
    EXPECT_EQ(detector->newavg, 8.0);
}

// The seed has a fixed default, so a test that asks twice for the same kind, cadence and length
// starts the generator from the same point.
platform::AccelRecording generated(Kind kind, double cadence, double seconds, uint32_t seed = 3) {
    platform::AccelGenerator generator(seed);
    generator.add({kind, cadence, seconds});
    return generator.recording();
}

TEST_F(RAZZirezudizTest, walkOnlyEditionsCountEveryStepAsWalk) {
    const auto running = generated(Kind::run, 170.0, 60.0);
    struct Case {
        int32_t mode;
        bool walkOnly;
    };
    // Modes 0, 3 and 7 are the walk-only ones here. Modes 4 and 1 are the counter-check: the same
    // running samples must yield at least one jog or run step there.
    const Case cases[] = {{0, true}, {3, true}, {7, true}, {4, false}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        detector->reset();
        config->mode = c.mode;
        PostRecorder recorder({note::playWalk, note::playJog, note::playRun});
        feed(running);
        ASSERT_GT(recorder.order().size(), 0u);
        EXPECT_EQ(recorder.count(note::playJog) + recorder.count(note::playRun) == 0, c.walkOnly);
        // The jog and run channels still sum and recycle.
        EXPECT_NE(detector->newavgJog, 0.0);
        EXPECT_LE(detector->cycle_countRun, 88);
        // In a walk-only mode the jog and run states stay at 2, so their detection never ran
        // although their sums were kept up.
        EXPECT_EQ(detector->stepflagJog == 2 && detector->stepflagRun == 2, c.walkOnly);
    }
}

TEST_F(RAZZirezudizTest, pausedStepsAreAnnouncedButNotHandedOn) {
    RAZStatsManager manager(*config);
    // The manager's own detector is needed here, because the fixture's has no manager to hand its
    // steps to.
    RAZZirezudiz& own = *manager.zirezudiz;
    config->isPaused = true;
    PostRecorder recorder(
        {note::accelDidStep, note::playWalk, note::playJog, note::playRun, note::newStepUpdate});
    for (const auto& s : generated(Kind::walk, 110.0, 30.0).samples)
        own.didAccelerate(s.x, s.y, s.z);
    EXPECT_GT(recorder.count(note::accelDidStep), 0u);
    // Each announced step also names exactly one kind, paused or not; only the hand-over to the
    // manager's totals is held back.
    EXPECT_EQ(recorder.count(note::playWalk) + recorder.count(note::playJog) + recorder.count(note::playRun),
              recorder.count(note::accelDidStep));
    EXPECT_EQ(recorder.count(note::newStepUpdate), 0u);
    EXPECT_EQ(manager.accelWalkStepsSumm + manager.accelJogStepsSumm + manager.accelRunStepsSumm, 0u);

    // The totals are still 0 after the paused part, so from here they must match the number of
    // steps announced since the recorder was cleared.
    config->isPaused = false;
    recorder.clear();
    for (const auto& s : generated(Kind::walk, 110.0, 30.0).samples)
        own.didAccelerate(s.x, s.y, s.z);
    EXPECT_EQ(recorder.count(note::newStepUpdate), recorder.count(note::accelDidStep));
    EXPECT_EQ(manager.accelWalkStepsSumm + manager.accelJogStepsSumm + manager.accelRunStepsSumm,
              recorder.count(note::accelDidStep));
}

// Walk, jog and run in one recording touch all channels and the smoothing. Anything reset left
// behind could shift a step or its kind in the second pass.
TEST_F(RAZZirezudizTest, resetMakesARunRepeatable) {
    platform::AccelGenerator generator(11);
    generator.add({Kind::walk, 105.0, 40.0});
    generator.add({Kind::jog, 150.0, 40.0});
    generator.add({Kind::run, 175.0, 40.0});
    std::vector<std::vector<int>> runs;
    for (int run = 0; run < 2; ++run) {
        detector->reset();
        PostRecorder recorder({note::playWalk, note::playJog, note::playRun});
        for (const auto& s : generator.recording().samples) {
            detector->didAccelerate(s.x, s.y, s.z);
            ASSERT_TRUE(std::isfinite(detector->newavg) && std::isfinite(detector->newavgRaw));
            ASSERT_TRUE(std::isfinite(config->acclRaw));
        }
        runs.push_back(kindsOf(recorder));
    }
    EXPECT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(RAZZirezudizTest, stoppingKeepsSumsAndStartingContinuesThem) {
    platform::AccelRecording recording;
    // Forty samples at 30 per second last about 1.3 seconds, longer than the first listening
    // period and shorter than the whole test.
    for (int i = 0; i < 40; ++i)
        recording.samples.push_back({i / 30.0, 0.0, 0.0, 1.0 + (i % 7) / 8.0});
    auto& accel = platform::Accelerometer::shared();
    detector->startUpdating();
    EXPECT_EQ(accel.delegate, detector.get());
    EXPECT_DOUBLE_EQ(accel.updateInterval, 1.0 / 30.0);
    accel.play(recording, platform::now());
    platform::RunLoop::main().runFor(0.5);
    const int32_t seen = detector->tot_samples;
    EXPECT_GT(seen, 0);
    detector->stopUpdating();
    EXPECT_EQ(accel.delegate, nullptr);
    // Playback runs on while nobody listens. The samples of this half second are lost rather than
    // delivered late, which is why the total ends below 40.
    platform::RunLoop::main().runFor(0.5);
    EXPECT_EQ(detector->tot_samples, seen);
    detector->startUpdating();
    platform::RunLoop::main().runFor(1.0);
    EXPECT_GT(detector->tot_samples, seen);
    EXPECT_LT(detector->tot_samples, 40);
    // The accelerometer is shared by the whole process, so its playback and its pointer to this
    // detector must not outlive the test.
    accel.stop();
    detector->deInit();
    EXPECT_EQ(accel.delegate, nullptr);
}

// One sample takes the total to the largest int32_t and the next two leave it there. Counting on
// would overflow a signed integer, which is undefined in C++.
TEST_F(RAZZirezudizTest, sampleTotalStopsAtItsLargestValue) {
    for (int i = 0; i < 10; ++i)
        feed(1.0 + (i % 3) / 10.0);
    // As after months of counting.
    detector->tot_samples = std::numeric_limits<int32_t>::max() - 1;
    feed(1.0);
    feed(1.0);
    feed(1.0);
    EXPECT_EQ(detector->tot_samples, std::numeric_limits<int32_t>::max());
}

} // namespace
