// The mini-graph series, the target-alarm sums and the heart-rate sums.

#include "engine/RAZStatsManager.h"
#include "model/Config.h"
#include "platform/foundation/NotificationCenter.h"

#include <random>

namespace {

constexpr size_t kGraphPoints = 57;

void keepLatest(std::vector<float>& series) {
    if (series.size() > kGraphPoints)
        series.erase(series.begin());
}

} // namespace

void RAZStatsManager::addMainGraphCalories(float calories, float speed, float steps, uint32_t beats) {
    if (steps < 1.0f) {
        config->currentCalories.push_back(0.0f);
        config->currentSpeed.push_back(0.0f);
        config->currentSteps.push_back(0.0f);
    } else {
        // The graph's calories wobble a little so that a steady pace does not draw a flat line;
        // the stored calories are untouched.
        static std::random_device source;
        const auto r = static_cast<float>(source() & 0xFFu);
        const float wobble = 1.0f + r / 255 / 10;
        config->currentCalories.push_back(calories * 0.95f * wobble);
        config->currentSpeed.push_back(speed);
        config->currentSteps.push_back(steps);
    }
    config->currentHeartrate.push_back(static_cast<float>(beats));
    keepLatest(config->currentCalories);
    keepLatest(config->currentSpeed);
    keepLatest(config->currentSteps);
    keepLatest(config->currentHeartrate);
}

void RAZStatsManager::addStopwatchCalories(float calories, float distance, float time) {
    if (config->stopWatchState != 1)
        return;
    config->stopWatchCaloriesBurned += calories;
    config->stopWatchMetersPassed += static_cast<float>(static_cast<double>(distance) * 1000);
    config->stopWatchActiveTimeSpent += static_cast<float>(static_cast<double>(time) * 3600);
    platform::NotificationCenter::defaultCenter().post("stopwatchUpdated");
}

void RAZStatsManager::heartrateAveraging() {
    if (++beatsShortAvgSamplingTimer < 5)
        return;
    if (!config->isHeartrateMonitorActive) {
        config->averageHeartrate = 0;
        beatsSummForAverage = 0;
        beatsShortAvgSamples = 0;
    } else if (isHeartrateDirty) {
        // Sums reset mid-interval would give a wrong rate; drop the interval.
        beatsDelayedSumm = 0;
        beatsShortAvgSumm = 0;
        isHeartrateDirty = false;
    } else {
        beatsSummForAverage += beatsDelayedSumm;
        beatsSummForAverageTime += 1.0f / 720.0f;
        beatsDelayedSumm = 0;
        if (++beatsShortAvgSamples >= 3) {
            config->averageHeartrate = beatsShortAvgSumm * 4;
            beatsShortAvgSumm = 0;
            beatsShortAvgSamples = 0;
            updateCurrentLapStats();
        }
    }
    beatsShortAvgSamplingTimer = 0;
}

void RAZStatsManager::resetShortAverageHeartrate() {
    config->averageHeartrate = 0;
    beatsShortAvgSumm = 0;
    beatsShortAvgSamples = 0;
    if (!config->isPaused)
        isHeartrateDirty = true;
}

void RAZStatsManager::resetHeartrateDelayed() {
    beatsDelayedSumm = 0;
    if (!config->isPaused)
        isHeartrateDirty = true;
}

void RAZStatsManager::resetHeartrateAverages() {
    beatsSummForAverage = 0;
    beatsSummForAverageTime = 0.0f;
    if (!config->isPaused)
        isHeartrateDirty = true;
}
