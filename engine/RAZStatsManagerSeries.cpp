// The mini-graph series and the target-alarm sums.

#include "engine/RAZStatsManager.h"
#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

#include <random>

namespace {

constexpr size_t kGraphPoints = 57;

// A series longer than the graph (as a settings file may hold) is cut to its length at once, so
// that every series holds at most 57 points after each call, as the graph needs: removing one
// oldest point a call would leave such a series wider than the graph that draws it.
void keepLatest(std::vector<float>& series) {
    while (series.size() > kGraphPoints)
        series.erase(series.begin());
}

} // namespace

uint8_t RAZStatsManager::secureRandomByte() {
    static std::random_device source;
    return static_cast<uint8_t>(source() & 0xFFu);
}

void RAZStatsManager::addMainGraphCalories(float calories, float speed, float steps, uint32_t beats) {
    if (steps < 1.0f) {
        config->currentCalories.push_back(0.0f);
        config->currentSpeed.push_back(0.0f);
        config->currentSteps.push_back(0.0f);
    } else {
        // The graph's calories wobble a little so that a steady pace does not draw a flat line;
        // the stored calories are untouched.
        const auto r = static_cast<float>(randomByte ? randomByte() : secureRandomByte());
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
    // Summed in double precision: only the total is narrowed to a float.
    config->stopWatchMetersPassed =
        static_cast<float>(config->stopWatchMetersPassed + static_cast<double>(distance) * 1000);
    config->stopWatchActiveTimeSpent =
        static_cast<float>(config->stopWatchActiveTimeSpent + static_cast<double>(time) * 3600);
    platform::post(note::stopwatchUpdated);
}
