#pragma once

// The figures the History tables, the period reports and the CSV export derive from a record's
// totals, in single precision as the records keep them. Zero rules compare exactly with 0: no
// active time gives 0 for speed and the two rates, no distance gives 0 for pace.

#include <cstdint>
#include <string>
#include <vector>

class Day;
class Lap;

struct RecordTotals {
    uint32_t steps = 0;
    float meters = 0.0f;
    uint32_t seconds = 0;
    float calories = 0.0f;

    static RecordTotals of(const Day& day);
    static RecordTotals of(const Lap& lap);
};

struct RecordFigures {
    float distance = 0.0f; // km or miles
    float minutes = 0.0f;
    float speed = 0.0f;       // km/h or mph
    float pace = 0.0f;        // min/km or min/mile
    float calorieRate = 0.0f; // Cal/min
    float stepRate = 0.0f;    // steps/min
};

RecordFigures deriveFigures(const RecordTotals& totals, bool metric);

// The Totals and Averages rows of the Today, Day and Lap tables (four each).
std::vector<std::string> totalsRows(const RecordTotals& totals, bool metric);
std::vector<std::string> averagesRows(const RecordTotals& totals, bool metric);

// A lap row of the Today or Day table: "Current" for today's running lap, else its start time,
// time and distance, pulse and feeling.
std::string lapRowText(const Lap& lap, bool isCurrentLap, bool metric);

// The four detail rows of the Lap table: pulse, feeling, weather, terrain.
std::vector<std::string> lapDetailRows(const Lap& lap);

// The Period table's totals and averages, from the report's totals (km, minutes).
std::vector<std::string> periodTotalsRows(float steps, float kilometres, float minutes, float calories,
                                          bool metric);
std::vector<std::string> periodAveragesRows(float steps, float kilometres, float minutes, float calories,
                                            bool metric);
