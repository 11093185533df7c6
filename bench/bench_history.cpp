// A 360-day period report over day files that each hold a one-hour workout with a fix every
// second, against Python's plistlib only reading the same files. The report reads one day at a
// time; peak_live_MB is the most heap it held at once, one_day_MB what one loaded day takes.

#include "BenchHome.h"
#include "model/Config.h"
#include "model/Day.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "screens/history/HistoryStore.h"
#include "screens/history/PeriodReport.h"
#include "screens/history/SampleDays.h"

#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>

// The counting operator new below allocates with malloc, so its delete frees with free; GCC
// cannot see that pairing through the inlined allocators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Counting runs only while a measurement asks for it, so the timed runs pay nothing for it.
std::atomic<bool> g_counting{false};
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void noteAllocated(void* p) {
    if (!p || !g_counting.load(std::memory_order_relaxed))
        return;
    const long long now = g_live += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

} // namespace

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    noteAllocated(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (p && g_counting.load(std::memory_order_relaxed))
        g_live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

constexpr int kDays = 360;

struct Store {
    Store() : home("history") {
        clock.setNow(platform::Calendar::localDate(2013, 1, 1, 12, 0));
        platform::ScopedClock use(clock);
        for (int back = 1; back <= kDays; ++back) {
            const platform::Date midnight = platform::Calendar::addingDays(today(), -back);
            auto day = makeSampleDay(midnight, {{8.0, 60, 110, 90.0f, 4.5f, true, 0, 0.0f, 0}});
            history::writeEditedDay(*day);
        }
    }
    platform::Date today() const { return platform::Calendar::startOfDay(clock.now()); }

    BenchHome home;
    platform::VirtualClock clock;
};

Store& store() {
    static Store s;
    return s;
}

void BM_PeriodReport360Days(benchmark::State& state) {
    Store& s = store();
    platform::ScopedClock use(s.clock);
    const auto archives = Day::readDaysArchives();
    // From the oldest stored day to today: all 360 files.
    const platform::Date start = archives.back().midnight();
    const platform::Date end = s.today();
    PeriodReport report;
    for (auto _ : state) {
        report.build(start, end, archives, nullptr);
        benchmark::DoNotOptimize(report.steps);
    }
    // Once more, counting: the most heap held at once, against what one day takes.
    g_live = 0;
    g_peak = 0;
    g_counting = true;
    report.build(start, end, archives, nullptr);
    const long long peak = g_peak.load();
    g_live = 0;
    g_peak = 0;
    auto one = history::loadStoredDay(archives.front());
    const long long oneDay = g_peak.load();
    g_counting = false;
    state.counters["days"] = double(report.series[PeriodReport::Steps].size());
    state.counters["peak_live_MB"] = double(peak) / 1e6;
    state.counters["one_day_MB"] = double(oneDay) / 1e6;
}
BENCHMARK(BM_PeriodReport360Days)->Unit(benchmark::kMillisecond)->Iterations(3);

// Python's plistlib parsing the same files, timed inside Python (its start-up left out).
void BM_PythonPlistlibRead360Days(benchmark::State& state) {
    store();
    const std::string command = "/usr/bin/python3 -c \"import glob, plistlib, sys, time\n"
                                "files = sorted(glob.glob(sys.argv[1] + '/*.day-archive'))\n"
                                "t = time.perf_counter()\n"
                                "for f in files:\n"
                                "    with open(f, 'rb') as h: plistlib.load(h)\n"
                                "print(len(files), time.perf_counter() - t)\" " +
                                platform::Home::documents();
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        int files = 0;
        double seconds = 0.0;
        if (!pipe || std::fscanf(pipe, "%d %lf", &files, &seconds) != 2) {
            state.SkipWithError("python3 could not read the files");
            if (pipe)
                ::pclose(pipe);
            return;
        }
        ::pclose(pipe);
        state.SetIterationTime(seconds);
        state.counters["days"] = files;
    }
}
BENCHMARK(BM_PythonPlistlibRead360Days)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
