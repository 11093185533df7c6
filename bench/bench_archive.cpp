// Encoding and decoding a keyed archive of 100,000 small objects in one array, about the shape of
// a long day's location track.

#include "tests/platform/foundation/ArchiveTestClasses.h"

#include <benchmark/benchmark.h>

using namespace platform;
using namespace testing_support;

namespace {

// Measures archiving and unarchiving for two shapes of data: many small objects in one array, and
// long arrays of plain numbers. Each track is built once, on first use, and shared by its encoding
// and decoding benchmark. The four benchmarks only pick a track and its object count; encode() and
// decode() do the timed work and report the archive's size beside it.
constexpr int kObjects = 100000;
// One value for each second of a day, 24 * 60 * 60.
constexpr int kSeconds = 86400;

const TestTrack& bigTrack() {
    static const TestTrack track = [] {
        TestTrack t;
        for (int i = 0; i < kObjects; ++i) {
            auto p = std::make_shared<TestPoint>();
            p->steps = i;
            p->big = int64_t(i) * 1000;
            p->distance = 0.75f * float(i);
            p->time = i * 0.5;
            p->moving = i % 3 == 0;
            // The notes repeat after 100 objects, so the archive meets equal strings as well as
            // new ones.
            p->notes = "fix " + std::to_string(i % 100);
            p->when = Date(352166400.0 + i);
            t.points.push_back(std::move(p));
        }
        return t;
    }();
    return track;
}

// A day's plain series (altitudes, accuracies, heart rates): numbers in arrays, each stored as
// its own entry of the archive.
const TestTrack& seriesTrack() {
    static const TestTrack track = [] {
        TestTrack t;
        Dictionary series;
        for (const char* name : {"altitudes", "vAccuracies"}) {
            Array values;
            // Altitudes climb from 100.0 to 1099.75 in steps of 0.25 and start again after 4000
            // values.
            for (int i = 0; i < kSeconds; ++i)
                values.emplace_back(100.0 + 0.25 * (i % 4000));
            series[name] = std::move(values);
        }
        for (const char* name : {"hAccuracies", "heartrates"}) {
            Array values;
            // These are whole numbers, 60 to 149, so the archive holds integers as well as
            // floating-point values.
            for (int i = 0; i < kSeconds; ++i)
                values.emplace_back(60 + i % 90);
            series[name] = std::move(values);
        }
        t.series = std::move(series);
        return t;
    }();
    return track;
}

void encode(benchmark::State& state, const TestTrack& track, int objects) {
    size_t bytes = 0;
    for (auto _ : state) {
        auto data = archiveRootObject(track);
        if (!data)
            state.SkipWithError(data.error().message.c_str());
        // SkipWithError does not leave the loop body, so the size is read only when there is data.
        bytes = data ? data->size() : 0;
        benchmark::DoNotOptimize(data);
    }
    state.counters["archive_bytes"] = double(bytes);
    state.counters["objects"] = objects;
}

void decode(benchmark::State& state, const TestTrack& original, int objects) {
    registerTestClasses();
    const Data data = archiveRootObject(original).value();
    // One untimed decoding compares the series in full; the timed loop checks just the number of
    // points, which costs next to nothing.
    auto once = unarchiveObject<TestTrack>(data);
    if (!once || (*once)->series != original.series)
        state.SkipWithError("decoding failed");
    for (auto _ : state) {
        auto track = unarchiveObject<TestTrack>(data);
        if (!track || (*track)->points.size() != original.points.size())
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(track);
    }
    state.counters["archive_bytes"] = double(data.size());
    state.counters["objects"] = objects;
}

void encodeArchive(benchmark::State& state) {
    encode(state, bigTrack(), kObjects);
}
BENCHMARK(encodeArchive)->Unit(benchmark::kMillisecond);

void decodeArchive(benchmark::State& state) {
    decode(state, bigTrack(), kObjects);
}
BENCHMARK(decodeArchive)->Unit(benchmark::kMillisecond);

void encodeSeries(benchmark::State& state) {
    // Four series of 86,400 numbers make 345,600 entries.
    encode(state, seriesTrack(), 4 * kSeconds);
}
BENCHMARK(encodeSeries)->Unit(benchmark::kMillisecond);

void decodeSeries(benchmark::State& state) {
    decode(state, seriesTrack(), 4 * kSeconds);
}
BENCHMARK(decodeSeries)->Unit(benchmark::kMillisecond);

} // namespace
