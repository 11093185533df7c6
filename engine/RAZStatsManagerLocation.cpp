// Location legs, source arbitration between the accelerometer and location, and the location
// status.

#include "engine/RAZStatsManager.h"
#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kShortestHours = 0.0002f;
constexpr float kMinuteHours = 1.0f / 60.0f;
constexpr size_t kLegDistancesKept = 5;
constexpr uint32_t kGraphPointsKept = 57;

// Runs a store and answers whether it changed the current lap's steps or distance.
template <typename Store> bool changesCurrentLap(const Config& config, Store&& store) {
    const Lap* lap = config.day ? &config.day->getCurrentLap() : nullptr;
    const uint32_t stepsBefore = lap ? lap->getSteps() : 0;
    const float distanceBefore = lap ? lap->getDistance() : 0.0f;
    store();
    if (!config.day)
        return false;
    const Lap& after = config.day->getCurrentLap();
    return after.getSteps() != stepsBefore || after.getDistance() != distanceBefore;
}

// Whole seconds of a time in hours.
uint32_t wholeSeconds(float hours) {
    return truncateToUInt32(hours * 3600);
}

float perHour(float amount, float hours) {
    return hours > kShortestHours ? amount / hours : 0.0f;
}

float toMinute(float hours) {
    return hours > kShortestHours ? kMinuteHours / hours : 1.0f;
}

} // namespace

void RAZStatsManager::gpsAddDistance(float d, float t) {
    const float v = perHour(d, t);
    post(note::newGPSUpdate);
    if (config->isPaused)
        return;
    post(note::newGPSMoveUpdate);
    if (!config->isGPSSynced) {
        syncGPS();
        return;
    }
    m_lastLegMonotonic = platform::monotonicNow();
    addLastGPSDistance(d);
    const float calories = bmiCalc->calculateCalories(v) * (t * 60);
    const int32_t kind = bmiCalc->detectMode(v);
    gpsDelayedDistance += d;
    gpsDelayedCalories += calories;
    gpsDelayedTime += t;
    const float stride = kind == 3 ? config->runStride : kind == 2 ? config->jogStride : config->walkStride;
    // A stride of 0 (or a damaged setting) would make the step count infinite.
    if (kind >= 1 && kind <= 3 && stride > 0.0f)
        gpsDelayedSteps = truncateToUInt32(static_cast<float>(gpsDelayedSteps) + d / (stride / 1000));

    if (const platform::Location* fix = gps ? gps->getCurrentLocation() : nullptr) {
        Day& day = *config->day;
        // Mends lost data: with a leg every second the window is weighed every 4 ticks, before
        // the tick's 5 s flush ever empties the step counters into it, so read from the window
        // alone a walker would count as standing and his fixes be left off the track. Steps
        // still in the counters are pending too.
        const uint32_t pendingSteps = accelDelayedSteps + countedSteps();
        const bool standing = isActive && !isAccelDirty && pendingSteps <= 1 && !config->gpsOverrideAccel;
        if (day.getCurrentLap().locations.empty() || !standing)
            day.addLocation(*fix);
        gpsMaximalHAccuracy = std::max(gpsMaximalHAccuracy, static_cast<float>(fix->horizontalAccuracy));
        gpsMaximalVAccuracy = std::max(gpsMaximalVAccuracy, static_cast<float>(fix->verticalAccuracy));
        gpsAltitudesSummForAverage += static_cast<float>(fix->altitude) - config->gpsAltitudeToSubstruct;
        ++gpsSamplingsNumberForAverage;
    }
    post(note::newGPSLocationAdded);
    processSynced();
    updateCurrentLapStats();
}

void RAZStatsManager::syncGPS() {
    foldStepsBeforeTimersRestart();
    accelAddDelayedToStore();
    accelAddDelayedToAverages();
    // The part of a minute before location came, at factor 1.0 (not synced yet): stored even when
    // it covered no time, with speed 0, and altitude 0 and accuracies -1 (no leg reached it).
    accelAddAveragesToStore();
    accelResetDelayed();
    accelResetAverages();
    updateCurrentLapStats();
    resetSamplingTimers();
    // The seconds of the ticks since the last flush went into the part-minute just stored.
    keepPendingSeconds();
    config->isGPSSynced = true;
    m_lastLegMonotonic = platform::monotonicNow();
    updateGPSStatus();
}

