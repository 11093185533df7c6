#include "screens/body/BodyHistory.h"

#include "model/Config.h"

std::optional<float> bodyValueDaysAgo(const std::vector<BodyEntry>& entries, uint32_t days,
                                      platform::Date now) {
    // Calendar days back, not seconds: across a daylight-saving change a target in seconds lies
    // an hour off the day's midnight and picks the entry of the wrong day.
    const CalendarDate day = CalendarDate::of(now).addingDays(-int64_t(days));
    const BodyEntry* found = nullptr;
    const BodyEntry* oldest = nullptr;
    // Every entry is looked at, by date, for the latest on or before the day (the value in effect
    // then): the first one after it read a change as 0.0, and a clock set back leaves the dates
    // out of order, where a walk that stops at the first older date takes the wrong value.
    for (const BodyEntry& entry : entries) {
        if (entry.date <= day && (!found || entry.date >= found->date))
            found = &entry;
        if (!oldest || entry.date <= oldest->date)
            oldest = &entry;
    }
    if (!found)
        found = oldest;
    if (!found)
        return std::nullopt;
    return found->value;
}
