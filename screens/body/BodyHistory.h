#pragma once

// What a body series held some days ago, for the report's 7, 30 and 90-day changes. Days are
// local calendar days: the value in effect on day D is the last entry dated on or before D, so
// an entry of D itself counts whatever daylight saving did to the hours in between.

#include "platform/foundation/Date.h"

#include <cstdint>
#include <optional>
#include <vector>

// The value in effect `days` calendar days before the day of `now`; none when the series is
// empty or every entry is later. The dates run oldest first, beside the values.
std::optional<float> bodyValueDaysAgo(const std::vector<float>& values,
                                      const std::vector<platform::Date>& dates, uint32_t days,
                                      platform::Date now);
