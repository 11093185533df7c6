// The detector's count on generated recordings against the steps the generator put in. The
// detector is not tuned to the generator; these figures say how it behaves on a clean pocket
// signal, and the bounds catch a detector that stops counting or counts samples instead of steps.

#include "engine/RAZZirezudiz.h"
#include "model/NotificationNames.h"
#include "platform/device/tools/AccelGenerator.h"
#include "tests/engine/EngineTest.h"

#include <cstdio>

namespace {

using Kind = platform::AccelGenerator::Kind;

class DetectorAccuracyTest : public EngineTest {};

TEST_F(DetectorAccuracyTest, countOnGeneratedRecordings) {
    struct Case {
        const char* name;
        Kind kind;
        double cadence;
    };
    const Case cases[] = {
        {"slow walk", Kind::walk, 90.0}, {"walk", Kind::walk, 110.0}, {"brisk walk", Kind::walk, 125.0},
        {"slow jog", Kind::jog, 140.0},  {"jog", Kind::jog, 155.0},   {"run", Kind::run, 165.0},
        {"fast run", Kind::run, 180.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AccelGenerator generator(5);
        generator.add({c.kind, c.cadence, 120.0});
        config->mode = 4;
        RAZZirezudiz detector(*config, nullptr);
        PostRecorder recorder({note::playWalk, note::playJog, note::playRun});
        for (const auto& s : generator.recording().samples)
            detector.didAccelerate(s.x, s.y, s.z);
        const double put = generator.totalSteps();
        const double counted = static_cast<double>(recorder.order().size());
        std::printf("%-10s %5.0f/min  put %4.0f  counted %4.0f (walk %zu jog %zu run %zu)  error %+6.1f%%\n",
                    c.name, c.cadence, put, counted, recorder.count(note::playWalk),
                    recorder.count(note::playJog), recorder.count(note::playRun),
                    100.0 * (counted - put) / put);
        // Measured: two steps short on two minutes at every cadence; a few per cent is the margin
        // before that counts as a fault.
        EXPECT_NEAR(counted, put, 0.03 * put);
        // Labels: the gait put in is the one most steps get.
        const size_t byKind[] = {recorder.count(note::playWalk), recorder.count(note::playJog),
                                 recorder.count(note::playRun)};
        const size_t own = byKind[static_cast<size_t>(c.kind) - 1];
        for (size_t other : byKind)
            EXPECT_GE(own, other);
    }
}

} // namespace
