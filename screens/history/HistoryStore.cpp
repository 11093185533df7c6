/*
 * Fetches stored days through DayRecords, and takes a cleared lap out of a day before
 * writeEditedDay saves it.
 */
#include "screens/history/HistoryStore.h"

#include "model/Config.h"
#include "model/Day.h"
#include "model/DayRecords.h"

#include <algorithm>

namespace history {

std::shared_ptr<Day> loadStoredDay(CalendarDate date) {
    return DayRecords::stored(date);
}

bool clearLapOfStoredDay(Day& day, const Lap& lap) {
    auto it =
        std::find_if(day.laps.begin(), day.laps.end(), [&lap](const auto& l) { return l.get() == &lap; });
    if (it == day.laps.end())
        return true;
    // Both branches destroy the Lap that `lap` refers to, so it must not be used afterwards.
    if (day.laps.size() == 1)
        day.laps.front() = std::make_unique<Lap>();
    else
        day.laps.erase(it);
    return writeEditedDay(day);
}

} // namespace history
