/*
 * Gathers the figures of one lap: running totals of steps, distance, time and calories, and series
 * of samples that addMinute extends together. Adding to a total writes its walk part and first
 * moves the lap's start and stop; the getters sum walk, jog and run. Adding a sample leaves totals
 * and times alone, so a caller feeds both.
 */
#include "model/Lap.h"

#include "model/NumericCasts.h"
#include "platform/foundation/Clock.h"

#include <algorithm>

namespace {
// Below this many metres walked the lap has not really begun, so its start keeps following.
constexpr double kStartedDistance = 0.0002;
} // namespace

Lap::Lap() : start(platform::now()), stop(platform::now()) {}

// 10.6 s walked and 10.6 s jogged give 20, not 21.
uint32_t Lap::getTime() const {
    // Each part drops its own fraction of a second, as the stored whole seconds do.
    return saturatingAdd(saturatingAdd(truncateToUInt32(timeWalk), truncateToUInt32(timeJog)),
                         truncateToUInt32(timeRun));
}

float Lap::getDistance() const {
    return saturatingAdd(saturatingAdd(distanceWalk, distanceJog), distanceRun);
}

float Lap::getCalories() const {
    return saturatingAdd(saturatingAdd(caloriesWalk, caloriesJog), caloriesRun);
}

uint32_t Lap::getSteps() const {
    return saturatingAdd(saturatingAdd(stepsWalk, stepsJog), stepsRun);
}

// Called before the adder changes its total, so the first addDistance(5) still sees 0 m and sets
// the start to now; later calls leave the start alone. Steps, calories or time without distance
// keep moving it.
void Lap::setStartStop() {
    if (static_cast<double>(distanceWalk) < kStartedDistance)
        start = platform::now();
    stop = platform::now();
}

// Works out what the lap would hold after the additions without changing it. With 100 m walked and
// 8.5 more, the start stays and the stop becomes now.
Lap::Growing Lap::growingWith(uint32_t n, float meters, float value) const {
    const platform::Date now = platform::now();
    Growing growing{stepsWalk + n,       distanceWalk + meters, caloriesWalk + value,
                    start.value_or(now), stop.value_or(now),    std::nullopt};
    // Nothing to add moves nothing: a save of an idle lap writes the lap as it is.
    if (n == 0 && meters == 0.0f && value == 0.0f)
        return growing;
    growing.stop = now;
    // Each adder moves the start while the distance it sees is below the mark.
    if (static_cast<double>(distanceWalk) < kStartedDistance ||
        static_cast<double>(growing.distanceWalk) < kStartedDistance)
        growing.start = now;
    return growing;
}

void Lap::addSteps(uint32_t n) {
    setStartStop();
    stepsWalk += n;
    // Counts the steps since the last minute sample; addMinute sets it back to zero.
    unsampledSteps = saturatingAdd(unsampledSteps, n);
}

void Lap::addCalories(float value) {
    setStartStop();
    caloriesWalk += value;
}

void Lap::addDistance(float meters) {
    setStartStop();
    distanceWalk += meters;
}

void Lap::addTime(double seconds) {
    setStartStop();
    timeWalk += seconds;
}

void Lap::addCaloriesAvg(float value) {
    calories.push_back(value);
}
void Lap::addSpeedAvg(float value) {
    speeds.push_back(value);
}
void Lap::addStepsAvg(uint32_t value) {
    steps.push_back(value);
}
// The calorie sample must go in before the pulse, because addHeartrate decides by the number of
// calorie samples.
void Lap::addMinute(const MinuteFigures& figures) {
    addStepsAvg(truncateToUInt32(figures.steps));
    unsampledSteps = 0;
    addSpeedAvg(figures.speed);
    addCaloriesAvg(figures.calories);
    addAltitudeAvg(figures.altitude);
    addHAccuracy(figures.hAccuracy);
    addVAccuracy(figures.vAccuracy);
    addHeartrate(figures.heartrate);
}
// Each series is checked by itself, since back() on an empty vector is undefined; an empty one
// leaves the default figure. Steps, altitude and accuracies come back as the whole numbers stored.
Lap::MinuteFigures Lap::lastMinute() const {
    MinuteFigures last;
    if (!steps.empty())
        last.steps = static_cast<float>(steps.back());
    if (!speeds.empty())
        last.speed = speeds.back();
    if (!calories.empty())
        last.calories = calories.back();
    if (!altitudes.empty())
        last.altitude = static_cast<float>(altitudes.back());
    if (!hAccuracies.empty())
        last.hAccuracy = static_cast<float>(hAccuracies.back());
    if (!vAccuracies.empty())
        last.vAccuracy = static_cast<float>(vAccuracies.back());
    if (!heartrates.empty())
        last.heartrate = heartrates.back();
    return last;
}

void Lap::addLocation(const platform::Location& location) {
    locations.push_back(location);
}
void Lap::addAltitudeAvg(float value) {
    altitudes.push_back(truncateToUInt32(value));
}
void Lap::addHAccuracy(float value) {
    hAccuracies.push_back(truncateToUInt32(value));
}
void Lap::addVAccuracy(float value) {
    vAccuracies.push_back(truncateToUInt32(value));
}

// With exactly one calorie sample, a reading is refused once the lap holds one. If 80 came before
// the first minute's sample, that minute's 90 is dropped and the second minute's reading is taken.
bool Lap::takesHeartrate(size_t calorieSamples) const {
    // In the lap's first minute only the first reading counts.
    return calorieSamples != 1 || heartrates.empty();
}

void Lap::addHeartrate(uint32_t bpm) {
    if (takesHeartrate(calories.size()))
        heartrates.push_back(bpm);
}

// Zeros count as no reading and are passed over: 120, 0, 0 gives 120. With no other value the
// result is 0.
uint32_t Lap::getRecentPulse() const {
    for (auto it = heartrates.rbegin(); it != heartrates.rend(); ++it) {
        if (*it != 0)
            return *it;
    }
    return 0;
}

bool Lap::hasHeartbeatRecords() const {
    return std::any_of(heartrates.begin(), heartrates.end(), [](uint32_t rate) { return rate != 0; });
}

// Altitudes are stored without their fraction, so a series holding only 0.8 counts as having none.
bool Lap::hasAltitudes() const {
    return std::any_of(altitudes.begin(), altitudes.end(), [](uint32_t altitude) { return altitude > 0; });
}
