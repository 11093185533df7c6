/*
 * Builds a Day in memory from a short description of its laps. Each SampleLap becomes a Lap whose
 * totals come from its steady rates, with one sample per minute and, on request, one fix per
 * second. Finished laps move into the day in the order given.
 */
#include "screens/history/SampleDays.h"

#include "model/Day.h"

std::unique_ptr<Day> makeSampleDay(platform::Date midnight, std::initializer_list<SampleLap> laps) {
    auto day = std::make_unique<Day>(CalendarDate::of(midnight));
    day->laps.clear();
    for (const SampleLap& shape : laps) {
        auto lap = std::make_unique<Lap>();
        const platform::Date start = midnight.addingTimeInterval(shape.startHour * 3600.0);
        lap->start = start;
        lap->stop = start.addingTimeInterval(shape.minutes * 60.0);
        lap->timeWalk = shape.minutes * 60.0;
        lap->distanceWalk = shape.metersPerMinute * float(shape.minutes);
        lap->stepsWalk = shape.stepsPerMinute * uint32_t(shape.minutes);
        lap->caloriesWalk = shape.caloriesPerMinute * float(shape.minutes);
        lap->feelingType = shape.feeling;
        for (int minute = 0; minute < shape.minutes; ++minute) {
            // A little wave, so the graphs have a shape.
            const float wave = float((minute % 10) - 5) / 10.0f;
            // The wave runs from -0.5 to 0.4, so 4 calories per minute give samples from 3.5 to
            // 4.4. Over 60 minutes they add up to 237, not to the lap's total of 240.
            lap->calories.push_back(shape.caloriesPerMinute * (1.0f + wave / 4.0f));
            lap->speeds.push_back(shape.metersPerMinute * 60.0f / 1000.0f * (1.0f + wave / 5.0f));
            lap->steps.push_back(shape.stepsPerMinute);
            if (shape.altitude > 0.0f)
                lap->altitudes.push_back(uint32_t(shape.altitude + float(minute % 7)));
            if (shape.heartRate > 0)
                lap->heartrates.push_back(shape.heartRate + uint32_t(minute % 9));
        }
        if (shape.fixEverySecond) {
            const double metersPerSecond = shape.metersPerMinute / 60.0;
            lap->locations.reserve(size_t(shape.minutes) * 60);
            for (int second = 0; second < shape.minutes * 60; ++second) {
                // Metres become degrees of latitude; the longitude stays fixed, so the line runs
                // due north.
                const double north = metersPerSecond * second / 111320.0;
                lap->locations.emplace_back(platform::Coordinate{52.52 + north, 13.40}, 40.0, 5.0, 8.0,
                                            start.addingTimeInterval(second));
            }
        }
        day->laps.push_back(std::move(lap));
    }
    // An empty list still yields one blank lap.
    if (day->laps.empty())
        day->laps.push_back(std::make_unique<Lap>());
    return day;
}
