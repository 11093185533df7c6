#pragma once

// The accelerometer settings with their calibration graph, pushed by the meter. Opening the
// calibration asks the engine for raw samples (note::startRawAccelerometer); showing the settings
// again stops them (note::stopRawAccelerometer).

#include "model/NotificationNames.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <vector>

class Config;

class RAZAccelSettingsController : public platform::ViewController {
public:
    explicit RAZAccelSettingsController(Config& config);
    ~RAZAccelSettingsController() override;

    void openCalibration();
    void viewWillAppear(bool animated) override;
    void refresh();
    std::vector<float> calibrationSamples;
    uint32_t shownStatus = 0;

    Config* config;

private:
    bool m_calibrating = false;
    std::vector<platform::ObserverToken> m_observers;
};