RAZStatsManager::Source RAZStatsManager::arbitrationSource(const Window& accel) const {
    const bool trusted = isActive && !isAccelDirty;
    const bool override = config->gpsOverrideAccel;
    bool accelUsable = true;
    bool gpsUsable = true;
    // A partial window stored early may have steps but no time yet; it cannot be scaled.
    if (!trusted || accel.time <= 0.0f) {
        accelUsable = false;
    } else {
        const int64_t a = wholeSeconds(accel.time);
        const int64_t g = wholeSeconds(gpsDelayedTime);
        if (a - g >= 5 && !override)
            gpsUsable = false; // location lags behind the accelerometer
        else if (override)
            accelUsable = false;
    }
    if (accel.steps <= 1 && trusted && !override)
        gpsUsable = false; // standing still
    if (accelUsable && gpsUsable)
        return Source::mean;
    return gpsUsable ? Source::location : Source::accelerometer;
}

void RAZStatsManager::foldStepCounters() {
    flushStepCounters();
    accelSamplingTimer = 0;
}

void RAZStatsManager::foldStepsBeforeTimersRestart() {
    // Mends a wrong record: the steps in the counters were counted over the ticks since the last
    // flush. Once the timers restart, a flush or a stop weighs them over the ticks since the
    // restart only: a stop a second after location came back stored the last seconds' steps as
    // walked in one, at four times the walk's speed. They belong to the windows stored here, with
    // the part of the minute they were walked in (where location stands in for the accelerometer,
    // they were dropped for the first leg's window, which does not cover them).
    if (countedSteps() > 0)
        foldStepCounters();
}

void RAZStatsManager::arbitrateDelayed() {
    // Mends lost data: with a leg every second this weighing comes every 4 ticks and restarts
    // the window's timer, so the tick's 5 s flush never comes and the steps in the counters would
    // never reach a window, nor the lap. They were counted since the last weighing and belong to
    // this window. No graph point or pacer figure for this part-window: the tick adds those once
    // per 5 s.
    foldStepCounters();
    switch (arbitrationSource(accelWindow())) {
    case Source::mean:
        syncedAddDelayedToStore();
        gpsAddDelayedToAverage();
        accelAddDelayedToAverages();
        break;
    case Source::location:
        gpsAddDelayedToStore();
        gpsAddDelayedToAverage();
        break;
    case Source::accelerometer:
        accelAddDelayedToStore();
        accelAddDelayedToAverages();
        break;
    }
    accelResetDelayed();
    gpsResetDelayed();
    gpsSamplingTimer = 0;
}

void RAZStatsManager::processSynced() {
    if (gpsSamplingTimer >= 4)
        arbitrateDelayed();
    if (gpsAverageSamplingTimer < 59)
        return;
    if (isActive && !isAccelDirty && !config->gpsOverrideAccel) {
        if (accelStepsSummForAverage < 10)
            accelAddAveragesToStore();
        else
            syncedAddAveragesToStore();
    } else {
        gpsAddAveragesToStore();
    }
    accelResetAverages();
    gpsResetAverages();
    accelAverageSamplingTimer = 0;
    gpsAverageSamplingTimer = 0;
}

Day::Pending RAZStatsManager::pendingForSave() const {
    // The partial window counts with the time it has run so far, as if it were flushed now: the
    // same steps saved a second or two later come with the calories of a longer, slower window,
    // up to the whole 5 s one that the tick's flush stores.
    const Window window = flushedWindow(static_cast<float>(windowSeconds() / 3600));
    const Figures pending = pendingFigures(window);
    Day::Pending result{pending.steps, pending.distance * 1000, pending.calories, std::nullopt};
    // The minute in progress is written as the series' last sample, as a stop would store it: the
    // pending windows join it as the stop's weighing would store them, a window stored from the
    // accelerometer with the calories of its seconds stood.
    Figures added = pending;
    if (pendingSource(window) == Source::accelerometer)
        added.calories = window.calories;
    if (minuteRuns(added))
        result.minute = minuteCutShort(added, minuteSeconds());
    return result;
}

bool RAZStatsManager::minuteRuns(const Figures& pending, bool onlyWalked) const {
    if (!config->day)
        return false;
    const bool walked =
        m_minuteSteps > 0 || pending.steps > 0 || m_minuteKm > 0.0f || pending.distance > 0.0f;
    return walked || (!onlyWalked && minuteSeconds() > 0.0);
}

