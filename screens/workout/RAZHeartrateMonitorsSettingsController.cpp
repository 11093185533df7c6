#include "screens/workout/RAZHeartrateMonitorsSettingsController.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

RAZHeartrateMonitorsSettingsController::RAZHeartrateMonitorsSettingsController(Config& config_)
    : config(&config_) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (platform::NotificationName name : {note::heartSensorMonitorUpdated, note::heartBeatDetected})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { refresh(); }));
    refresh();
}

RAZHeartrateMonitorsSettingsController::~RAZHeartrateMonitorsSettingsController() = default;

void RAZHeartrateMonitorsSettingsController::setMonitorOn(bool on) {
    platform::post(on ? note::startHeartSensorMonitor : note::stopHeartSensorMonitor);
}

void RAZHeartrateMonitorsSettingsController::refresh() {
    shownStatus = config->heartSensorMonitorStatus;
}
