#include "engine/RAZStatsManager.h"

#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "model/NumericCasts.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Below this a time is too short to divide by.
constexpr float kShortestHours = 0.0002f;

} // namespace

RAZStatsManager::RAZStatsManager(Config& config)
    : config(&config), lastDate(platform::now()), m_lastTickMonotonic(platform::monotonicNow()) {
    zirezudiz = std::make_unique<RAZZirezudiz>(config, this);
    if (config.allowedToUseGPS() && config.doesSupportGPS()) {
        gps = std::make_unique<GMPGPS>(config, *this);
        config.gpsStatus = 4;
        config.bgStatus = 2;
    } else {
        config.gpsStatus = 0;
        config.bgStatus = 0;
    }
    samplingProcessorTimer = platform::Timer::scheduled(1.0, true, [this] { samplingProcessor(); });

    auto& center = platform::NotificationCenter::defaultCenter();
    for (const Observed& o : observed()) {
        const auto handler = o.handler;
        m_observers.push_back(
            center.addObserver(this, o.name, [this, handler](auto&) { (this->*handler)(); }));
    }
    m_observers.push_back(center.addObserver(this, platform::Accelerometer::kDidRunOut,
                                             [this](auto&) { storeAtRecordingsEnd(); }));

    bmiCalc = std::make_unique<BMICalc>(config);
    updateCurrentLapStats();
    updateAccelStatus();
}

const std::vector<RAZStatsManager::Observed>& RAZStatsManager::observed() {
    using platform::ApplicationNotifications;
    constexpr auto kWillResignActive = ApplicationNotifications::kWillResignActive;
    constexpr auto kDidBecomeActive = ApplicationNotifications::kDidBecomeActive;
    // On resigning: the accelerometer goes dirty, its indicator offline, then isActive drops.
    static const std::vector<Observed> list = {
        {note::startNewLap, &RAZStatsManager::startNewLap},
        {note::resetCurrentLapStats, &RAZStatsManager::resetCurrentLapStats},
        {kWillResignActive, &RAZStatsManager::markAccelDirty},
        {note::startCounting, &RAZStatsManager::startCounting},
        {note::stopCounting, &RAZStatsManager::stopCounting},
        {note::accelTurnedOn, &RAZStatsManager::startUsingAccel},
        {note::gpsTurnedOn, &RAZStatsManager::startUsingGPS},
        {note::accelTurnedOff, &RAZStatsManager::stopUsingAccel},
        {note::gpsTurnedOff, &RAZStatsManager::stopUsingGPS},
        {kWillResignActive, &RAZStatsManager::markAccelIndicatorOffline},
        {kDidBecomeActive, &RAZStatsManager::markAccelIndicatorDelayed},
        {kWillResignActive, &RAZStatsManager::applicationWillResignActive},
        {kDidBecomeActive, &RAZStatsManager::applicationDidBecomeActive},
        {note::updateAccelStatus, &RAZStatsManager::updateAccelStatus},
        {note::gpsUpdated, &RAZStatsManager::updateGPSStatus},
        {note::startNewDay, &RAZStatsManager::startNewDay},
        {note::updateCurrentLapStats, &RAZStatsManager::updateCurrentLapStats},
        {note::startRawAccelerometer, &RAZStatsManager::startRawAccelerometer},
        {note::stopRawAccelerometer, &RAZStatsManager::stopRawAccelerometer},
        {note::startHeartSensorMonitor, &RAZStatsManager::startHeartSensorMonitor},
        {note::stopHeartSensorMonitor, &RAZStatsManager::stopHeartSensorMonitor},
    };
    return list;
}

std::vector<platform::NotificationName> RAZStatsManager::observedNotifications() {
    std::vector<platform::NotificationName> names;
    for (const Observed& o : observed())
        names.push_back(o.name);
    return names;
}

RAZStatsManager::~RAZStatsManager() {
    deInit();
    if (zirezudiz)
        zirezudiz->deInit();
    if (gps)
        gps->deInit();
}

void RAZStatsManager::deInit() {
    samplingProcessorTimer.invalidate();
    m_notDelayed.cancelPreviousPerformRequests();
    m_observers.clear();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The reader outlives the engine; it must not report to a dead one.
    HeartSensor::sharedInstance().removeDelegate(this);
}

