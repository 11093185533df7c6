#include "screens/more/RAZAccelSettingsController.h"

#include "model/Config.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

RAZAccelSettingsController::RAZAccelSettingsController(Config& config_) : config(&config_) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name :
         {platform::Application::kDidReceiveMemoryWarning, platform::Application::kDidEnterBackground,
          "accelSettingsChanged", "accelStatusUpdated"})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { refresh(); }));
    m_observers.push_back(center.addObserver(this, "newRawAccelData", [this](auto&) {
        if (m_calibrating)
            calibrationSamples.push_back(config->acclRaw);
    }));
}

RAZAccelSettingsController::~RAZAccelSettingsController() = default;

void RAZAccelSettingsController::openCalibration() {
    m_calibrating = true;
    calibrationSamples.clear();
    platform::NotificationCenter::defaultCenter().post("startRawAccelerometer");
}

void RAZAccelSettingsController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!m_calibrating)
        return;
    m_calibrating = false;
    platform::NotificationCenter::defaultCenter().post("stopRawAccelerometer");
}

void RAZAccelSettingsController::refresh() {
    shownStatus = config->accelStatus;
}
