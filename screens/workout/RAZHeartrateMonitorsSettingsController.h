#pragma once

// The heart-rate sensor settings: switches the sensor's monitor on and off and shows its status.

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <vector>

class Config;

class RAZHeartrateMonitorsSettingsController : public platform::ViewController {
public:
    explicit RAZHeartrateMonitorsSettingsController(Config& config);
    ~RAZHeartrateMonitorsSettingsController() override;

    void setMonitorOn(bool on);
    void refresh();
    int32_t shownStatus = 0;

    Config* config;

private:
    std::vector<platform::ObserverToken> m_observers;
};