void RAZStatsManager::samplingProcessor() {
    if (config->stopWatchState == 2)
        post(note::pulseAlarmIndicator);
    if (config->pacerMode != 0)
        post(note::pulsePacerIndicator);
    lastDate = platform::now();
    // Mends a wrong figure: lap time taken from the date's clock moved with it, so setting the
    // date back or forward took hours from the lap or added them, and a tick that came late (the
    // machine slept, the run loop stalled) added minutes of lap time in which nothing was
    // counted, throwing off the lap's time and speed. Lap time follows the monotonic clock, and a
    // tick adds at most kLongestTickSeconds.
    const double monotonic = platform::monotonicNow();
    const double elapsed = std::clamp(monotonic - m_lastTickMonotonic, 0.0, kLongestTickSeconds);
    // A replayed walk ends with its recording, whatever the device does after it: what was counted
    // is stored as a stop stores it, the last part-minute as a sample of its own, and then the
    // phone senses nothing more. A deliberate departure from the tick's rhythm, which would go on
    // adding a standing minute sample, its calories and the hours covered every minute of a wait:
    // no lap time, window, minute sample or hour covered follows, so the lap's series end with its
    // time. The end is stored the moment it comes (kDidRunOut); the tick stores it only where that
    // was missed, and counts nothing after it.
    const bool ranOut = platform::Accelerometer::shared().hasRunOut();
    if (config->isPaused || ranOut) {
        if (ranOut && !config->isPaused)
            storeAtRecordingsEnd();
        m_lastTickMonotonic = monotonic;
        m_countedSinceTick = false;
        return;
    }
    m_storedAtRunOut = false;
    m_lastTickMonotonic = monotonic;
    m_countedSinceTick = true;
    countSeconds(elapsed);
    heartrateAveraging();

    if (++accelSamplingTimer >= 5) {
        flushStepCounters();
        if (isActive) {
            accelProcessDataForPacer();
            accelProcessCurrentValues();
        }
        // While location is synced the window waits for a location leg to decide its fate.
        if (!config->isGPSSynced) {
            accelAddDelayedToStore();
            // The countdown's windows are part of the minute too: no steps and no lap time, but
            // their seconds count in the minute's rates, so the first minute after a start spans
            // the whole 60 ticks.
            accelAddDelayedToAverages();
            accelResetDelayed();
            updateCurrentLapStats();
        }
        accelSamplingTimer = 0;
    }

    if (++accelAverageSamplingTimer >= 60) {
        if (!config->isGPSSynced) {
            accelAddAveragesToStore();
            accelResetAverages();
        }
        accelAverageSamplingTimer = 0;
    }

    if (config->isGPSSynced) {
        ++gpsSamplingTimer;
        ++gpsAverageSamplingTimer;
    } else {
        gpsSamplingTimer = 0;
        gpsAverageSamplingTimer = 0;
    }
    leaveSyncedWithoutLegs();
}

void RAZStatsManager::storeAtRecordingsEnd() {
    if (m_storedAtRunOut)
        return;
    // Mends a wrong record: stored at the first tick after the end, the last sample held the steps
    // of the seconds since the tick before and not their time (4 steps over 1 s: 11.57 km/h for a
    // 4.73 km/h walk, or 1 step with no time and no calories), and a run whose script waited past
    // the end stored other figures than one that ended with its recording.
    countUpToNow();
    storeAllPending();
    storeMinuteInProgress();
    standStill();
    m_countedSinceTick = false;
    m_storedAtRunOut = true;
}

void RAZStatsManager::countSeconds(double elapsed) {
    // The minute's seconds: the lap's, and the countdown's, whose windows are part of the minute.
    m_countedSeconds += elapsed;
    if (!config->isAccelSuspended && config->day) {
        config->day->addTime(elapsed);
        // Mends a wrong figure: the meter's time followed the lap's only when a step, a flush or
        // a leg refreshed the figures, so a walker standing while location was synced saw it stand
        // still, and the recording's end left it short of the report's (2:00 for 2:29).
        updateCurrentLapStats();
    }
}

