#pragma once

// The step detector. Thirty accelerometer samples a second feed four moving sums of the
// acceleration magnitude over the last 8 samples (walk, jog, run and raw channels, each with its
// own dead band); a peak-and-valley hysteresis on the walk, jog and run sums fires detections,
// and each counted step is labelled walk (1), jog (2) or run (3), smoothed over consecutive
// steps and handed to the statistics engine.
//
//   RAZZirezudiz detector(config, &manager);
//   detector.startUpdating();   // the shared accelerometer now calls didAccelerate()
//   ...
//   detector.stopUpdating();    // sums and states are kept; startUpdating() continues them
//   detector.deInit();
//
// Per sample it does a fixed amount of work on fixed storage and allocates nothing. reset()
// returns every field and ring to the state of a new detector, so a replay can be repeated.

#include "platform/device/sensors/Accelerometer.h"

#include <array>
#include <cstdint>

class Config;

// Where the detector hands each step it counts: 1 walking, 2 jogging, 3 running. The statistics
// engine is one; a test may be another.
class StepSink {
public:
    virtual ~StepSink() = default;
    virtual void accelAddStep(int kind) = 0;
};

class RAZZirezudiz final : public platform::AccelerometerDelegate {
public:
    static constexpr int32_t kRingSize = 90;
    static constexpr int32_t kWindow = 8;

    RAZZirezudiz(Config& config, StepSink* manager);
    ~RAZZirezudiz();
    RAZZirezudiz(const RAZZirezudiz&) = delete;
    RAZZirezudiz& operator=(const RAZZirezudiz&) = delete;

    void startUpdating();
    void stopUpdating();
    void deInit();
    void reset();

    void didAccelerate(platform::Accelerometer& accelerometer,
                       const platform::Acceleration& acceleration) override;
    // The sample step without the platform's accelerometer in the way.
    void didAccelerate(double x, double y, double z);

    bool isStep(float newSum, float oldSum);
    bool isJogStep(float newSum, float oldSum);
    bool isRunStep(float newSum, float oldSum);

    void recycleWalk();
    void recycleJog();
    void recycleRun();
    void recycleRaw();

    // Counts the step that the detected flags describe: smooths its kind, announces it and hands
    // it to the engine.
    void countStep();

    double newmax, newmin, oldavg, newavg, maxavg, minavg;
    double newmaxJog, newminJog, oldavgJog, newavgJog, maxavgJog, minavgJog;
    double newmaxRun, newminRun, oldavgRun, newavgRun, maxavgRun, minavgRun;
    double newmaxRaw, newminRaw, oldavgRaw, newavgRaw, maxavgRaw, minavgRaw;
    int8_t stepflag, stepflagJog, stepflagRun;
    int32_t tot_samples;
    int32_t cycle_count, cycle_countJog, cycle_countRun, cycle_countRaw;
    int32_t modeFrameCounter;
    bool walkStepDetected, jogStepDetected, runStepDetected;
    int32_t walkFound, walkFaked, jogFound, jogFaked, runFound, runFaked;
    Config* config;
    StepSink* manager;
    int32_t didAccelerateTimer;

    // The sample rings, one per channel; slot 89 is never written (a channel recycles at 89).
    std::array<double, kRingSize> ring{}, ringJog{}, ringRun{}, ringRaw{};

private:
    struct Channel {
        double& newmax;
        double& newmin;
        double& oldavg;
        double& newavg;
        double& maxavg;
        double& minavg;
        int32_t& cycle_count;
        std::array<double, kRingSize>& ring;
    };
    Channel walkChannel() { return {newmax, newmin, oldavg, newavg, maxavg, minavg, cycle_count, ring}; }
    Channel jogChannel() {
        return {newmaxJog, newminJog, oldavgJog, newavgJog, maxavgJog, minavgJog, cycle_countJog, ringJog};
    }
    Channel runChannel() {
        return {newmaxRun, newminRun, oldavgRun, newavgRun, maxavgRun, minavgRun, cycle_countRun, ringRun};
    }
    Channel rawChannel() {
        return {newmaxRaw, newminRaw, oldavgRaw, newavgRaw, maxavgRaw, minavgRaw, cycle_countRaw, ringRaw};
    }

    static void resetChannel(Channel channel);
    static void recycle(Channel channel);
    static bool detect(float newSum, float oldSum, float threshold, int8_t& state, double& peak,
                       double& valley);
};
