#include "screens/workout/RAZHeartrateMonitorsSettingsController.h"

#include "model/Config.h"
#include "platform/foundation/NotificationCenter.h"

RAZHeartrateMonitorsSettingsController::RAZHeartrateMonitorsSettingsController(Config& config_)
    : config(&config_) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {"heartSensorMonitorUpdated", "heartBeatDetected"})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { refresh(); }));
    refresh();
}

RAZHeartrateMonitorsSettingsController::~RAZHeartrateMonitorsSettingsController() = default;

void RAZHeartrateMonitorsSettingsController::setMonitorOn(bool on) {
    platform::NotificationCenter::defaultCenter().post(on ? "startHeartSensorMonitor"
                                                          : "stopHeartSensorMonitor");
}

void RAZHeartrateMonitorsSettingsController::refresh() {
    shownStatus = config->heartSensorMonitorStatus;
}
