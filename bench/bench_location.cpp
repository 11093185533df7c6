// A long workout: four hours, and a whole day, with a location fix every second (14,400 and
// 86,400 fixes) and the accelerometer at 30 Hz, replayed in virtual time through the receiver, the
// location filter, the step detector and the statistics engine, with the shell's autosave every
// 60 s (the current day saved with the engine's pending figures). Reports how long one autosave
// takes in the first hour and in the last, and all of them together: the day file grows with the
// track, so a save may cost more as the workout goes on, but only in proportion to it.

#include "bench/BenchHome.h"
#include "engine/RAZStatsManager.h"
#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/device/gps/LocationReceiver.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/device/tools/GpxGenerator.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/location/LocationManager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

using Kind = platform::AccelGenerator::Kind;
constexpr double kAutosaveSeconds = 60.0;

// Each quarter hour: 10 minutes jogging, 5 walking.
platform::AccelRecording accelerometer(int hours) {
    platform::AccelGenerator g(4);
    for (int quarter = 0; quarter < hours * 4; ++quarter) {
        g.add({Kind::jog, 150.0, 600.0});
        g.add({Kind::walk, 110.0, 300.0});
    }
    return g.recording();
}

platform::GpxTrack track(int hours) {
    platform::GpxGenerator g(4, {46.0569, 14.5058}, platform::Date(0.0));
    for (int quarter = 0; quarter < hours * 4; ++quarter) {
        g.add({9.6, 600.0});
        g.add({4.7, 300.0});
    }
    return g.track();
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_Workout(benchmark::State& state) {
    BenchHome home("location");
    const int hours = static_cast<int>(state.range(0));
    const auto recording = accelerometer(hours);
    const auto gpx = track(hours);
    std::vector<double> saveMs;
    size_t locations = 0;
    float metres = 0.0f;
    for (auto _ : state) {
        saveMs.clear();
        platform::VirtualClock clock(platform::Date(0.0));
        platform::ScopedClock useClock(clock);
        platform::LocationService::shared() = platform::LocationService();
        Config config(false);
        config.mode = 4;
        config.doUseGPS = true;
        config.gpsBestForNavigation = true;
        config.day = std::make_unique<Day>();
        RAZStatsManager manager(config);
        // The shell's autosave: the day is saved with what is pending.
        platform::Timer autosave = platform::Timer::scheduled(kAutosaveSeconds, true, [&] {
            const auto start = std::chrono::steady_clock::now();
            config.day->save(manager.pendingForSave());
            saveMs.push_back(millisecondsSince(start));
        });
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(platform::ApplicationNotifications::kDidBecomeActive);
        center.post(note::startCounting);
        platform::Accelerometer::shared().play(recording, platform::now());
        platform::LocationReceiver::shared().play(gpx, platform::now());
        platform::RunLoop::main().runFor(hours * 3600.0 + 5.0);
        platform::Accelerometer::shared().stop();
        platform::LocationReceiver::shared().stop();
        center.post(note::stopCounting);
        locations = config.day->getCurrentLap().locations.size();
        metres = config.day->getDistance();
    }
    const auto meanOfHour = [&](size_t hour) {
        const size_t perHour = static_cast<size_t>(3600.0 / kAutosaveSeconds);
        double sum = 0.0;
        size_t n = 0;
        for (size_t i = hour * perHour; i < (hour + 1) * perHour && i < saveMs.size(); ++i, ++n)
            sum += saveMs[i];
        return n ? sum / static_cast<double>(n) : 0.0;
    };
    double total = 0.0;
    for (double ms : saveMs)
        total += ms;
    state.counters["fixes"] = static_cast<double>(gpx.points.size());
    state.counters["samples"] = static_cast<double>(recording.samples.size());
    state.counters["track_points"] = static_cast<double>(locations);
    state.counters["km"] = metres / 1000.0;
    state.counters["autosaves"] = static_cast<double>(saveMs.size());
    state.counters["autosave_ms_first_hour"] = meanOfHour(0);
    state.counters["autosave_ms_last_hour"] = meanOfHour(static_cast<size_t>(hours - 1));
    state.counters["autosave_ms_total"] = total;
}
BENCHMARK(BM_Workout)->ArgName("hours")->Arg(4)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
