// The heart-rate monitor: starting and stopping the sensor reader, its beats, and the short
// and per-minute heart-rate sums.

#include "engine/HeartSensor.h"
#include "engine/RAZStatsManager.h"
#include "model/Config.h"
#include "model/DeviceHardware.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// The simulator has no sensor input: the monitor runs without the reader.
constexpr int32_t kSimulator = 1;

bool hasSensorInput() {
    return DeviceHardware().platformType() != kSimulator;
}

} // namespace

// The beat enters both running sums before the state is checked. When counting is paused or the
// monitor is switched off, stopping the monitor zeroes those sums again, so a late beat is
// announced but never counted.
void RAZStatsManager::beatDetected(HeartSensor&) {
    post(note::heartBeatDetected);
    ++beatsDelayedSumm;
    ++beatsShortAvgSumm;
    if (config->isPaused || !config->doUseHeartSensorMonitor)
        stopHeartSensorMonitor();
}

// Only the status is refreshed here: the shown rate comes from the beats summed in
// heartrateAveraging().
void RAZStatsManager::bpmUpdated(HeartSensor&) {
    updateHeartSensorMonitorStatus();
}

void RAZStatsManager::updateHeartSensorMonitorStatus() {
    // With the monitor switched off, the status last stored stays as it is.
    if (!config->doUseHeartSensorMonitor)
        return;
    HeartSensor& sensor = HeartSensor::sharedInstance();
    if (!sensor.isListening())
        config->heartSensorMonitorStatus = 1;
    else if (!sensor.headsetConnected())
        config->heartSensorMonitorStatus = 2;
    else
        config->heartSensorMonitorStatus = 3;
}

void RAZStatsManager::startHeartSensorMonitor() {
    resetShortAverageHeartrate();
    resetHeartrateDelayed();
    resetHeartrateAverages();
    updateCurrentLapStats();
    // Status 0 holds until the next updateHeartSensorMonitorStatus() replaces it with 1, 2 or 3.
    config->heartSensorMonitorStatus = 0;
    if (hasSensorInput()) {
        HeartSensor& sensor = HeartSensor::sharedInstance();
        // The delegate is set before listening starts, so that the first beats already have a
        // receiver.
        sensor.setDelegate(this);
        sensor.startListening();
    }
    config->isHeartrateMonitorActive = true;
    post(note::heartratemonitorStateChanged);
    post(note::heartSensorMonitorUpdated);
}

void RAZStatsManager::stopHeartSensorMonitor() {
    resetShortAverageHeartrate();
    resetHeartrateDelayed();
    resetHeartrateAverages();
    if (hasSensorInput()) {
        HeartSensor& sensor = HeartSensor::sharedInstance();
        sensor.stopListening();
        sensor.setDelegate(nullptr);
    }
    config->isHeartrateMonitorActive = false;
    config->heartSensorMonitorStatus = 1;
    post(note::heartratemonitorStateChanged);
    post(note::heartSensorMonitorUpdated);
}

void RAZStatsManager::heartrateAveraging() {
    // Four calls only advance the counter; the fifth closes the interval, and whichever branch it
    // takes, the counter restarts.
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
        // A kept interval adds its 5 s in hours, 5 / 3600 = 1 / 720. A dropped one adds neither
        // beats nor time, so minuteBeats() still gets a true rate: 66 beats over 11 intervals (55
        // s) make about 72 a minute.
        beatsSummForAverageTime += 1.0f / 720.0f;
        beatsDelayedSumm = 0;
        // Three kept intervals make one shown rate: 18 beats give 72.
        if (++beatsShortAvgSamples >= 3) {
            // The beats of 15 s, per minute.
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
    // A reset while counting usually falls inside an interval; the mark makes heartrateAveraging()
    // discard what is left of it.
    if (!config->isPaused)
        isHeartrateDirty = true;
}

void RAZStatsManager::resetHeartrateDelayed() {
    beatsDelayedSumm = 0;
    if (!config->isPaused)
        isHeartrateDirty = true;
}

// Callers store the minute's sample first, since minuteBeats() reads these sums; with the time at
// zero it returns 0 instead of dividing.
void RAZStatsManager::resetHeartrateAverages() {
    beatsSummForAverage = 0;
    beatsSummForAverageTime = 0.0f;
    if (!config->isPaused)
        isHeartrateDirty = true;
}
