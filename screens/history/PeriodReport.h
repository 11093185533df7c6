#pragma once

// The sums and per-day series of a period report over a range of calendar days. Stored days are
// read one at a time, oldest first, and dropped before the next is read, so a long range never
// holds more than one day in memory. Today's live record, when the range ends today, comes last.
//
//   PeriodReport report;
//   report.build(start, end, Day::readDaysArchives(), config.day.get());
//   report.distance;          // km
//   report.series[PeriodReport::AvgSpeed];

#include "model/Day.h"
#include "platform/foundation/Date.h"

#include <array>
#include <vector>

struct PeriodReport {
    enum Measure { Steps, Distance, Time, Cals, AvgSpeed, AvgPace, AvgCals, AvgRate, MeasureCount };

    float steps = 0.0f;
    float distance = 0.0f; // km
    float time = 0.0f;     // minutes
    float cals = 0.0f;
    // One value per day, oldest first, always metric. The arrays are emptied and refilled in
    // place, so graphs bound to them see each new report.
    std::array<std::vector<float>, MeasureCount> series;

    // start and end are local midnights; both belong to the range. archivesNewestFirst is the
    // list of stored days other than today; today is the live record, or null.
    void build(platform::Date start, platform::Date end, const std::vector<CalendarDate>& archivesNewestFirst,
               const Day* today);
    void add(const Day& day);

    // The fixed "Last N days" ranges: N calendar days ending today, whatever the clock changes
    // between them. Counted back in seconds from now, with both ends included, "Last 7 days" took
    // eight dates, and the week after a spring clock change it began a day early.
    static std::pair<platform::Date, platform::Date> lastDays(int days, platform::Date now);
};

// Whether a stored day's date lies in the inclusive range of local midnights.
inline bool dayInRange(platform::Date date, platform::Date start, platform::Date end) {
    return date == start || date == end || (date > start && date < end);
}

// Whether a calendar date lies in the inclusive range of the dates of start and end.
inline bool dayInRange(CalendarDate date, platform::Date start, platform::Date end) {
    return date >= CalendarDate::of(start) && date <= CalendarDate::of(end);
}
