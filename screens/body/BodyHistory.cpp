#include "screens/body/BodyHistory.h"

#include "platform/foundation/Calendar.h"

#include <algorithm>
#include <limits>

std::optional<float> bodyValueDaysAgo(const std::vector<float>& values,
                                      const std::vector<platform::Date>& dates, uint32_t days,
                                      platform::Date now) {
    const size_t count = std::min(values.size(), dates.size());
    if (count == 0)
        return std::nullopt;
    const int back = int(std::min<uint32_t>(days, uint32_t(std::numeric_limits<int>::max() - 1)));
    // The first moment after the day asked for: anything before it was entered on or before it.
    const platform::Date dayAfter =
        platform::Calendar::addingDays(platform::Calendar::startOfDay(now), 1 - back);
    // Entries are in order of entry; the search from the end stops at the first one old enough.
    for (size_t i = count; i-- > 0;)
        if (dates[i] < dayAfter)
            return values[i];
    return std::nullopt;
}
