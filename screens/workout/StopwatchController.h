#pragma once

// The target alarm screen, pushed by the meter and kept for reuse. Starting the alarm zeroes
// its counters and sets Config's stopWatchState to 1; stopping it sets 0; each change is
// announced with note::stopwatchSettingsUpdated for the alarm model and the meter.

#include "model/NotificationNames.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ViewController.h"

#include <vector>

class Config;

class StopwatchController : public platform::ViewController {
public:
    explicit StopwatchController(Config& config);
    ~StopwatchController() override;

    void startAlarm();
    void stopAlarm();
    void refresh();
    // How many times the screen re-read the figures, for the ones who watch it.
    int refreshCount = 0;

    Config* config;

private:
    std::vector<platform::ObserverToken> m_observers;
};
