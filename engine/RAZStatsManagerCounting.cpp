// Counting, sensor switches, the application's active state and the accelerometer status.

#include "engine/RAZStatsManager.h"
#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// After a return to the front the accelerometer indicator stays "delayed" this long.
constexpr double kIndicatorDelay = 2.0;

} // namespace

void RAZStatsManager::startCounting() {
    resetPendingSums();
    updateHeartSensorMonitorStatus();
    config->isGPSSynced = false;
    resetSamplingTimers();
    zirezudiz->startUpdating();
    if (config->doUseGPS && gps)
        gps->startUpdating();
    if (config->doUseHeartSensorMonitor)
        startHeartSensorMonitor();
    lastDate = platform::now();
    m_lastTickMonotonic = platform::monotonicNow();
    m_countedSinceTick = true;
    updateAccelStatus();
    updateGPSStatus();
}

void RAZStatsManager::stopCounting() {
    // Mends lost data: left pending, the steps of the last seconds and the windows held back
    // for a location leg would be zeroed at the next Start; they are stored into this lap. The
    // minute in progress is a sample when it holds a step or a metre, so that none of them is
    // lost either; seconds that only stood (the launch's, before the user's Start) make no
    // sample, as Start clears the minute in progress. The stop falls between two ticks: the lap
    // ends at it, with the seconds since the last tick.
    countUpToNow();
    storeAllPending();
    storeMinuteInProgress(true);
    m_countedSinceTick = false;
    zirezudiz->stopUpdating();
    if (gps)
        gps->stopUpdating();
    stopHeartSensorMonitor();
    updateAccelStatus();
    updateGPSStatus();
    updateHeartSensorMonitorStatus();
}

void RAZStatsManager::startUsingAccel() {
    if (!config->isPaused) {
        zirezudiz->startUpdating();
        markAccelDirty();
    }
    post(note::resetAutoLockTimer);
    updateAccelStatus();
}

void RAZStatsManager::stopUsingAccel() {
    zirezudiz->stopUpdating();
    if (!config->isPaused)
        markAccelDirty();
    post(note::resetAutoLockTimer);
    updateAccelStatus();
}

void RAZStatsManager::startRawAccelerometer() {
    // The calibration graph needs samples even while counting is paused.
    if (config->isPaused)
        zirezudiz->startUpdating();
}

void RAZStatsManager::stopRawAccelerometer() {
    if (config->isPaused)
        zirezudiz->stopUpdating();
}

void RAZStatsManager::markAccelDirty() {
    if (!config->isGPSSynced)
        return;
    isAccelDirty = true;
    updateAccelStatus();
}

void RAZStatsManager::markAccelIndicatorOffline() {
    if (config->isPaused)
        return;
    isAccelDelayed = true;
    updateAccelStatus();
}

void RAZStatsManager::markAccelIndicatorDelayed() {
    m_notDelayed.performAfterDelay(kIndicatorDelay, [this] { markAccelIndicatorNotDelayed(); });
}

void RAZStatsManager::markAccelIndicatorNotDelayed() {
    isAccelDelayed = false;
    updateAccelStatus();
}

void RAZStatsManager::applicationWillResignActive() {
    isActive = false;
}

void RAZStatsManager::applicationDidBecomeActive() {
    isActive = true;
    locationDidBecomeActive();
}

void RAZStatsManager::updateAccelStatus() {
    uint32_t status = 3;
    if (isAccelDirty)
        status = 2;
    else if (isAccelDelayed)
        status = 4;
    else if (config->isPaused)
        status = 1;
    else if (config->gpsOverrideAccel && config->isGPSSynced)
        status = 5;
    config->accelStatus = status;
    post(note::accelStatusUpdated);
}

void RAZStatsManager::resetSamplingTimers() {
    accelSamplingTimer = 0;
    m_windowStart = countedNow();
    accelAverageSamplingTimer = 0;
    gpsSamplingTimer = 0;
    gpsAverageSamplingTimer = 0;
}
