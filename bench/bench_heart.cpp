// Heart-rate detection against real time: a minute of the sensor's signal at 44.1 kHz (72 beats
// per minute with line noise), fed through the beat detector in the audio unit's 1024-frame
// buffers. "realtime" is seconds of signal handled per second of processor time: the factor by
// which detection outruns the audio thread's deadline.

#include "engine/HeartBeatDetector.h"
#include "platform/device/tools/HeartGenerator.h"

#include <benchmark/benchmark.h>

namespace {

constexpr size_t kFrames = 1024;
constexpr double kSeconds = 60.0;
constexpr double kRate = 44100.0;

// As the remote I/O unit hands it over: 8.24 fixed point.
const std::vector<int32_t>& minuteOfSignal() {
    static const std::vector<int32_t> samples = [] {
        platform::HeartGenerator::Settings settings;
        settings.bpm = 72.0;
        settings.seconds = kSeconds;
        settings.sampleRate = kRate;
        std::vector<int32_t> fixed;
        for (float sample : platform::HeartGenerator::generate(settings))
            fixed.push_back(static_cast<int32_t>(sample * (1 << 24)));
        return fixed;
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
            now += kFrames / kRate;
            detector.processSamples(samples.data() + offset, kFrames, kRate, now);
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
