#pragma once

// The manual pulse measurement: after Start, five seconds to get ready, a whistle, fifteen
// seconds of counting one's own pulse, a second whistle; the measured pulse goes into the lap the
// screen was given. The phases run on while the screen is not shown.

#include "platform/foundation/Timer.h"
#include "platform/ui/ViewController.h"

#include <cstdint>

class Config;
class Lap;

class RAZPulseTimerController : public platform::ViewController {
public:
    explicit RAZPulseTimerController(Config& config);

    void setData(Lap* lap);
    void start();
    void reset();
    void tickTimerCallback();
    // How often the lap was shown anew, for the ones who watch it.
    int displayCount = 0;

    Config* config;
    Lap* lap = nullptr;
    // 0 idle, 1 getting ready, 2 counting, 3 entering the beats.
    int mode = 0;
    uint32_t ticks = 0;
    float progress = 0.0f;
    platform::Timer tickTimer;

private:
    void startTickTimer();
};
