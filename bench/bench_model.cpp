// The day-file store under a heavy load: a day whose one lap holds a fix for every second of the
// day (86,400) and a sample for every minute (1,440 in each series), and ten years of day files.
// Set ZZ_BENCH_KEEP to a path to keep a copy of the heavy day file (to time other readers on it).

#include "bench/BenchHome.h"
#include "model/Day.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Home.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Builds one synthetic day in memory and times the store's three paths with it: saving, loading
// back, and listing the day files. Each benchmark opens its BenchHome before it asks for a day
// path. Saving, loading and the size counter meet only through the file path derived from kDay, so
// they must keep using the same date.
const platform::Date kDay = platform::Calendar::localDate(2012, 3, 5);

std::unique_ptr<Day> heavyDay() {
    auto day = std::make_unique<Day>();
    Lap& lap = day->getCurrentLap();
    lap.start = kDay;
    // The offset of the last fix: seconds run from 0 to 86399, so the lap stops exactly at its
    // final location.
    lap.stop = kDay.addingTimeInterval(86399.0);
    lap.distanceWalk = 42195.0f;
    lap.stepsWalk = 60000;
    lap.timeWalk = 86400.0;
    lap.locations.reserve(86400);
    // The coordinates drift steadily, the last fix landing at 48.186399, 11.672798, while the
    // remainders make altitude cycle from 500 to 548 and keep neighbouring fixes from being
    // identical.
    for (int second = 0; second < 86400; ++second)
        lap.locations.emplace_back(platform::Coordinate{48.1 + second * 1e-6, 11.5 + second * 2e-6},
                                   500.0 + (second % 97) * 0.5, 5.0 + (second % 11), 8.0 + (second % 13),
                                   kDay.addingTimeInterval(second));
    for (int minute = 0; minute < 1440; ++minute) {
        lap.calories.push_back(1.25f + float(minute % 7) * 0.1f);
        lap.speeds.push_back(4.0f + float(minute % 50) * 0.13f);
        lap.steps.push_back(uint32_t(minute % 140));
        lap.altitudes.push_back(uint32_t(500 + minute % 40));
        lap.hAccuracies.push_back(uint32_t(5 + minute % 11));
        lap.vAccuracies.push_back(uint32_t(8 + minute % 13));
        lap.heartrates.push_back(uint32_t(60 + minute % 90));
    }
    return day;
}

void BM_SaveHeavyDay(benchmark::State& state) {
    BenchHome home("model");
    auto day = heavyDay();
    // The day is built before the loop, so only saving is timed; the copy and the size lookup come
    // after it.
    for (auto _ : state)
        benchmark::DoNotOptimize(Day::saveDay(*day, CalendarDate::of(kDay)));
    if (const char* keep = std::getenv("ZZ_BENCH_KEEP"))
        fs::copy_file(Day::getFilePath(CalendarDate::of(kDay)), keep, fs::copy_options::overwrite_existing);
    state.counters["bytes"] = double(fs::file_size(Day::getFilePath(CalendarDate::of(kDay))));
}
BENCHMARK(BM_SaveHeavyDay)->Unit(benchmark::kMillisecond);

void BM_LoadHeavyDay(benchmark::State& state) {
    BenchHome home("model");
    Day::saveDay(*heavyDay(), CalendarDate::of(kDay));
    for (auto _ : state) {
        auto day = Day::loadDay(CalendarDate::of(kDay));
        if (day->getCurrentLap().locations.size() != 86400)
            state.SkipWithError("the heavy day did not load whole");
        benchmark::DoNotOptimize(day);
    }
}
BENCHMARK(BM_LoadHeavyDay)->Unit(benchmark::kMillisecond);

void BM_ListTenYearsOfDays(benchmark::State& state) {
    BenchHome home("model");
    platform::Date date = platform::Calendar::localDate(2002, 1, 1);
    // Counting from 2002-01-01 over the leap days of 2004 and 2008, the last file is for
    // 2011-12-29. Each holds a single byte, since only the listing is measured.
    for (int i = 0; i < 3650; ++i) {
        (void)platform::writeFileAtomically(Day::getFilePath(CalendarDate::of(date)), std::string_view("x"));
        // Stepping by calendar day keeps local dates distinct where a clock change makes a day
        // shorter or longer than 86400 seconds; a repeated date would reuse a path and leave fewer
        // than 3650 files.
        date = platform::Calendar::addingDays(date, 1);
    }
    for (auto _ : state) {
        auto dates = Day::readDaysArchivesFull();
        if (dates.size() != 3650)
            state.SkipWithError("not every day file was listed");
        benchmark::DoNotOptimize(dates);
    }
}
BENCHMARK(BM_ListTenYearsOfDays)->Unit(benchmark::kMillisecond);

} // namespace