RAZStatsManager::Window RAZStatsManager::accelMinute(const Window& added) const {
    return {accelStepsSummForAverage + added.steps, accelTimeSummForAverage + added.time,
            accelDistanceSummForAverage + added.distance, accelCaloriesSummForAverage + added.calories};
}

RAZStatsManager::Window RAZStatsManager::locationMinute(const Window& added) const {
    return {gpsStepsSummForAverage + added.steps, gpsTimeSummForAverage + added.time,
            gpsDistanceSummForAverage + added.distance, gpsCaloriesSummForAverage + added.calories};
}

Lap::MinuteFigures RAZStatsManager::minuteFigures(Source source, const Window& accel,
                                                  const Window& location) const {
    // A mean needs both sides: averaged with a side that covered no time (legs late in a synced
    // minute), the minute's speed, steps and calories would come out halved, a wrong record of a
    // minute walked at an even pace. The side that covered the minute stands alone instead.
    if (source == Source::mean && !(location.time > kShortestHours))
        source = Source::accelerometer;
    else if (source == Source::mean && !(accel.time > kShortestHours))
        source = Source::location;
    Lap::MinuteFigures figures;
    switch (source) {
    case Source::accelerometer: {
        figures.speed = perHour(accel.distance, accel.time);
        // The steps counted and calories burnt in its windows: twelve windows make a whole
        // minute's, and the part of a minute before location came holds the part it covered.
        // Only a whole synced minute, whose windows waited for legs, is normalised to one minute.
        const float f = config->isGPSSynced ? toMinute(accel.time) : 1.0f;
        figures.steps = static_cast<float>(accel.steps) * f;
        figures.calories = accel.calories * f;
        break;
    }
    case Source::location: {
        figures.speed = perHour(location.distance, location.time);
        const float f = toMinute(location.time);
        figures.steps = static_cast<float>(location.steps) * f;
        figures.calories = location.calories * f;
        break;
    }
    case Source::mean: {
        figures.speed = (perHour(accel.distance, accel.time) + perHour(location.distance, location.time)) / 2;
        const float fa = toMinute(accel.time);
        const float fg = toMinute(location.time);
        figures.steps = (static_cast<float>(accel.steps) * fa + static_cast<float>(location.steps) * fg) / 2;
        figures.calories = (accel.calories * fa + location.calories * fg) / 2;
        break;
    }
    }
    markFixesAndBeats(figures);
    return figures;
}

void RAZStatsManager::markFixesAndBeats(Lap::MinuteFigures& figures) const {
    // The fixes were taken in this minute whichever source its windows came from. A synced minute
    // of standing, or the minute location is lost in, is stored as an accelerometer minute;
    // written with 0 m and accuracies of -1, it would say the minute had no location and drop the
    // altitude graph to the ground under a track that covers it, a wrong record. So it keeps its
    // fixes' altitude and accuracies; -1 marks a minute without any fix.
    if (gpsSamplingsNumberForAverage > 0) {
        figures.altitude = minuteAltitude();
        figures.hAccuracy = gpsMaximalHAccuracy;
        figures.vAccuracy = gpsMaximalVAccuracy;
    }
    figures.heartrate = minuteBeats();
}

Lap::MinuteFigures RAZStatsManager::minuteCutShort(const Figures& pending, double seconds) const {
    // Mends a wrong record: weighed from one source's minute sums and scaled to the time that side
    // covered, a minute cut short claimed steps and pace nobody walked in it (a walker's location
    // steps scaled up to the seconds he then stood, a last sample at a fifth above his pace with
    // the seconds after the last fix in no sample). The lap stored each of its windows from the
    // source the arbitration chose, so what it stored since the last sample is what was walked in
    // those seconds; a window still pending joins it as the stop's weighing would store it.
    Lap::MinuteFigures figures;
    figures.steps = static_cast<float>(saturatingAdd(m_minuteSteps, pending.steps));
    figures.speed = perHour(m_minuteKm + pending.distance, static_cast<float>(seconds / 3600));
    figures.calories = m_minuteCalories + pending.calories;
    markFixesAndBeats(figures);
    return figures;
}

void RAZStatsManager::addToMinute(uint32_t steps, float km, float calories) {
    m_minuteSteps = saturatingAdd(m_minuteSteps, steps);
    m_minuteKm += km;
    m_minuteCalories += calories;
}

