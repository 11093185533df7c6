#pragma once

// The statistics engine: turns counted steps into the current lap's totals and series and into
// the live figures in Config that the screens and the pacer read. It works in three rhythms on
// the main run loop:
//
//   per step    accelAddStep() adds to small pending counters and refreshes the lap figures;
//   every 5 s   the one-second tick turns the pending steps into a window of steps, distance,
//               time and calories and stores it into the current lap (a window without steps
//               stores nothing);
//   every 60 s  the stored windows of the minute become one sample of the lap's series.
//
// Creation does not start the accelerometer; note::startCounting does. deInit() stops the timer and
// every observer; the destructor calls it.
//
// Location legs arrive from the location filter (GMPGPS). From the first counted leg on, the
// engine is "synced": accelerometer windows stay pending until a leg decides whether the
// accelerometer's figures, the location's or their mean go into the lap (source arbitration).
// Counting stops, lap and day changes store whatever is still pending, so that no counted step is
// thrown away.
//
// The per-minute series keep one rule at every edge of a lap:
//
//  1. Every second the lap counts lies in at most one sample, and every second that holds a step
//     or a metre in exactly one: none in two, none with its steps left out. A sample holds what
//     the lap stored between the end of the sample before it and its own end, on the counting
//     clock rather than in ticks (countedNow()): the seconds of windows still waiting for a leg
//     go with their steps into the next sample, and a sample stored between two ticks (at a leg,
//     a tap, midnight, the recording's end) ends there, the part-second since the last tick with
//     it. Only the stood seconds rule 5 names lie in no sample.
//  2. A whole minute (the 60th tick's, the one a leg ends after 59 ticks while synced, the one
//     location comes or is lost in) keeps its source's figures: its windows' steps and calories,
//     normalised to one minute while synced (a location minute's from its legs, an accelerometer
//     minute's from its windows, a mean minute's the average of both), speed over its source's time.
//     A synced minute spans up to a leg more than 60 s, so normalised it holds fewer steps than
//     the lap stored in it (112 steps in 64 s sampled as 105).
//  3. A minute cut short (a pause, a new lap or day, the recording's end, a save or a signal, or
//     synced mode left after 30 s without a leg) holds the steps, distance and calories the lap
//     stored in the seconds it covered, from the
//     source each window was stored from, and the calories of the seconds stood in them; its
//     speed is that distance over those seconds. Standing seconds add time, not steps. A cut
//     falls anywhere between two ticks: it first counts the part-second since the last tick into
//     the lap that ends there (countUpToNow()), stores what is pending with that time (the
//     window folded then covers it, so its steps come with their calories), and the next tick
//     counts only the rest, into the next lap or day. The recording ends the moment its last
//     sample is played, not at the next tick. Steps waiting for a leg that does not come for 30 s
//     are stored then, in the minute cut short that ends synced mode, which holds their seconds.
//  4. One pulse, typed or counted on the pulse timer, lies in one sample: the pulse timer writes
//     it over the last sample's rate, and no later sample copies it. The lap keeps it as its last
//     pulse unless a later minute, whole or cut short, measured a rate of its own on the sensor
//     (0 without one).
//  5. Seconds that only stood before a pause make no sample: a pause stores the minute in
//     progress only when it holds a step or a metre, and otherwise clears it, as Start clears the
//     minute in progress, so those seconds count in the lap's time and in no sample. The seconds
//     before the user's first Start (counting runs from launch, and the first tap pauses it) are
//     such seconds.
//
// This mends a fault of sampling only every 60 ticks: a minute cut short would be dropped, and
// its steps with it (minuteCutShort(), storeMinuteInProgress()). A save in between writes the lap
// with pendingForSave() added to it, its minute in progress as the sample a stop would store; the
// live lap does not change for it. Without location the step series adds up to the lap's steps.
// The levels (altitude, accuracies, beats per minute) are those of the minute's fixes and beats;
// what a minute did not measure is marked as in any minute (speed 0 without time, altitude 0 and
// accuracies -1 without a fix, heart rate 0 without a whole heart interval).
//
// Heart beats arrive from the heart-rate sensor reader (HeartSensor), whose delegate the engine
// is while the monitor runs.

#include "engine/GMPGPS.h"
#include "engine/HeartSensor.h"
#include "engine/RAZZirezudiz.h"
#include "model/BMICalc.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Config;

