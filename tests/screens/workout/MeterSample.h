#pragma once

// A meter in mid-walk: half an hour of the current lap with a calorie series, a distance goal
// two thirds done, a synced location and a running target alarm.

#include "model/Config.h"
#include "model/Day.h"

#include <cmath>

inline void fillMidWalk(Config& config) {
    config.currentLapSteps = 4213;
    config.currentLapDistance = 3.127f;
    config.currentLapTime = 0.6f;
    config.currentLapCalories = 187.4f;
    config.currentLapSpeed = 5.4f;
    config.height = 1.78f;
    config.weights = {74.0f};
    config.mainGraphMode = 0;
    config.goalMode = 1;
    config.goalMetersToPass = 5000.0f;
    Lap& lap = config.day->getCurrentLap();
    lap.addDistance(3127.0f);
    lap.addTime(2160.0);
    lap.addCalories(187.4f);
    lap.addSteps(4213);
    for (int i = 0; i < 57; ++i) {
        float wave = 0.5f + 0.5f * std::sin(static_cast<float>(i) / 6.0f);
        config.currentCalories.push_back(0.35f + 0.25f * wave);
        config.currentSpeed.push_back(4.6f + 1.4f * wave);
        config.currentSteps.push_back(9.0f + 2.0f * wave);
    }
    config.accelStatus = 3;
    config.gpsStatus = 6;
    config.gpsSignalStrength = 4;
    config.bgStatus = 5;
    config.stopWatchState = 1;
    config.isPaused = false;
}
