/*
 * Checks the alarm's progress against its target once a second, steered by the state in Config.
 * The constructor and the settings notification start the timer when the state is 1; a tick that
 * finds another state, or a met target, ends it.
 */
#include "screens/workout/Stopwatch.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

Stopwatch::Stopwatch(Config& config_) : config(&config_) {
    if (config->stopWatchState == 1)
        scheduleTimer();
    m_observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        this, note::stopwatchSettingsUpdated, [this](auto&) { stopwatchSettingsUpdated(); }));
}

Stopwatch::~Stopwatch() {
    deInit();
}

void Stopwatch::scheduleTimer() {
    timer = platform::Timer::scheduled(1.0, true, [this] { timerProcessor(); });
}

void Stopwatch::stopwatchSettingsUpdated() {
    // A stopped or completed alarm lets the next tick end the timer.
    if (config->stopWatchState == 1 && !timer.isValid())
        scheduleTimer();
}

bool Stopwatch::isTargetReached() const {
    // Ordered comparisons: a NaN on either side is short of the target.
    switch (config->stopWatchMode) {
    case 0:
        return config->stopWatchCaloriesBurned >= config->stopWatchCaloriesRequired;
    case 1:
        return config->stopWatchMetersPassed >= config->stopWatchMetersRequired;
    case 2:
        // Time spent is in seconds, the target in minutes: 600 s meets a target of 10.
        return config->stopWatchActiveTimeSpent / 60.0f >= config->stopWatchActiveTimeRequired;
    default:
        return false;
    }
}

void Stopwatch::timerProcessor() {
    if (config->stopWatchState != 1) {
        timer.invalidate();
        return;
    }
    if (!isTargetReached())
        return;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(note::playStopwatch);
    // State 2 must be set before the settings notification, which this object hears too: a state
    // still at 1 with the timer ended would start a new timer.
    config->stopWatchState = 2;
    timer.invalidate();
    center.post(note::stopwatchSettingsUpdated);
    center.post(note::popToMeterController);
    center.post(note::popToStopwatchController);
}

void Stopwatch::deInit() {
    timer.invalidate();
    m_observers.clear();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}
