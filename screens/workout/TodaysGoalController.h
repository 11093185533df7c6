#pragma once

// The daily goal screen, pushed by the meter. It writes Config's goalMode (0 none, 1 distance,
// 2 calories, 3 active time) and the target of the chosen mode, and announces each change with
// note::dailyGoalSettingsUpdated (a mode change also clicks).

#include "model/NotificationNames.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <vector>

class Config;
class TwitMessage;

class TodaysGoalController : public platform::ViewController {
public:
    TodaysGoalController(Config& config, TwitMessage* twitProcessor);
    ~TodaysGoalController() override;

    void modeChanged(uint32_t mode);
    // The picker's value in the mode's unit: metres, Cal or minutes.
    void targetChanged(float target);
    void refresh();
    int refreshCount = 0;

    Config* config;
    TwitMessage* twitProcessor;

private:
    std::vector<platform::ObserverToken> m_observers;
};
