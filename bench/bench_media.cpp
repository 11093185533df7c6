// The audio stand-ins at the length of the sample run (10 minutes): the speaker mixing a step
// sound every 0.5 s into its WAV file, and the audio jack feeding the heart-rate sensor's
// recording (8 kHz) through the input unit's thread to a callback that looks at every sample.
// Both in virtual time.

#include "platform/device/sensors/AudioJack.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioInputUnit.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSession.h"
#include "platform/media/PlaybackLog.h"
#include "platform/media/Speaker.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr double kRunSeconds = 600.0;

void BM_SpeakerTenMinutesOfSteps(benchmark::State& state) {
    // The process id in the name keeps two runs at the same time from writing to one file.
    const std::string out =
        (std::filesystem::temp_directory_path() / ("zz-bench-speaker-" + std::to_string(::getpid()) + ".wav"))
            .string();
    // Created once outside the loop, so loading the sound isn't timed.
    auto player = platform::AudioPlayer::create(ZZ_SOURCE_DIR "/resources/sounds/step.caf").value();
    for (auto _ : state) {
        platform::VirtualClock clock(platform::Date(0.0));
        platform::ScopedClock use(clock);
        platform::PlaybackLog::clear();
        if (!platform::Speaker::open(out))
            state.SkipWithError("cannot open the speaker");
        // Steps fall at 0, 0.5 and so on to 599.5, which makes 1,200 plays. Since 0.5 is exact in
        // binary, the sum doesn't drift and add a step. The clock moves on after each play, so it
        // stands at 600 s when the speaker is closed.
        for (double t = 0.0; t < kRunSeconds; t += 0.5) {
            player->play();
            clock.advance(0.5);
        }
        // Closing is part of the timed work, and so is whatever it still has to write.
        if (!platform::Speaker::close())
            state.SkipWithError("cannot write the speaker");
    }
    std::filesystem::remove(out);
    state.counters["frames/s"] = benchmark::Counter(
        kRunSeconds * platform::Speaker::kSampleRate * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpeakerTenMinutesOfSteps)->Unit(benchmark::kMillisecond);

struct Watcher {
    // Not owned. It must be set before the unit starts, because perform() calls through it.
    platform::AudioInputUnit* unit = nullptr;
    int32_t buffer[2][4096];
    long positives = 0;

    static platform::OSStatus perform(void* refCon, platform::AudioUnitRenderActionFlags* flags,
                                      const platform::AudioTimeStamp* stamp, uint32_t, uint32_t frames,
                                      platform::AudioBufferList* data) {
        auto* self = static_cast<Watcher*>(refCon);
        // The samples have to be pulled from element 1, the input enabled below, before the buffer
        // is read. A failure is handed back to the unit as a nonzero status.
        if (self->unit->render(flags, stamp, 1, frames, data) != platform::noErr)
            return 1;
        const auto* samples = static_cast<const int32_t*>(data->buffers[0].data);
        // The shift keeps the upper 16 bits, and the comparison adds 1 for a value above zero.
        // 0x00018000 becomes 1 and counts; 0x0000ffff becomes 0 and doesn't, nor does a negative
        // sample.
        for (uint32_t i = 0; i < frames; ++i)
            self->positives += int16_t(samples[i] >> 16) > 0;
        return platform::noErr;
    }
};

void BM_JackTenMinutesOfSensorInput(benchmark::State& state) {
    using platform::AudioInputUnit;
    // One clock serves all iterations, unlike in the speaker's benchmark: each pass carries on
    // with the next 600 virtual seconds of the same running unit.
    platform::VirtualClock clock(platform::Date(0.0));
    platform::ScopedClock use(clock);
    auto& jack = platform::AudioJack::shared();
    if (!jack.play(ZZ_SOURCE_DIR "/samples/heart-72bpm.wav", true))
        state.SkipWithError("cannot read the sample recording");
    jack.plug();
    Watcher watcher;
    std::unique_ptr<AudioInputUnit> unit;
    AudioInputUnit::newInstance({AudioInputUnit::TypeOutput, AudioInputUnit::SubTypeRemoteIO,
                                 AudioInputUnit::ManufacturerApple, 0, 0},
                                unit);
    watcher.unit = unit.get();
    uint32_t one = 1;
    // The unit gets a bare pointer to the watcher and passes it back as refCon, so the watcher has
    // to live until the unit is disposed of.
    platform::RenderCallbackStruct callback{&Watcher::perform, &watcher};
    // Input is switched on and the callback set before initialize() and start(), so the first
    // buffer already finds both.
    unit->setProperty(AudioInputUnit::PropertyEnableIO, AudioInputUnit::ScopeInput, 1, &one, sizeof one);
    unit->setProperty(AudioInputUnit::PropertySetRenderCallback, AudioInputUnit::ScopeInput, 0, &callback,
                      sizeof callback);
    unit->initialize();
    unit->start();
    for (auto _ : state)
        platform::RunLoop::main().runFor(kRunSeconds);
    // The unit goes first, while the jack and the watcher it draws on still exist. The jack and
    // the session are shared objects, so they are stopped and reset for whatever runs next in the
    // process.
    unit->dispose();
    jack.stop();
    platform::AudioSession::shared().reset();
    benchmark::DoNotOptimize(watcher.positives);
    // One pass covers 600 × 8,000 = 4,800,000 samples; divided by the frames per buffer at 8 kHz,
    // that gives the number of callbacks. It is computed, not counted in perform().
    state.counters["buffers/s"] = benchmark::Counter(
        kRunSeconds * 8000.0 / double(AudioInputUnit::framesPerBuffer(8000.0)) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JackTenMinutesOfSensorInput)->Unit(benchmark::kMillisecond);

} // namespace