void RAZStatsManager::keepPendingSeconds() {
    // What still waits (windows held for a leg, steps in the counters) began at the last flush and
    // goes into the next minute with its seconds. Counters emptied into the sample just stored (a
    // leg's weighing, location coming or going between two ticks) end it now: the part-second
    // since the last tick is its own, and the next minute starts here.
    const bool waits = accelDelayedTime > 0.0f || countedSteps() > 0;
    const double start = waits ? m_windowStart - static_cast<double>(accelDelayedTime) * 3600 : countedNow();
    m_minuteStart = std::max(m_minuteStart, start);
}

void RAZStatsManager::addSample(const Lap::MinuteFigures& figures) {
    config->day->addMinute(figures);
    m_minuteSteps = 0;
    m_minuteKm = 0.0f;
    m_minuteCalories = 0.0f;
    keepPendingSeconds();
}

bool RAZStatsManager::storeMinuteInProgress(bool stop) {
    // Counting stops, or the lap or day ends within a minute: that minute is a sample of its own.
    // Left to the next 60th tick it would be lost, and with it the steps the lap stored in it.
    const bool runs = minuteRuns({}, stop);
    if (runs) {
        const double seconds = minuteSeconds();
        addSample(minuteCutShort({}, seconds));
        config->hoursCovered += static_cast<float>(seconds / 3600);
        resetHeartrateAverages();
    }
    // The minute in progress is cleared with its sums: a stop that stores nothing leaves the
    // seconds that only stood before it, and their calories, in no sample, as Start clears the
    // minute in progress.
    m_minuteStart = countedNow();
    m_minuteCalories = 0.0f;
    accelResetAverages();
    gpsResetAverages();
    accelAverageSamplingTimer = 0;
    gpsAverageSamplingTimer = 0;
    return runs;
}

RAZStatsManager::Source RAZStatsManager::pendingSource(const Window& accel) const {
    // Without a location window there is nothing to weigh the steps against.
    if (!config->isGPSSynced || gpsDelayedTime <= 0.0f)
        return Source::accelerometer;
    return arbitrationSource(accel);
}

RAZStatsManager::Figures RAZStatsManager::pendingFigures(const Window& window) const {
    const Figures accel =
        window.steps == 0 ? Figures{} : Figures{window.steps, window.distance, window.storedCalories()};
    switch (pendingSource(window)) {
    case Source::mean:
        return syncedFigures(window);
    case Source::location:
        return {gpsDelayedSteps, gpsDelayedDistance, gpsDelayedCalories};
    case Source::accelerometer:
        break;
    }
    return accel;
}

bool RAZStatsManager::storeAllPending() {
    return changesCurrentLap(*config, [this] { storeAllPendingNow(); });
}

void RAZStatsManager::storeAllPendingNow() {
    // Without a location window there is nothing to weigh the steps against: they are stored
    // from the accelerometer rather than dropped.
    if (config->isGPSSynced && gpsDelayedTime > 0.0f) {
        arbitrateDelayed();
    } else {
        // The window still being counted, with the time it has run so far, steps or none: a stop
        // a few seconds after the walker stood still stored the minute's speed over the walked
        // seconds only, and without the calories of standing, unlike a save at the same moment.
        // Stood seconds add to the minute what the tick's flush of a stood window adds, no steps,
        // distance or stored calories.
        foldStepCounters();
        accelAddDelayedToStore();
        accelAddDelayedToAverages();
        accelResetDelayed();
    }
    accelSamplingTimer = 0;
    updateCurrentLapStats();
}

// With no fix coming, the steps waiting for a leg to weigh them would never be stored.
void RAZStatsManager::leaveSyncedWithoutLegs() {
    if (config->isGPSSynced && platform::monotonicNow() - m_lastLegMonotonic > kSyncedWithoutLegSeconds)
        leaveSynced(true);
}

void RAZStatsManager::gpsAddDelayedToStore() {
    Day& day = *config->day;
    day.addSteps(gpsDelayedSteps);
    day.addDistance(gpsDelayedDistance * 1000);
    day.addCalories(gpsDelayedCalories);
    addToMinute(gpsDelayedSteps, gpsDelayedDistance, gpsDelayedCalories);
    addStopwatchCalories(gpsDelayedCalories, gpsDelayedDistance, gpsDelayedTime);
    updateCurrentLapStats();
}

