#pragma once

// One workout segment of a day: totals of time, distance, calories and steps per activity, the
// per-minute sample series, the location track, heart rates, start and stop times and the user's
// notes and ratings. Laps are made by Day (a new lap, or one decoded from a day file); only the
// current lap of today's Day grows, and everything it gains lands in its walk fields: the stand,
// jog and run figures come only from files written by earlier versions.
//
// Units: seconds, metres, Cal, km/h.
//
// A lap is stored as an object of class "Lap" inside its day's keyed archive. Times are stored
// as whole seconds; speeds go under "speeds-fixed" (never "speeds"). Decoding never fails on a
// missing key; a figure out of its range, or a list entry that is not a number in its range, is
// damage and reads as 0 (a list keeps its length, so every minute keeps its place).

#include "platform/foundation/Coding.h"
#include "platform/foundation/Date.h"
#include "platform/location/Location.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class KeyedUnarchiver;
}

class Lap : public platform::Coding {
public:
    Lap();
    explicit Lap(platform::KeyedUnarchiver& coder);

    std::string className() const override { return "Lap"; }
    // Nothing to let go: what the lap holds goes with it.
    void deInit() {}
    // Fills in a missing start or stop with the current time, on the lap itself, before writing.
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    // A minute sample: the minute's steps, rates and levels, whatever time it covered. Steps and
    // calories are what the minute's source gives: as counted without location, normalised to one
    // minute while location is synced (the accelerometer's, the location's or the mean of both);
    // speed in km/h, the mean altitude and worst accuracies of its fixes, beats per minute.
    struct MinuteFigures {
        float steps = 0.0f;
        float speed = 0.0f;
        float calories = 0.0f;
        float altitude = 0.0f;
        // -1 marks a minute without location.
        float hAccuracy = -1.0f;
        float vAccuracy = -1.0f;
        uint32_t heartrate = 0;
    };

    // The figures that grow as the lap is counted: what a save writes in their place when it
    // adds figures the live lap does not hold yet.
    struct Growing {
        uint32_t stepsWalk = 0;
        float distanceWalk = 0.0f;
        float caloriesWalk = 0.0f;
        platform::Date start;
        platform::Date stop;
        // The minute in progress, written as the last sample of each series; none writes the
        // series as they are.
        std::optional<MinuteFigures> minute;
    };
    // The figures after addSteps(), addDistance() and addCalories() of these amounts, start and
    // stop moved as those would move them (all zero moves nothing); the lap itself stays as it is.
    Growing growingWith(uint32_t steps, float meters, float calories) const;
    void encodeWithCoder(platform::KeyedArchiver& coder, const Growing& growing) const;

    uint32_t getTime() const;
    float getDistance() const;
    float getCalories() const;
    uint32_t getSteps() const;

    // Growing the totals also moves the lap's start (until it has covered some distance) and stop.
    void setStartStop();
    void addSteps(uint32_t steps);
    void addCalories(float value);
    void addDistance(float meters);
    void addTime(double seconds);

    // The per-minute series and the track only append.
    void addCaloriesAvg(float value);
    void addSpeedAvg(float value);
    void addStepsAvg(uint32_t value);
    // One sample to each of the seven series; the steps, as the other figures, in whole numbers.
    void addMinute(const MinuteFigures& figures);
    // The last sample's figures; a series without one gives MinuteFigures' own.
    MinuteFigures lastMinute() const;
    void addLocation(const platform::Location& location);
    void addAltitudeAvg(float value);
    void addHAccuracy(float value);
    void addVAccuracy(float value);
    void addHeartrate(uint32_t bpm);

    uint32_t getRecentPulse() const;
    bool hasHeartbeatRecords() const;
    bool hasAltitudes() const;

    double timeStand = 0.0;
    double timeWalk = 0.0;
    double timeJog = 0.0;
    double timeRun = 0.0;
    float distanceWalk = 0.0f;
    float distanceJog = 0.0f;
    float distanceRun = 0.0f;
    float caloriesStand = 0.0f;
    float caloriesWalk = 0.0f;
    float caloriesJog = 0.0f;
    float caloriesRun = 0.0f;
    uint32_t stepsWalk = 0;
    uint32_t stepsJog = 0;
    uint32_t stepsRun = 0;
    // Steps added since the last minute sample: while there are any, a minute is in progress even
    // if it has covered no time yet. Not stored.
    uint32_t unsampledSteps = 0;
    std::vector<float> calories;
    std::vector<float> speeds;
    std::vector<uint32_t> steps;
    std::vector<platform::Location> locations;
    std::vector<uint32_t> altitudes;
    std::vector<uint32_t> hAccuracies;
    std::vector<uint32_t> vAccuracies;
    std::vector<uint32_t> heartrates;
    mutable std::optional<platform::Date> start;
    mutable std::optional<platform::Date> stop;
    std::optional<std::string> notes;
    int32_t feelingType = 0;
    int32_t weatherType = 0;
    int32_t terrainType = 0;

private:
    // Whether a heart rate given with that many calorie samples is appended.
    bool takesHeartrate(size_t calorieSamples) const;
};
