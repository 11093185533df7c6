#pragma once

// The device's headset socket with a heart-rate sensor in it: plays a recording of the sensor's
// signal into the microphone input (AudioInputUnit) at the recording's sample rate, which becomes
// the session's hardware rate. Buffers go out as the platform clock passes their end, so a
// replay in virtual time delivers exactly what real time would, without sleeping.
//
//   auto& jack = platform::AudioJack::shared();
//   jack.play("samples/heart-72bpm.wav", true); // looped
//   jack.plug();                                // the sensor goes in: route "HeadsetInOut"
//   jack.schedule(300.0, platform::AudioJack::Event::unplug);
//   platform::RunLoop::main().runFor(600.0);
//
// The recording advances only while the session's route is the headset: unplugged, the built-in
// microphone hears silence and the recording waits. During an interruption the recording goes
// on (the sensor keeps beating) while a stopped unit takes nothing. After the end of a recording
// that does not loop the input is silence.

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Timer.h"
#include "platform/media/SoundFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class AudioJack {
public:
    enum class Event { plug, unplug, beginInterruption, endInterruption };

    static AudioJack& shared();

    // The highest rate a recording may declare; a higher one is refused (studio audio tops out here).
    static constexpr double kHighestSampleRate = 192000.0;

    // A recording of the sensor read whole and checked as play() takes it, without playing it, so
    // that a run can refuse a bad one before it writes anything.
    static Expected<MonoSound> readRecording(const std::string& path);
    Expected<void> play(const std::string& path, bool loop);
    // Samples in -1.0 ... 1.0.
    void play(std::vector<float> samples, double sampleRate, bool loop);
    void stop();
    bool isPlaying() const { return m_timer.isValid(); }

    void plug();
    void unplug();
    bool isPlugged() const;
    // Raises the event `afterSeconds` from now, on the main run loop.
    void schedule(double afterSeconds, Event event);
    void cancelScheduledEvents() { m_script.cancelPreviousPerformRequests(); }

    // Frames of the recording played so far (counting every pass of a loop).
    uint64_t position() const { return m_position; }

private:
    void tick();
    void fill(float* out, size_t frames);

    std::vector<float> m_samples;
    double m_rate = 0.0;
    bool m_loop = false;
    double m_start = 0.0;
    uint64_t m_sent = 0; // frames handed to the input since play()
    uint64_t m_position = 0;
    size_t m_frames = 0;
    std::vector<float> m_buffer;
    Timer m_timer;
    DelayedCalls m_script;
};

} // namespace platform