void RAZStatsManager::gpsAddDelayedToAverage() {
    gpsStepsSummForAverage += gpsDelayedSteps;
    gpsTimeSummForAverage += gpsDelayedTime;
    gpsDistanceSummForAverage += gpsDelayedDistance;
    gpsCaloriesSummForAverage += gpsDelayedCalories;
}

void RAZStatsManager::gpsResetDelayed() {
    gpsDelayedSteps = 0;
    gpsDelayedTime = 0.0f;
    gpsDelayedDistance = 0.0f;
    gpsDelayedCalories = 0.0f;
}

RAZStatsManager::Figures RAZStatsManager::syncedFigures(const Window& accel) const {
    const float r = gpsDelayedTime / accel.time;
    const uint64_t sum = uint64_t{truncateToUInt32(static_cast<float>(accel.steps) * r)} + gpsDelayedSteps;
    const auto steps = static_cast<uint32_t>(sum / 2);
    const float distance = (accel.distance * r + gpsDelayedDistance) / 2;
    const float calories = (accel.calories * r + gpsDelayedCalories) / 2;
    return {steps, distance, calories};
}

void RAZStatsManager::syncedAddDelayedToStore() {
    const Figures mean = syncedFigures(accelWindow());
    const float time = (accelDelayedTime * (gpsDelayedTime / accelDelayedTime) + gpsDelayedTime) / 2;
    Day& day = *config->day;
    day.addSteps(mean.steps);
    day.addDistance(mean.distance * 1000);
    day.addCalories(mean.calories);
    addToMinute(mean.steps, mean.distance, mean.calories);
    addStopwatchCalories(mean.calories, mean.distance, time);
    updateCurrentLapStats();
}

uint32_t RAZStatsManager::minuteBeats() const {
    if (beatsSummForAverageTime <= kShortestHours)
        return 0;
    return truncateToUInt32(static_cast<float>(beatsSummForAverage) / (beatsSummForAverageTime * 60));
}

// The mean corrected altitude of the minute's fixes; 0 without fixes.
float RAZStatsManager::minuteAltitude() const {
    return gpsSamplingsNumberForAverage == 0
               ? 0.0f
               : gpsAltitudesSummForAverage / static_cast<float>(gpsSamplingsNumberForAverage);
}

void RAZStatsManager::gpsAddAveragesToStore() {
    const float tg = gpsTimeSummForAverage;
    const float f = toMinute(tg);
    const Lap::MinuteFigures minute = minuteFigures(Source::location, {}, locationMinute({}));
    const float steps = minute.steps;
    const float speed = minute.speed;
    const float calories = minute.calories;
    const float distance = gpsDistanceSummForAverage * f;
    addSample(minute);
    resetHeartrateAverages();
    config->hoursCovered += tg;

    const uint32_t seconds = wholeSeconds(tg);
    // Points beyond what the graph keeps would only push each other out.
    const uint32_t points = std::min(seconds <= 5 ? 1u : seconds / 5 + (seconds % 5 != 0), kGraphPointsKept);
    for (uint32_t i = 0; i < points; ++i)
        addMainGraphCalories(calories / 12, speed, steps / 12, config->averageHeartrate);
    config->currentLapSpeed = speed;
    config->currentStepLengthForPacer = steps == 0.0f ? 0.0f : distance * 1000 / steps;
    isAccelDirty = false;
    updateAccelStatus();
    updateCurrentLapStats();
}

void RAZStatsManager::gpsResetAverages() {
    gpsStepsSummForAverage = 0;
    gpsTimeSummForAverage = 0.0f;
    gpsDistanceSummForAverage = 0.0f;
    gpsCaloriesSummForAverage = 0.0f;
    gpsMaximalHAccuracy = 0.0f;
    gpsMaximalVAccuracy = 0.0f;
    gpsAltitudesSummForAverage = 0.0f;
    gpsSamplingsNumberForAverage = 0;
}

void RAZStatsManager::syncedAddAveragesToStore() {
    const float ta = accelTimeSummForAverage;
    const float tg = gpsTimeSummForAverage;
    addSample(minuteFigures(Source::mean, accelMinute({}), locationMinute({})));
    resetHeartrateAverages();
    if (isActive && !config->gpsOverrideAccel && !isAccelDirty)
        config->hoursCovered += (ta + tg) / 2;
    else
        config->hoursCovered += tg;
    updateCurrentLapStats();
}

