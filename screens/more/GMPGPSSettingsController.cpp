#include "screens/more/GMPGPSSettingsController.h"

#include "model/Config.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

GMPGPSSettingsController::GMPGPSSettingsController(Config& config_) : config(&config_) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {platform::Application::kDidReceiveMemoryWarning,
                             platform::Application::kDidEnterBackground, "gpsUpdated", "gpsStatusUpdated"})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { refresh(); }));
}

GMPGPSSettingsController::~GMPGPSSettingsController() = default;

void GMPGPSSettingsController::setUseGPS(bool on) {
    config->doUseGPS = on;
    platform::NotificationCenter::defaultCenter().post(on ? "gpsTurnedOn" : "gpsTurnedOff");
    refresh();
}

void GMPGPSSettingsController::refresh() {
    shownDistances = config->lastGPSDistances;
}
