#include "screens/more/RAZAccelSettingsController.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

RAZAccelSettingsController::RAZAccelSettingsController(Config& config_) : config(&config_) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (platform::NotificationName name :
         {platform::Application::kDidReceiveMemoryWarning, platform::Application::kDidEnterBackground,
          note::accelSettingsChanged, note::accelStatusUpdated})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { refresh(); }));
    m_observers.push_back(center.addObserver(this, note::newRawAccelData, [this](auto&) {
        if (m_calibrating)
            calibrationSamples.push_back(config->acclRaw);
    }));
}

RAZAccelSettingsController::~RAZAccelSettingsController() = default;

void RAZAccelSettingsController::openCalibration() {
    m_calibrating = true;
    calibrationSamples.clear();
    platform::post(note::startRawAccelerometer);
}

void RAZAccelSettingsController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!m_calibrating)
        return;
    m_calibrating = false;
    platform::post(note::stopRawAccelerometer);
}

void RAZAccelSettingsController::refresh() {
    shownStatus = config->accelStatus;
}
