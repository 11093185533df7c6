#include "screens/workout/TodaysGoalController.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/workout/MeterText.h"

TodaysGoalController::TodaysGoalController(Config& config_, TwitMessage* twitProcessor_)
    : config(&config_), twitProcessor(twitProcessor_) {
    setTitle(meterText("meter__ Daily goal"));
    auto& center = platform::NotificationCenter::defaultCenter();
    for (platform::NotificationName name : {note::statsUpdated, note::dailyGoalSettingsUpdated})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { refresh(); }));
}

TodaysGoalController::~TodaysGoalController() = default;

void TodaysGoalController::modeChanged(uint32_t mode) {
    config->goalMode = mode;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(note::playClick);
    center.post(note::dailyGoalSettingsUpdated);
}

void TodaysGoalController::targetChanged(float target) {
    switch (config->goalMode) {
    case 1:
        config->goalMetersToPass = target;
        break;
    case 2:
        config->goalCaloriesToBurn = target;
        break;
    case 3:
        config->goalMinutesToAct = target;
        break;
    default:
        return;
    }
    platform::post(note::dailyGoalSettingsUpdated);
}

void TodaysGoalController::refresh() {
    ++refreshCount;
}
