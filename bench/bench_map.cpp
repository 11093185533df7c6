// The lap map of a 4-hour walk with a fix every second (14,400 fixes): rebuilding the track
// (annotations, marks, fitting the region, the route line), drawing the screen, and both, as
// every new fix of a live lap asks for. The route line is thinned at the screen's resolution;
// the counters report how many points it strokes.

#include "bench/BenchHome.h"
#include "model/Config.h"
#include "model/Day.h"
#include "platform/device/Screen.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Window.h"
#include "screens/workout/RAZMap.h"
#include "screens/workout/RAZMapRouteLayerView.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>

namespace {

constexpr int kFixes = 4 * 3600;

void walkFourHours(Lap& lap) {
    platform::Coordinate at{47.3769, 8.5417};
    double heading = 0.0;
    const platform::Date start(3.6e8);
    lap.locations.reserve(kFixes);
    for (int i = 0; i < kFixes; ++i) {
        lap.locations.emplace_back(at, 400.0, 8.0, 10.0, start.addingTimeInterval(i));
        // 1.4 m/s, turning slowly one way and then the other: a long loop through town.
        heading += 0.004 * std::sin(i / 900.0);
        at.latitude += 1.4 * std::cos(heading) / 111320.0;
        at.longitude +=
            1.4 * std::sin(heading) / (111320.0 * std::cos(at.latitude * std::numbers::pi / 180.0));
    }
}

struct MapBench {
    MapBench() : home("map"), config(false) {
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        config.day = std::make_unique<Day>();
        config.mode = 4;
        config.metricMode = 2;
        config.doUseGPS = true;
        config.isGPSSynced = true;
        walkFourHours(config.day->getCurrentLap());
        map = std::make_unique<RAZMap>(config, config.day, config.day->laps.back());
        map->setIsLiveLap(false);
        window.setRootViewController(map.get());
        window.makeKeyAndVisible();
        map->loadNibBackground();
    }
    ~MapBench() {
        window.setRootViewController(nullptr);
        map.reset();
    }

    BenchHome home;
    Config config;
    platform::Window window;
    std::unique_ptr<RAZMap> map;
};

void reportRoute(benchmark::State& state, const RAZMap& map) {
    size_t stroked = 0;
    if (map.routeLayer)
        for (const auto& stretch : map.routeLayer->stretches())
            stroked += map.routeLayer->strokedPoints(stretch).size();
    state.counters["fixes"] = kFixes;
    state.counters["stroked"] = static_cast<double>(stroked);
}

void BM_MapRebuildTrack(benchmark::State& state) {
    MapBench bench;
    for (auto _ : state)
        bench.map->refreshAnnotations();
    reportRoute(state, *bench.map);
}
BENCHMARK(BM_MapRebuildTrack)->Unit(benchmark::kMillisecond);

void BM_MapDrawScreen(benchmark::State& state) {
    MapBench bench;
    platform::Screen screen(bench.window);
    for (auto _ : state)
        benchmark::DoNotOptimize(screen.render());
    reportRoute(state, *bench.map);
}
BENCHMARK(BM_MapDrawScreen)->Unit(benchmark::kMillisecond);

void BM_MapNewFixRebuildAndDraw(benchmark::State& state) {
    MapBench bench;
    platform::Screen screen(bench.window);
    for (auto _ : state) {
        bench.map->refreshAnnotations();
        benchmark::DoNotOptimize(screen.render());
    }
    reportRoute(state, *bench.map);
}
BENCHMARK(BM_MapNewFixRebuildAndDraw)->Unit(benchmark::kMillisecond);

} // namespace
