// The Body tab over ten years of daily entries (3,650 per series): a refresh of the main screen
// (four graphs thinned to their width, labels, BMI line), the report filled when it is pushed,
// and one appearance of the tab drawn into a screenshot.

#include "BenchHome.h"
#include "model/Config.h"
#include "platform/device/Screen.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"
#include "screens/body/DareRadovur.h"
#include "screens/workout/Graph.h"
#include "sharing/TwitMessage.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

// Times the Body tab's work against one shared world filled with ten years of entries. The world
// is built on first use, ahead of the timed loop, and stays for the whole process, so the
// benchmarks all work on the same loaded screen. Each then repeats one step on it: refresh,
// report, or appearance with drawing.
constexpr int kDays = 3650;

// The order of the members matters, as they are destroyed in reverse: the window goes before the
// controller it shows, both before the config, and the clock's scope before the clock.
struct BodyWorld {
    BenchHome home{"body"};
    platform::VirtualClock clock;
    platform::ScopedClock useClock{clock};
    std::unique_ptr<Config> config;
    std::unique_ptr<TwitMessage> twit;
    std::unique_ptr<DareRadovur> body;
    std::unique_ptr<platform::Window> window;

    BodyWorld() {
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        // A fixed date keeps "today", and with it the entries' dates, the same on every run.
        clock.setNow(platform::Calendar::localDate(2022, 3, 5, 10, 0));
        config = std::make_unique<Config>(false);
        config->metricMode = 2;
        config->showBMI = true;
        config->age = 40.0f;
        config->idealChestMode = true;
        config->idealChest = 1.0f;
        config->idealWeightMode = 2;
        config->idealWeight = 75.0f;
        const platform::Date today = Config::stripTimeFromDate(platform::now());
        // Runs from -3649 to 0, which is 3650 days with the oldest first and today last.
        for (int d = -kDays + 1; d <= 0; ++d) {
            const platform::Date date = platform::Calendar::addingDays(today, d);
            // A slow swing between -1 and 1 that repeats about every 188 days; it moves the weight
            // between 77 and 83.
            const float wave = float(std::sin(d / 30.0));
            config->chests.push_back(1.0f + 0.02f * wave);
            // A value and its date share an index, so each push to a series needs its partner.
            config->chestsDates.push_back(date);
            config->waists.push_back(0.85f + 0.03f * wave);
            config->waistsDates.push_back(date);
            config->hips.push_back(1.0f + 0.01f * wave);
            config->hipsDates.push_back(date);
            config->weights.push_back(80.0f + 3.0f * wave);
            config->weightsDates.push_back(date);
        }
        twit = std::make_unique<TwitMessage>(*config);
        body = std::make_unique<DareRadovur>(*config, twit.get());
        window = std::make_unique<platform::Window>();
        window->setRootViewController(body.get());
        window->makeKeyAndVisible();
        // Gives the main run loop time to handle what showing the window has queued before
        // anything is measured.
        platform::RunLoop::main().runFor(0.3);
        // The benchmarks reach straight into the loaded views, so without the interface there is
        // nothing to measure and the program ends.
        if (!body->isNibLoaded)
            std::abort();
    }
};

BodyWorld& world() {
    static BodyWorld w;
    return w;
}

void BM_RefreshTenYears(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) {
        w.body->refresh();
        benchmark::DoNotOptimize(w.body->weightGraph->currentMax);
    }
}
BENCHMARK(BM_RefreshTenYears)->Unit(benchmark::kMillisecond);

void BM_ReportTenYears(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) {
        w.body->fillReport();
        benchmark::DoNotOptimize(w.body->reportValues[0][3]);
    }
}
BENCHMARK(BM_ReportTenYears)->Unit(benchmark::kMillisecond);

// What a person waits for when the tab comes up: the refresh and the drawing of the screen.
void BM_AppearAndDrawTenYears(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) {
        // Called directly, because the window already shows the controller and would not bring it
        // up again on each pass.
        w.body->viewWillAppear(false);
        auto bitmap = platform::Screen(*w.window).render();
        benchmark::DoNotOptimize(bitmap);
    }
}
BENCHMARK(BM_AppearAndDrawTenYears)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