class RAZStatsManager : public HeartSensorDelegate, public StepSink, public LegSink {
public:
    explicit RAZStatsManager(Config& config);
    ~RAZStatsManager() override;
    RAZStatsManager(const RAZStatsManager&) = delete;
    RAZStatsManager& operator=(const RAZStatsManager&) = delete;

    void deInit();

    // The notifications the engine observes, in the order it registers them: handlers of one
    // notification run in this order.
    static std::vector<platform::NotificationName> observedNotifications();

    // Called by the step detector for each counted step: 1 walk, 2 jog, 3 run.
    void accelAddStep(int kind) override;

    void samplingProcessor();
    void accelProcessDataForPacer();
    void accelProcessCurrentValues();
    void standStill();
    void accelAddDelayedToStore();
    void accelAddDelayedToAverages();
    void accelResetDelayed();
    void accelAddAveragesToStore();
    void accelResetAverages();
    void updateCurrentLapStats();

    uint32_t getCurrentLapSteps() const;
    float getCurrentLapDistance() const;
    float getCurrentLapTime() const;
    float getCurrentLapCalories() const;
    float getCurrentLapSpeed() const;
    float getCurrentLapAverageSpeed() const;

    // Counting, statuses and the application's active state.
    void startCounting();
    void stopCounting();
    void startUsingAccel();
    void stopUsingAccel();
    void startRawAccelerometer();
    void stopRawAccelerometer();
    void markAccelDirty();
    void markAccelIndicatorOffline();
    void markAccelIndicatorDelayed();
    void markAccelIndicatorNotDelayed();
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void updateAccelStatus();
    void resetSamplingTimers();

    // Graph series, target alarm and heart-rate sums.
    void addMainGraphCalories(float calories, float speed, float steps, uint32_t beats);
    void addStopwatchCalories(float calories, float distance, float time);
    void heartrateAveraging();
    void resetShortAverageHeartrate();
    void resetHeartrateDelayed();
    void resetHeartrateAverages();

    // --- Heart-rate monitor and the graph's random source ---
    // The sensor reader's reports, on the main thread.
    void beatDetected(HeartSensor& sensor) override;
    void bpmUpdated(HeartSensor& sensor) override;
    void startHeartSensorMonitor();
    void stopHeartSensorMonitor();
    void updateHeartSensorMonitorStatus();
    // One uniformly random byte per graph point for the calorie wobble; empty means the secure
    // source. Tests put a fixed one in.
    std::function<uint8_t()> randomByte;
    static uint8_t secureRandomByte();
    // --- end of heart-rate monitor ---

    Config* config;
    platform::Timer samplingProcessorTimer;
    std::unique_ptr<BMICalc> bmiCalc;
    std::unique_ptr<RAZZirezudiz> zirezudiz;
    bool isAccelDirty = false;
    bool isAccelDelayed = false;
    uint32_t accelSamplingTimer = 0;
    uint32_t accelAverageSamplingTimer = 0;
    uint32_t gpsSamplingTimer = 0;
    uint32_t gpsAverageSamplingTimer = 0;
    uint32_t accelWalkStepsSumm = 0;
    uint32_t accelJogStepsSumm = 0;
    uint32_t accelRunStepsSumm = 0;
    uint32_t accelDelayedSteps = 0;
    float accelDelayedTime = 0.0f;
    float accelDelayedDistance = 0.0f;
    float accelDelayedCalories = 0.0f;
    // The part of accelDelayedCalories from 5 s windows without steps. Such a window stores no
    // calories on its own; while synced it waits in the pending window beside windows with steps,
    // and its calories (time nobody walked) must not reach the lap with their steps.
    float accelDelayedIdleCalories = 0.0f;
    uint32_t accelStepsSummForAverage = 0;
    float accelTimeSummForAverage = 0.0f;
    float accelDistanceSummForAverage = 0.0f;
    float accelCaloriesSummForAverage = 0.0f;
    bool isActive = false;
    uint32_t beatsShortAvgSumm = 0;
    uint32_t beatsShortAvgSamples = 0;
    uint32_t beatsShortAvgSamplingTimer = 0;
    bool isHeartrateDirty = false;
    uint32_t beatsDelayedSumm = 0;
    uint32_t beatsSummForAverage = 0;
    float beatsSummForAverageTime = 0.0f;
    platform::Date lastDate;