void RAZStatsManager::addLastGPSDistance(float d) {
    auto& distances = config->lastGPSDistances;
    if (distances.size() >= kLegDistancesKept)
        distances.erase(distances.begin());
    distances.push_back(d);
}

void RAZStatsManager::markGPSDirty() {
    leaveSynced(false);
}

void RAZStatsManager::leaveSynced(bool withoutLegs) {
    if (config->isGPSSynced) {
        foldStepsBeforeTimersRestart();
        accelAddDelayedToStore();
        accelAddDelayedToAverages();
        accelResetDelayed();
        // The minute in progress is the accelerometer's: its figures come from the accelerometer's
        // windows alone, normalised to a minute, and the location's sums are dropped with the
        // location. A minute of no time and no step is no sample: it would add an empty one at
        // each new lap made while synced. Synced mode left for want of legs is no loss of
        // location but the end of a wait for steps: its minute is cut short as a stop's is. Mends
        // a wrong record: normalised, the seconds a walker stood after his last leg scaled the
        // steps he walked up to a minute's (25 steps stored as 41, more than the lap holds).
        const Lap& lap = config->day->getCurrentLap();
        bool stored = false;
        if (withoutLegs) {
            stored = storeMinuteInProgress();
        } else if (accelTimeSummForAverage > 0.0f || gpsTimeSummForAverage > 0.0f || lap.unsampledSteps > 0) {
            accelAddAveragesToStore();
            stored = true;
        }
        accelResetAverages();
        config->isGPSSynced = false;
        gpsResetDelayed();
        gpsResetAverages();
        isAccelDirty = false;
        updateAccelStatus();
        resetSamplingTimers();
        // The seconds of the ticks since the last flush went into the minute just stored.
        if (stored)
            keepPendingSeconds();
    }
    config->lastGPSDistances.clear();
    updateGPSStatus();
    updateCurrentLapStats();
}

void RAZStatsManager::updateGPSStatus() {
    Config& c = *config;
    if (c.gpsStatus == 0 || c.gpsStatus == 1) {
        c.bgStatus = 1;
        return;
    }
    if (!c.doUseGPS) {
        c.gpsStatus = 2;
        c.bgStatus = 1;
    } else if (c.isPaused) {
        c.gpsStatus = 3;
        c.bgStatus = 7;
    } else if (c.gpsSignalStrength < 1) {
        c.gpsStatus = 4;
        c.bgStatus = 2;
    } else {
        c.bgStatus = c.gpsSignalStrength >= 2 && c.isGPSSynced ? 5 : 4;
        c.gpsStatus = c.isGPSSynced ? 6 : 5;
    }
    if (!c.backgroundSupported)
        c.bgStatus = 0;
    post(note::gpsStatusUpdated);
}

void RAZStatsManager::startUsingGPS() {
    if (config->doUseGPS && gps)
        gps->startUpdating();
    updateGPSStatus();
    post(note::gpsStatusUpdated);
}

void RAZStatsManager::stopUsingGPS() {
    if (!config->doUseGPS && gps)
        gps->stopUpdating();
    if (!config->isPaused)
        markGPSDirty();
    updateGPSStatus();
    post(note::gpsStatusUpdated);
}

void RAZStatsManager::resetShownLocation() {
    config->gpsSignalStrength = 0;
    config->gpsAltitude = 0.0f;
    config->gpsHAccuracy = -1.0f;
    config->gpsVAccuracy = -1.0f;
    post(note::gpsUpdated);
    post(note::gpsStatusUpdated);
}

void RAZStatsManager::locationDidBecomeActive() {
    const bool enabled = gps && gps->isLocationServicesEnabled();
    const bool possible = config->doesSupportGPS() && config->allowedToUseGPS();
    const bool running = !config->isPaused && config->doUseGPS;
    if (enabled && possible && config->gpsStatus == 1) {
        config->gpsStatus = 4;
        if (running)
            gps->startUpdating();
        else
            resetShownLocation();
    }
    if (!enabled && possible && config->gpsStatus != 1) {
        config->gpsStatus = 1;
        if (running) {
            if (gps)
                gps->stopUpdating();
            return;
        }
        resetShownLocation();
    }
}
