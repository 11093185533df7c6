#pragma once

// The pacer: a worker thread that clicks "pop1" at the step rate matching a target speed, pace
// or step rate, on a 10 ms tick. The shell owns one PacerThread and starts and stops it:
//
//   PacerThread pacer(config);
//   pacer.startPacerProcessor();   // at launch when pacerMode is not 0, on note::startPacerProcessor
//   pacer.stopPacerProcessor();    // on note::stopPacerProcessor and at tear-down
//
// Both block the caller until an older thread has finished (at most one pass plus a 0.1 s poll),
// so at most one pacer thread runs. Its passes sleep on the device's clock (ClockSleeper): in
// replayed time the run loop lets each 10 ms pass run at its moment. A running thread stays alive
// while pacerMode is 0, silent; no thread starts by itself when the mode changes. The thread only
// reads Config fields (each a relaxed atomic, read once per pass); what a pass does is decided by
// the pure functions below.

#include "model/NotificationNames.h"
#include "platform/foundation/ClockSleeper.h"
#include "platform/foundation/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class Config;

namespace platform {
class AudioPlayer;
}

// What one pass looks at, each field read on its own.
struct PacerInputs {
    uint32_t pacerMode = 0; // 0 off, 1 speed, 2 pace, 3 rate
    bool isPaused = false;
    bool pacerTurnOffOnStanding = false;
    bool pacerOnlyIfDiffersFor = false;
    float pacerSpeed = 0.0f;      // km/h
    float pacerDifference = 0.0f; // km/h
    uint32_t pacerRate = 0;       // steps per minute
    uint32_t pacerRateDifference = 0;
    float currentLapSpeed = 0.0f; // km/h
    uint32_t currentStepsForPacer = 0;
    float currentStepLengthForPacer = 0.0f; // m
    float walkStride = 0.0f;                // m

    static PacerInputs read(const Config& config);
};

class PacerThread {
public:
    enum class Pass { Idle, Silenced, Clicked, Counted };

    // Mode 0 or counting paused: poll every 0.1 s, the count-down keeps its value.
    static bool isIdle(const PacerInputs& in);
    // Standing still, within the tolerance of the target, or a target that gives no rhythm.
    static bool isSilenced(const PacerInputs& in);
    // The step rate per minute from the steps per 5 s, truncated (so it moves in steps of 12).
    static uint32_t currentRate(uint32_t stepsPerFiveSeconds);
    // The measured step length when it is at least the walking stride, else the stride.
    static float strideFor(const PacerInputs& in);
    // The passes from one click to the next, or nothing when the settings give no rhythm (a
    // target of 0, a stride of 0, a figure that is not a number).
    static std::optional<uint32_t> clickCountDown(const PacerInputs& in);
    // One pass: what it does, and the count-down it leaves.
    static Pass pass(const PacerInputs& in, uint32_t& countDown);
    // Restarts a click still sounding from its beginning rather than overlapping it.
    static void click(platform::AudioPlayer& player);

    explicit PacerThread(Config& config) : m_config(config) {}
    ~PacerThread() { stopPacerProcessor(); }
    PacerThread(const PacerThread&) = delete;
    PacerThread& operator=(const PacerThread&) = delete;

    void startPacerProcessor();
    void stopPacerProcessor();
    void waitForPacerThreadToFinish();
    bool isRunning() const { return pacerThread != nullptr; }

    // Passes that clicked since the start of the process's pacers; bodies that ever overlapped.
    uint64_t clicks() const { return m_clicks.load(); }
    int overlaps() const { return m_overlaps.load(); }

    std::unique_ptr<platform::Thread> pacerThread;

private:
    void pacerProcessorThread(platform::ClockSleeper& sleeper);

    Config& m_config;
    std::unique_ptr<platform::ClockSleeper> m_sleeper;
    std::atomic<uint64_t> m_clicks{0};
    std::atomic<int> m_bodies{0};
    std::atomic<int> m_overlaps{0};
};
