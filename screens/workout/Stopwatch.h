#pragma once

// The target alarm's model: one object for the whole run. While Config's stopWatchState is 1
// (running) it checks once a second whether the progress the engine adds has reached the chosen
// target; on reaching it, it sounds the alarm, marks the alarm completed (2) and brings the
// meter's alarm screen to the front. The state and counters live in Config; this object keeps
// only its timer.

#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Timer.h"

#include <vector>

class Config;

class Stopwatch {
public:
    explicit Stopwatch(Config& config);
    ~Stopwatch();
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

    void stopwatchSettingsUpdated();
    void timerProcessor();
    void deInit();

    Config* config;
    platform::Timer timer;

private:
    bool isTargetReached() const;
    void scheduleTimer();

    std::vector<platform::ObserverToken> m_observers;
};
