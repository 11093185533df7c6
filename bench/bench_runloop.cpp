// Virtual-time replay cost: an hour of the engine's one-second timer plus a 30 Hz sensor feed
// delivered as delayed calls, as the simulated device replays a recording.

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

#include <benchmark/benchmark.h>
#include <functional>

using namespace platform;

static void BM_ReplayHourOfTimerAndSamples(benchmark::State& state) {
    constexpr int kSamples = 30 * 3600;
    for (auto _ : state) {
        VirtualClock clock(Date(0.0));
        RunLoop loop(&clock);
        int ticks = 0;
        int samples = 0;
        Timer timer = loop.scheduleTimer(1.0, true, [&] { ++ticks; });
        DelayedCalls feed(loop);
        std::function<void()> sample = [&] {
            if (++samples < kSamples)
                feed.performAfterDelay(1.0 / 30.0, sample);
        };
        feed.performAfterDelay(1.0 / 30.0, sample);
        loop.runFor(3600.5);
        benchmark::DoNotOptimize(ticks);
        benchmark::DoNotOptimize(samples);
    }
    state.SetItemsProcessed(state.iterations() * (kSamples + 3600));
}
BENCHMARK(BM_ReplayHourOfTimerAndSamples)->Unit(benchmark::kMillisecond);

// The repeating timer alone: no allocation per firing.
static void BM_ReplayHourOfRepeatingTimer(benchmark::State& state) {
    for (auto _ : state) {
        VirtualClock clock(Date(0.0));
        RunLoop loop(&clock);
        int ticks = 0;
        Timer timer = loop.scheduleTimer(1.0 / 30.0, true, [&] { ++ticks; });
        loop.runFor(3600.0);
        benchmark::DoNotOptimize(ticks);
    }
    state.SetItemsProcessed(state.iterations() * 30 * 3600);
}
BENCHMARK(BM_ReplayHourOfRepeatingTimer)->Unit(benchmark::kMillisecond);
