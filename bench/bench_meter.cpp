// The meter follows the count in the background as in the foreground: each "stepsUpdated" redraws
// its readouts and big display, each "averageStatsUpdated" its averages and mini graph. Measured:
// the meter's handling of one of each, the same two postings with no meter observing them, and a
// minute of walking (110 steps a minute at 30 samples a second) replayed through the accelerometer
// feed, the step detector and the statistics engine in virtual time, with the meter and without.

#include "bench/BenchHome.h"
#include "engine/RAZStatsManager.h"
#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "screens/workout/MeterController.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr double kWalkSeconds = 60.0;

const platform::AccelGenerator& minuteOfWalking() {
    static const platform::AccelGenerator generator = [] {
        platform::AccelGenerator g(7);
        g.add({platform::AccelGenerator::Kind::walk, 110.0, kWalkSeconds});
        return g;
    }();
    return generator;
}

// A counting meter with its interface loaded, shown in the tab bar of a visible window, while the
// application is in the background; or the same settings with no meter at all.
struct MeterBench {
    explicit MeterBench(bool withMeter) : config(false) {
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        config.day = std::make_unique<Day>();
        config.mode = 4;
        config.doUseNewTheme = true;
        config.isPaused = false;
        config.isBackground = true;
        if (!withMeter)
            return;
        meter = std::make_unique<MeterController>(config, nullptr);
        tabs = std::make_unique<platform::TabBarController>();
        tabs->setViewControllers({meter.get()}, false);
        window = std::make_unique<platform::Window>();
        window->setRootViewController(tabs.get());
        window->makeKeyAndVisible();
        platform::RunLoop::main().runFor(0.2);
    }
    ~MeterBench() {
        window.reset();
        tabs.reset();
        meter.reset();
    }

    Config config;
    std::unique_ptr<MeterController> meter;
    std::unique_ptr<platform::TabBarController> tabs;
    std::unique_ptr<platform::Window> window;
};

// One second of counting as the meter hears it: one posting of each notice it follows for the count.
void postSecondOfNotices(benchmark::State& state, bool withMeter) {
    BenchHome home("meter");
    platform::VirtualClock clock(platform::Date(0.0));
    platform::ScopedClock useClock(clock);
    MeterBench bench(withMeter);
    if (withMeter && !bench.meter->isNibLoaded) {
        state.SkipWithError("the meter's interface did not load");
        return;
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    // A full mini graph, as after the engine's first hour.
    for (int i = 0; i < 57; ++i) {
        bench.config.currentCalories.push_back(4.0f + static_cast<float>(i % 5));
        bench.config.currentSpeed.push_back(5.0f + static_cast<float>(i % 3));
        bench.config.currentSteps.push_back(100.0f + static_cast<float>(i % 7));
    }
    uint32_t seconds = 0;
    for (auto _ : state) {
        // The figures change every second, as they do while counting.
        ++seconds;
        bench.config.currentLapSteps = seconds * 2;
        bench.config.currentLapTime = static_cast<float>(seconds) / 3600.0f;
        bench.config.currentLapDistance = static_cast<float>(seconds) * 0.0014f;
        bench.config.currentLapCalories = static_cast<float>(seconds) * 0.08f;
        center.post(note::stepsUpdated);
        center.post(note::averageStatsUpdated);
    }
    if (withMeter)
        benchmark::DoNotOptimize(bench.meter->stepsLabel);
    state.SetItemsProcessed(state.iterations());
}

void BM_MeterHandlesASecondOfNoticesInTheBackground(benchmark::State& state) {
    postSecondOfNotices(state, true);
}
BENCHMARK(BM_MeterHandlesASecondOfNoticesInTheBackground);

void BM_SameNoticesWithNoMeter(benchmark::State& state) {
    postSecondOfNotices(state, false);
}
BENCHMARK(BM_SameNoticesWithNoMeter);

// Argument 1: with the meter; 0: without. Reported per simulated second of walking.
void BM_ReplayMinuteOfWalkingInTheBackground(benchmark::State& state) {
    BenchHome home("meter-replay");
    const bool withMeter = state.range(0) != 0;
    const auto& recording = minuteOfWalking().recording();
    uint32_t counted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto clock = std::make_unique<platform::VirtualClock>(platform::Date(0.0));
        auto useClock = std::make_unique<platform::ScopedClock>(*clock);
        auto bench = std::make_unique<MeterBench>(withMeter);
        auto manager = std::make_unique<RAZStatsManager>(bench->config);
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(platform::ApplicationNotifications::kDidBecomeActive);
        center.post(note::startCounting);
        state.ResumeTiming();

        platform::Accelerometer::shared().play(recording, platform::now());
        platform::RunLoop::main().runFor(recording.duration() + 1.0);
        platform::Accelerometer::shared().stop();

        state.PauseTiming();
        counted = bench->config.day->getSteps();
        manager.reset();
        bench.reset();
        useClock.reset();
        clock.reset();
        state.ResumeTiming();
    }
    state.counters["steps_counted"] = counted;
    state.counters["per_simulated_second"] =
        benchmark::Counter(kWalkSeconds * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplayMinuteOfWalkingInTheBackground)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
