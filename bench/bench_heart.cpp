// Heart-rate detection against real time: a minute of the sensor's signal at 44.1 kHz (72 beats
// per minute with line noise), fed through the beat detector in the audio unit's 1024-frame
// buffers. "realtime" is seconds of signal handled per second of processor time: the factor by
// which detection outruns the audio thread's deadline.

#include "engine/HeartBeatDetector.h"
#include "tests/engine/HeartSignal.h"

#include <benchmark/benchmark.h>

namespace {

constexpr size_t kFrames = 1024;
constexpr double kSeconds = 60.0;

const std::vector<int32_t>& minuteOfSignal() {
    static const std::vector<int32_t> samples = [] {
        HeartSignal signal(72.0);
        return signal.next(static_cast<size_t>(kSeconds * HeartSignal::kRate));
    }();
    return samples;
}

class Counter : public HeartBeatDetector::Listener {
public:
    void beatAccepted(double) override { ++beats; }
    void rateUpdated(float bpm) override { last = bpm; }
    int beats = 0;
    float last = 0.0f;
};

void BM_HeartDetectionMinute(benchmark::State& state) {
    const auto& samples = minuteOfSignal();
    Counter counter;
    HeartBeatDetector detector(counter);
    for (auto _ : state) {
        double now = 1000.0;
        for (size_t offset = 0; offset + kFrames <= samples.size(); offset += kFrames) {
            now += kFrames / HeartSignal::kRate;
            detector.processSamples(samples.data() + offset, kFrames, HeartSignal::kRate, now);
        }
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // A detector that found nothing would measure nothing.
    if (counter.last < 71.0f || counter.last > 73.0f)
        state.SkipWithError("the detector lost the 72 beats per minute");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(samples.size()));
}
BENCHMARK(BM_HeartDetectionMinute)->Unit(benchmark::kMillisecond);

} // namespace
