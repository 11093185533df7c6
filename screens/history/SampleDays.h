#pragma once

// Recorded days made to measure, for the sample run, the tests and the benchmark: each lap a
// steady workout with its per-minute series and, when asked, a location fix every second along
// a straight line.

#include "platform/foundation/Date.h"

#include <cstdint>
#include <memory>

class Day;

struct SampleLap {
    double startHour = 8.0; // local hours after the day's midnight
    int minutes = 60;
    uint32_t stepsPerMinute = 110;
    float metersPerMinute = 80.0f;
    float caloriesPerMinute = 4.0f;
    bool fixEverySecond = false;
    uint32_t heartRate = 0; // 0: no heart-rate samples
    float altitude = 0.0f;  // 0: no altitude samples
    int32_t feeling = 0;
};

// A day of the given laps, dated from the day's local midnight.
std::unique_ptr<Day> makeSampleDay(platform::Date midnight, std::initializer_list<SampleLap> laps);
