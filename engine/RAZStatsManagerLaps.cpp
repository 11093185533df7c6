// Lap resets, new laps and new days.

#include "engine/RAZStatsManager.h"
#include "model/Config.h"
#include "model/CountingEvents.h"
#include "model/Day.h"
#include "model/DayRecords.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

namespace {} // namespace

void RAZStatsManager::resetPendingSums() {
    accelResetDelayed();
    accelResetAverages();
    gpsResetDelayed();
    gpsResetAverages();
    resetShortAverageHeartrate();
    resetHeartrateDelayed();
    resetHeartrateAverages();
}

void RAZStatsManager::lapOrDayChange(Change change) {
    config->currentCalories.clear();
    config->currentSpeed.clear();
    config->currentSteps.clear();
    config->currentHeartrate.clear();
    gpsSamplingTimer = 0;
    gpsAverageSamplingTimer = 0;
    resetPendingSums();
    if (change == Change::resetLap)
        config->day->resetStats();
    else if (change == Change::newLap)
        config->day->newLap();
    accelWalkStepsSumm = 0;
    accelJogStepsSumm = 0;
    accelRunStepsSumm = 0;
    m_minuteStart = countedNow();
    m_minuteSteps = 0;
    m_minuteKm = 0.0f;
    m_minuteCalories = 0.0f;
    if (config->doUseGPS) {
        stopUsingGPS();
        if (!config->isPaused)
            startUsingGPS();
    }
}

void RAZStatsManager::resetCurrentLapStats() {
    // The user asked for a zeroed lap: what is pending goes with it, and the seconds up to now.
    countUpToNow();
    const uint32_t cleared = saturatingAdd(config->day->getCurrentLap().getSteps(), pendingForSave().steps);
    lapOrDayChange(Change::resetLap);
    updateCurrentLapStats();
    if (config->day->laps.size() == 1)
        config->day->purge();
    counting::tellStepsCleared(config->day->date(), cleared);
}

void RAZStatsManager::startNewLap() {
    // Mends lost data: zeroing the pending windows and step counters with the lap's other sums
    // would drop the steps counted in the last seconds (and those waiting for a leg). What was
    // counted so far is stored into the lap that ends here, its minute in progress with it. The
    // tap falls between two ticks: the lap ends at it, with the seconds since the last tick (left
    // to the next tick, they went into the new lap while their steps stayed in the old lap's last
    // sample: 4 steps over 1 s, twice the walker's pace).
    countUpToNow();
    storeAllPending();
    storeMinuteInProgress();
    lapOrDayChange(Change::newLap);
    post(note::newLapStarted);
    updateCurrentLapStats();
}

void RAZStatsManager::startNewDay() {
    // Mends lost data: the steps still pending, and the minute in progress, are stored into the
    // old day rather than zeroed (see startNewLap()). The sender saved the day before posting, so
    // they would be lost with it: the day is saved again when they change it. They were taken
    // before the day ended, and the day's file is its own whatever the clock says now.
    Lap& lap = config->day->getCurrentLap();
    const auto start = lap.start;
    const auto stop = lap.stop;
    // The old day ends at midnight exactly: the seconds since the last tick are its own (see
    // startNewLap()).
    countUpToNow();
    const bool stored = storeAllPending();
    if (storeMinuteInProgress() || stored) {
        // Storing them moves the lap's stop (and the start of a lap without distance) to now, off
        // the day's date: the lap keeps the times it had on its own day.
        const CalendarDate date = config->day->date();
        if (lap.start && date != CalendarDate::of(*lap.start))
            lap.start = start;
        if (lap.stop && date != CalendarDate::of(*lap.stop))
            lap.stop = stop;
        config->day->save();
    }
    lapOrDayChange(Change::newDay);
    // On another date, the new day goes on with that date's record: the one a screen still holds
    // (a date left and reached again, a stored day open in History), or else its file. A new
    // record would overwrite what they hold. On the same date the user cleared the day in
    // progress, which begins again empty under its own date.
    const CalendarDate today = Day::inProgress();
    if (config->day->date() != today)
        config->day = DayRecords::of(today);
    else
        config->day = DayRecords::fresh(today);
    post(note::newLapStarted);
    post(note::refreshTodaysLaps);
    post(note::daysArchiveChanged);
    updateCurrentLapStats();
}