namespace {

// Where the counting clock stands now: the phone senses nothing past the recording's end.
double countedUntil() {
    const auto& feed = platform::Accelerometer::shared();
    const double now = platform::monotonicNow();
    return feed.hasRunOut() ? std::min(now, feed.ranOutAt()) : now;
}

} // namespace

double RAZStatsManager::secondsSinceTick() const {
    if (!m_countedSinceTick)
        return 0.0;
    return std::clamp(countedUntil() - m_lastTickMonotonic, 0.0, kLongestTickSeconds);
}

void RAZStatsManager::countUpToNow() {
    if (!m_countedSinceTick)
        return;
    const double until = countedUntil();
    const double part = std::clamp(until - m_lastTickMonotonic, 0.0, kLongestTickSeconds);
    m_lastTickMonotonic = std::max(m_lastTickMonotonic, until);
    if (part > 0.0)
        countSeconds(part);
}

RAZStatsManager::Window RAZStatsManager::flushedWindow(float t) const {
    const float walk = static_cast<float>(accelWalkStepsSumm);
    const float jog = static_cast<float>(accelJogStepsSumm);
    const float run = static_cast<float>(accelRunStepsSumm);
    const float d =
        walk * config->walkStride / 1000 + jog * config->jogStride / 1000 + run * config->runStride / 1000;
    const float v = t > kShortestHours ? d / t : 0.0f;
    const float calories = bmiCalc->calculateCalories(v) * (t * 60);
    return {accelDelayedSteps + countedSteps(), accelDelayedTime + t, accelDelayedDistance + d,
            accelDelayedCalories + calories,
            accelDelayedIdleCalories + (countedSteps() == 0 ? calories : 0.0f)};
}

void RAZStatsManager::flushStepCounters() {
    // A window spans the counting clock since the last flush: the tick's five seconds, and where
    // a fold or a cut fell between two ticks, from or up to that instant. Mends a wrong record:
    // counted in ticks, a window folded between two ticks (a leg's weighing, location coming or
    // going) took the steps since the last tick with none of their time, a sample stored then
    // holding a step at 0 km/h and 0 Cal, and the window after it claimed that time again.
    const Window window = flushedWindow(static_cast<float>(windowSeconds() / 3600));
    m_windowStart = countedNow();
    accelDelayedSteps = window.steps;
    accelDelayedDistance = window.distance;
    accelDelayedCalories = window.calories;
    accelDelayedIdleCalories = window.idleCalories;
    accelDelayedTime = window.time;
    accelWalkStepsSumm = accelJogStepsSumm = accelRunStepsSumm = 0;
}

void RAZStatsManager::accelAddStep(int kind) {
    if (config->isAccelSuspended || config->isPaused)
        return;
    if (kind == 3)
        ++accelRunStepsSumm;
    else if (kind == 2)
        ++accelJogStepsSumm;
    else if (kind == 1)
        ++accelWalkStepsSumm;
    if (!isAccelDelayed)
        post(note::newStepUpdate);
    updateCurrentLapStats();
}

void RAZStatsManager::accelProcessDataForPacer() {
    const float steps = static_cast<float>(accelDelayedSteps);
    config->currentStepsForPacer =
        accelDelayedTime == 0.0f ? 0 : truncateToUInt32(steps * 5 / (accelDelayedTime * 3600));
    if (!config->isGPSSynced)
        config->currentStepLengthForPacer =
            accelDelayedSteps == 0 ? 0.0f : accelDelayedDistance * 1000 / steps;
}

// The current values an empty window would leave: the meter falls back on the lap's average and
// the pacer hears a standing walker, as after any five seconds without a step.
void RAZStatsManager::standStill() {
    config->currentLapSpeed = 0.0f;
    config->currentStepsForPacer = 0;
    if (!config->isGPSSynced)
        config->currentStepLengthForPacer = 0.0f;
    updateCurrentLapStats();
}

