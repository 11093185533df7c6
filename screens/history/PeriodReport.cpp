/*
 * Turns stored days into totals and per-day values. build empties the report and passes one day
 * after another to add, which converts the units once, so that the sums and the series rest on the
 * same numbers. Averages are kept per day; the period as a whole gets sums.
 */
#include "screens/history/PeriodReport.h"

#include "model/Config.h"
#include "model/Day.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "screens/history/HistoryStore.h"

void PeriodReport::add(const Day& day) {
    const float s = static_cast<float>(day.getSteps());
    const float kilometres = day.getDistance() / 1000.0f;
    const uint32_t seconds = day.getTime();
    const float minutes = static_cast<float>(seconds) / 60.0f;
    const float k = day.getCalories();
    steps += s;
    distance += kilometres;
    time += minutes;
    cals += k;
    series[Steps].push_back(s);
    series[Distance].push_back(kilometres);
    series[Time].push_back(minutes);
    series[Cals].push_back(k);
    // Kilometres per hour: 6 km in 90 minutes give 6 / 1.5 = 4. A zero divisor yields 0, so the
    // eight series stay equally long.
    series[AvgSpeed].push_back(seconds == 0 ? 0.0f : kilometres / (minutes / 60.0f));
    series[AvgPace].push_back(kilometres == 0.0f ? 0.0f : minutes / kilometres);
    series[AvgCals].push_back(seconds == 0 ? 0.0f : k / minutes);
    series[AvgRate].push_back(seconds == 0 ? 0.0f : s / minutes);
}

void PeriodReport::build(platform::Date start, platform::Date end,
                         const std::vector<CalendarDate>& archivesNewestFirst, const Day* today) {
    steps = distance = time = cals = 0.0f;
    for (auto& values : series)
        values.clear();
    for (auto it = archivesNewestFirst.rbegin(); it != archivesNewestFirst.rend(); ++it) {
        if (!dayInRange(*it, start, end))
            continue;
        // A day that does not load adds nothing, not even zeros.
        if (auto day = history::loadStoredDay(*it))
            add(*day);
    }
    if (today && CalendarDate::of(end) == Day::inProgress())
        add(*today);
}

std::pair<platform::Date, platform::Date> PeriodReport::lastDays(int days, platform::Date now) {
    const platform::Date today = Config::stripTimeFromDate(now);
    // Both ends count: 7 days ending on the 10th start on the 4th.
    return {platform::Calendar::addingDays(today, -(days - 1)), today};
}
