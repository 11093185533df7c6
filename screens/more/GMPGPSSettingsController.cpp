#include "screens/more/GMPGPSSettingsController.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

GMPGPSSettingsController::GMPGPSSettingsController(Config& config_) : config(&config_) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (platform::NotificationName name :
         {platform::Application::kDidReceiveMemoryWarning, platform::Application::kDidEnterBackground,
          note::gpsUpdated, note::gpsStatusUpdated})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { refresh(); }));
}

GMPGPSSettingsController::~GMPGPSSettingsController() = default;

void GMPGPSSettingsController::setUseGPS(bool on) {
    config->doUseGPS = on;
    platform::post(on ? note::gpsTurnedOn : note::gpsTurnedOff);
    refresh();
}

void GMPGPSSettingsController::refresh() {
    shownDistances = config->lastGPSDistances;
}
