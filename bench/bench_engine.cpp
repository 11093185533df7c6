// The step detector's cost per sample, and a whole day of accelerometer samples (2,592,000 at
// 30 Hz) replayed through the accelerometer feed, the detector and the statistics engine's ticks in
// virtual time. The day is generated in memory: mostly standing, with walks, a jog and a run.

#include "bench/BenchHome.h"
#include "engine/RAZStatsManager.h"
#include "engine/RAZZirezudiz.h"
#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

namespace {

using Kind = platform::AccelGenerator::Kind;

// Four minutes of samples, one each of walking, jogging, running and standing. They are built on
// the first call, which BM_DetectorPerSample makes before its timed loop. The lambda returns a
// copy, so the samples outlive the local generator.
const platform::AccelRecording& mixedMinutes() {
    static const platform::AccelRecording recording = [] {
        platform::AccelGenerator generator(21);
        generator.add({Kind::walk, 110.0, 60.0});
        generator.add({Kind::jog, 150.0, 60.0});
        generator.add({Kind::run, 170.0, 60.0});
        generator.add({Kind::stand, 0.0, 60.0});
        return generator.recording();
    }();
    return recording;
}

// 24 hours: each hour 40 minutes standing, 12 walking, 4 jogging and 4 running.
const platform::AccelGenerator& day() {
    static const platform::AccelGenerator generator = [] {
        platform::AccelGenerator g(24);
        for (int hour = 0; hour < 24; ++hour) {
            // The four stretches of an hour must add up to 3,600 s (2400 + 720 + 240 + 240). Over
            // 24 rounds that gives 86,400 s, which at 30 Hz is the 2,592,000 samples of the day.
            g.add({Kind::stand, 0.0, 2400.0});
            g.add({Kind::walk, 110.0, 720.0});
            g.add({Kind::jog, 150.0, 240.0});
            g.add({Kind::run, 170.0, 240.0});
        }
        return g;
    }();
    return generator;
}

void BM_DetectorPerSample(benchmark::State& state) {
    Config config(false);
    config.mode = 4;
    RAZZirezudiz detector(config, nullptr);
    const auto& samples = mixedMinutes().samples;
    size_t i = 0;
    for (auto _ : state) {
        const auto& s = samples[i];
        detector.didAccelerate(s.x, s.y, s.z);
        // The library may ask for far more iterations than there are samples, so the index wraps
        // to the start. The detector isn't reset there: it takes the recording as one endless
        // stream.
        if (++i == samples.size())
            i = 0;
    }
    // Reading a result of the detector after the loop keeps the compiler from dropping the calls
    // as unused work.
    benchmark::DoNotOptimize(detector.tot_samples);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DetectorPerSample);

void BM_ReplayDay(benchmark::State& state) {
    BenchHome home("engine");
    const auto& generator = day();
    const auto& recording = generator.recording();
    uint32_t counted = 0;
    for (auto _ : state) {
        // Clock, settings, day and manager are new in each iteration, so a replay starts at time 0
        // with no steps from the one before. The clock is in place before the manager is built,
        // and the manager, declared last, is destroyed first, while its config still exists.
        platform::VirtualClock clock(platform::Date(0.0));
        platform::ScopedClock useClock(clock);
        Config config(false);
        config.mode = 4;
        config.day = std::make_unique<Day>();
        RAZStatsManager manager(config);
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(platform::ApplicationNotifications::kDidBecomeActive);
        center.post(note::startCounting);
        platform::Accelerometer::shared().play(recording, platform::now());
        // The run goes on 5 virtual seconds past the last sample, to leave room for ticks still
        // due.
        platform::RunLoop::main().runFor(recording.duration() + 5.0);
        platform::Accelerometer::shared().stop();
        // Overwritten by each replay, so the counter shows the last one's steps. Nothing fails if
        // it differs from steps_put_in; the two are reported side by side to be compared.
        counted = config.day->getSteps();
    }
    state.counters["samples"] = static_cast<double>(recording.samples.size());
    state.counters["steps_put_in"] = generator.totalSteps();
    state.counters["steps_counted"] = counted;
    // Simulated seconds per wall-clock second.
    state.counters["x_real_time"] = benchmark::Counter(
        recording.duration() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayDay)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
