#include "screens/workout/StopwatchController.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/workout/MeterText.h"

StopwatchController::StopwatchController(Config& config_) : config(&config_) {
    setTitle(meterText("stopwatch__ Target alarm"));
    auto& center = platform::NotificationCenter::defaultCenter();
    for (platform::NotificationName name : {note::statsUpdated, note::dailyGoalSettingsUpdated})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { refresh(); }));
}

StopwatchController::~StopwatchController() = default;

void StopwatchController::startAlarm() {
    config->stopWatchCaloriesBurned = 0.0f;
    config->stopWatchMetersPassed = 0.0f;
    config->stopWatchActiveTimeSpent = 0.0f;
    config->stopWatchState = 1;
    platform::post(note::stopwatchSettingsUpdated);
}

void StopwatchController::stopAlarm() {
    config->stopWatchState = 0;
    platform::post(note::stopwatchSettingsUpdated);
}

void StopwatchController::refresh() {
    ++refreshCount;
}
