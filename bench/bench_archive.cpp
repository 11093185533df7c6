// Encoding and decoding a keyed archive of 100,000 small objects in one array, about the shape of
// a long day's location track.

#include "tests/platform/foundation/ArchiveTestClasses.h"

#include <benchmark/benchmark.h>

using namespace platform;
using namespace testing_support;

namespace {

constexpr int kObjects = 100000;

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
            p->notes = "fix " + std::to_string(i % 100);
            p->when = Date(352166400.0 + i);
            t.points.push_back(std::move(p));
        }
        return t;
    }();
    return track;
}

void encodeArchive(benchmark::State& state) {
    const TestTrack& track = bigTrack();
    size_t bytes = 0;
    for (auto _ : state) {
        auto data = archiveRootObject(track);
        if (!data)
            state.SkipWithError(data.error().message.c_str());
        bytes = data ? data->size() : 0;
        benchmark::DoNotOptimize(data);
    }
    state.counters["archive_bytes"] = double(bytes);
    state.counters["objects"] = kObjects;
}
BENCHMARK(encodeArchive)->Unit(benchmark::kMillisecond);

void decodeArchive(benchmark::State& state) {
    registerTestClasses();
    const Data data = archiveRootObject(bigTrack()).value();
    for (auto _ : state) {
        auto track = unarchiveObject<TestTrack>(data);
        if (!track || (*track)->points.size() != size_t(kObjects))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(track);
    }
    state.counters["archive_bytes"] = double(data.size());
    state.counters["objects"] = kObjects;
}
BENCHMARK(decodeArchive)->Unit(benchmark::kMillisecond);

} // namespace