    // ---- Location legs, source arbitration, laps and days ----
    // Called by the location filter for each accepted leg (km, h) and when location fails.
    void gpsAddDistance(float distance, float time) override;
    void markGPSDirty() override;
    // What is still pending, as the arbitration would store it now: what a save made at this
    // moment adds to the current lap as written. Nothing in the engine or the lap changes.
    Day::Pending pendingForSave() const;
    void syncGPS();
    void processSynced();
    void gpsAddDelayedToStore();
    void gpsAddDelayedToAverage();
    void gpsResetDelayed();
    void gpsAddAveragesToStore();
    void gpsResetAverages();
    void syncedAddDelayedToStore();
    void syncedAddAveragesToStore();
    void addLastGPSDistance(float distance);
    void updateGPSStatus();
    void startUsingGPS();
    void stopUsingGPS();
    void locationDidBecomeActive();
    void startNewLap();
    void resetCurrentLapStats();
    void startNewDay();

    std::unique_ptr<GMPGPS> gps;
    uint32_t gpsDelayedSteps = 0;
    float gpsDelayedTime = 0.0f;
    float gpsDelayedDistance = 0.0f;
    float gpsDelayedCalories = 0.0f;
    uint32_t gpsStepsSummForAverage = 0;
    float gpsTimeSummForAverage = 0.0f;
    float gpsDistanceSummForAverage = 0.0f;
    float gpsCaloriesSummForAverage = 0.0f;
    float gpsMaximalHAccuracy = 0.0f;
    float gpsMaximalVAccuracy = 0.0f;
    float gpsAltitudesSummForAverage = 0.0f;
    uint32_t gpsSamplingsNumberForAverage = 0;

