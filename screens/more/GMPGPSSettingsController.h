#pragma once

// The location settings, pushed by the meter: switching location on or off writes Config's
// doUseGPS and tells the engine with note::gpsTurnedOn or note::gpsTurnedOff. It shows the recent leg
// distances and follows the location status.

#include "model/NotificationNames.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ViewController.h"

#include <vector>

class Config;

class GMPGPSSettingsController : public platform::ViewController {
public:
    explicit GMPGPSSettingsController(Config& config);
    ~GMPGPSSettingsController() override;

    void setUseGPS(bool on);
    void refresh();
    std::vector<float> shownDistances;

    Config* config;

private:
    std::vector<platform::ObserverToken> m_observers;
};
