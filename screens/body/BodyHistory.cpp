#include "screens/body/BodyHistory.h"

#include "model/Config.h"

std::optional<float> bodyValueDaysAgo(const std::vector<BodyEntry>& entries, uint32_t days,
                                      platform::Date now) {
    const CalendarDate day = CalendarDate::of(now).addingDays(-int64_t(days));
    const BodyEntry* found = nullptr;
    const BodyEntry* oldest = nullptr;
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