    // Mends a loss: while synced, counted steps wait in the pending window for the next leg to
    // weigh them against the location's, so with no fix coming (a track that ends or pauses, a
    // walk indoors) they would never be stored. Synced mode without a leg for this long ends as
    // at a loss of location, and the waiting steps are stored from the accelerometer.
    static constexpr double kSyncedWithoutLegSeconds = 30.0;
    // One tick adds at most this much lap time, however far the clock moved.
    static constexpr double kLongestTickSeconds = 5.0;

private:
    // Steps, distance (km) and calories of a window on its way into the lap.
    struct Figures {
        uint32_t steps = 0;
        float distance = 0.0f;
        float calories = 0.0f;
    };
    // The accelerometer's window: steps, hours, km and calories.
    struct Window {
        uint32_t steps = 0;
        float time = 0.0f;
        float distance = 0.0f;
        float calories = 0.0f;
        float idleCalories = 0.0f;
        // What the lap stores of the calories: not those of the seconds stood while the window
        // waited for a leg. A window without steps stores no calories, so a lap never counts
        // standing; stored with the steps that followed them, the stood seconds' calories would
        // count as walked only when location happened to be synced. A mean store weighs the
        // whole window against the location's over the leg's time, stood seconds on both sides.
        float storedCalories() const { return calories > idleCalories ? calories - idleCalories : 0.0f; }
    };
    enum class Source { accelerometer, location, mean };
    // The source a flush stores the accelerometer window `accel` and the location window from.
    Source arbitrationSource(const Window& accel) const;
    Window accelWindow() const {
        return {accelDelayedSteps, accelDelayedTime, accelDelayedDistance, accelDelayedCalories,
                accelDelayedIdleCalories};
    }
    float accelStoredCalories() const { return accelWindow().storedCalories(); }
    // The window with the steps still being counted added, over `hours`.
    Window flushedWindow(float hours) const;
    Figures syncedFigures(const Window& accel) const;
    // The source the pending windows, the accelerometer's being `accel`, are stored from when
    // counting stops: the accelerometer without a location window.
    Source pendingSource(const Window& accel) const;
    Figures pendingFigures(const Window& accel) const;
    void storeAllPendingNow();
    // Stores every pending window for good, by the arbitration rules while synced; answers
    // whether the lap changed.
    bool storeAllPending();
    struct Observed {
        platform::NotificationName name;
        void (RAZStatsManager::*handler)();
    };
    static const std::vector<Observed>& observed();
    void flushStepCounters();
    // Steps counted since the last flush, not yet in the pending window.
    uint32_t countedSteps() const { return accelWalkStepsSumm + accelJogStepsSumm + accelRunStepsSumm; }
    // Moves the steps still being counted into the pending window, with the time they took.
    void foldStepCounters();
    // The same, where the sampling timers are about to restart.
    void foldStepsBeforeTimersRestart();
    void arbitrateDelayed();
    void leaveSyncedWithoutLegs();
    // Leaves synced mode as at a loss of location, or for want of legs.
    void leaveSynced(bool withoutLegs);
    void resetShownLocation();
    enum class Change { resetLap, newLap, newDay };
    void lapOrDayChange(Change change);
    // Every pending window and minute sum of both sources and the heart rate.
    void resetPendingSums();
    uint32_t minuteBeats() const;
    float minuteAltitude() const;
    // The minute sums of each source with a window added.
    Window accelMinute(const Window& added) const;
    Window locationMinute(const Window& added) const;
    // How a minute's steps and calories are counted. A whole minute (the 60th tick's, the one a
    // leg ends after 59 ticks while synced, the one location is lost in) takes its source's, and
    // while synced normalises them to one minute by the time that source covered.
    // A whole minute's sample from these sums: speed and calories from the source (a mean minute
    // without the time of one side takes the other's), steps and calories normalised while synced;
    // altitude and accuracies from the minute's fixes, whichever source.
    Lap::MinuteFigures minuteFigures(Source source, const Window& accel, const Window& location) const;
    // The minute's levels: altitude and accuracies of its fixes, its beats per minute.
    void markFixesAndBeats(Lap::MinuteFigures& figures) const;
    // The minute in progress, cut short by a stop, a lap or day change, the recording's end or a
    // save, with `pending` (km; its calories those of all its seconds) still to be stored added:
    // the steps, distance and calories the lap stored in the minute's `seconds`, its speed that
    // distance over those seconds.
    Lap::MinuteFigures minuteCutShort(const Figures& pending, double seconds) const;
    // Adds a window stored into the lap to the minute in progress: its steps and km as stored, its
    // calories with those of the seconds stood in it, which the lap does not take.
    void addToMinute(uint32_t steps, float km, float calories);
    // Whether the minute in progress, with `pending` added, holds a step or a metre, or (unless
    // only steps and distance make it one) a second of the lap's time.
    bool minuteRuns(const Figures& pending, bool onlyWalked = false) const;
    // Stores the minute in progress cut short, if one runs, and starts the next; answers whether
    // it stored. A stop stores it only when it holds a step or a metre.
    bool storeMinuteInProgress(bool stop = false);
    // Stores a sample into the current lap: the next minute starts with the seconds of the windows
    // still waiting to be weighed, whose steps it will hold.
    void addSample(const Lap::MinuteFigures& figures);
    // The seconds since the last tick that the next tick would count: up to now, or up to the
    // recording's end once the feed has run out; none while counting is stopped.
    double secondsSinceTick() const;
    // The counting clock (every second counted since creation) now, between two ticks too.
    double countedNow() const { return m_countedSeconds + secondsSinceTick(); }
    // The seconds of the minute in progress up to now.
    double minuteSeconds() const { return countedNow() - m_minuteStart; }
    // Counts the seconds `elapsed` as a tick does: into the minute, and into the lap's time unless
    // the start countdown runs.
    void countSeconds(double elapsed);
    // A cut (a stop, a new lap or day, the recording's end) falls anywhere between two ticks: the
    // part-second since the last tick is counted at it, into the lap that ends there and the window
    // and minute it ends, and the next tick counts only the rest.
    void countUpToNow();
    // After a sample: the next minute starts where what still waits to be stored began.
    void keepPendingSeconds();
    // The recording's end, the moment the feed plays its last sample: what was counted is stored
    // as a stop stores it, the last part-minute as a sample of its own; nothing is counted after.
    void storeAtRecordingsEnd();
    // The counting clock at the last tick or cut, and where on it the minute in progress began.
    double m_countedSeconds = 0.0;
    double m_minuteStart = 0.0;
    // Where on the counting clock the window being counted began (its last flush or fold).
    double m_windowStart = 0.0;
    double windowSeconds() const { return countedNow() - m_windowStart; }
    // The last tick counted, and counting has not stopped since.
    bool m_countedSinceTick = false;
    uint32_t m_minuteSteps = 0;
    float m_minuteKm = 0.0f;
    float m_minuteCalories = 0.0f;
    double m_lastLegMonotonic = 0.0;
    double m_lastTickMonotonic = 0.0;
    // What was counted up to the recording's end has been stored, the minute in progress with it.
    bool m_storedAtRunOut = false;
    // ---- end of location block ----

private:
    std::vector<platform::ObserverToken> m_observers;
    platform::DelayedCalls m_notDelayed;
};