void RAZStatsManager::accelProcessCurrentValues() {
    const float seconds = accelDelayedTime * 3600;
    const float v = accelDelayedTime > kShortestHours ? accelDelayedDistance / accelDelayedTime : 0.0f;
    // A window held back while synced spans more than 5 s; the graph wants 5 s points.
    const float f = std::floor(seconds) > 5.0f ? 5.0f / seconds : 1.0f;
    addMainGraphCalories(accelDelayedCalories * f, v, static_cast<float>(accelDelayedSteps) * f,
                         config->averageHeartrate);
    config->currentLapSpeed = v;
}

void RAZStatsManager::accelAddDelayedToStore() {
    // The target alarm counts what the lap stores, once: a window that waits for location while
    // synced reaches the alarm with the location or synced store instead. It counts while the
    // application is inactive too (unlike the graph and the pacer), so a walk with the phone put
    // away still reaches its target at the distance walked.
    addStopwatchCalories(accelDelayedCalories, accelDelayedDistance, accelDelayedTime);
    // The minute holds the calories of the seconds stood in the window too, which the lap does
    // not take.
    if (accelDelayedSteps == 0) {
        addToMinute(0, 0.0f, accelDelayedCalories);
        return;
    }
    addToMinute(accelDelayedSteps, accelDelayedDistance, accelDelayedCalories);
    if (!config->day)
        return;
    config->day->addSteps(accelDelayedSteps);
    config->day->addDistance(accelDelayedDistance * 1000);
    config->day->addCalories(accelStoredCalories());
}

void RAZStatsManager::accelAddDelayedToAverages() {
    accelStepsSummForAverage += accelDelayedSteps;
    accelTimeSummForAverage += accelDelayedTime;
    accelDistanceSummForAverage += accelDelayedDistance;
    accelCaloriesSummForAverage += accelDelayedCalories;
}

void RAZStatsManager::accelResetDelayed() {
    accelDelayedSteps = 0;
    accelDelayedTime = 0.0f;
    accelDelayedDistance = 0.0f;
    accelDelayedCalories = 0.0f;
    accelDelayedIdleCalories = 0.0f;
}

void RAZStatsManager::accelAddAveragesToStore() {
    // The steps and calories of the minute's windows, normalised to one minute only while synced.
    if (config->day)
        addSample(minuteFigures(Source::accelerometer, accelMinute({}), {}));
    resetHeartrateAverages();
    config->hoursCovered += accelTimeSummForAverage;
    updateCurrentLapStats();
}

void RAZStatsManager::accelResetAverages() {
    accelStepsSummForAverage = 0;
    accelTimeSummForAverage = 0.0f;
    accelDistanceSummForAverage = 0.0f;
    accelCaloriesSummForAverage = 0.0f;
    beatsSummForAverage = 0;
}

void RAZStatsManager::updateCurrentLapStats() {
    if (config->day) {
        const Lap& lap = config->day->getCurrentLap();
        config->currentLapSteps = countedSteps() + accelDelayedSteps + lap.getSteps();
        config->currentLapCalories = accelStoredCalories() + lap.getCalories();
        config->currentLapDistance = lap.getDistance() / 1000 + accelDelayedDistance;
        // The lap's time runs with every tick already: the window still waiting to be stored is
        // in it, and adding the window's time again would run the meter ahead of the clock.
        config->currentLapTime = static_cast<float>(lap.getTime()) / 3600;
    }
    if (config->currentLapDistance < 0.0001f)
        config->currentLapSpeed = 0.0f;
    post(note::stepsUpdated);
    post(note::statsUpdated);
    post(note::averageStatsUpdated);
}

uint32_t RAZStatsManager::getCurrentLapSteps() const {
    return config->currentLapSteps;
}

float RAZStatsManager::getCurrentLapDistance() const {
    return config->currentLapDistance;
}

float RAZStatsManager::getCurrentLapTime() const {
    return config->currentLapTime;
}

float RAZStatsManager::getCurrentLapCalories() const {
    return config->currentLapCalories;
}

float RAZStatsManager::getCurrentLapSpeed() const {
    return config->currentLapSpeed;
}

float RAZStatsManager::getCurrentLapAverageSpeed() const {
    const float time = getCurrentLapTime();
    return time > kShortestHours ? getCurrentLapDistance() / time : 0.0f;
}
