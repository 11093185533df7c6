#pragma once

// The Gregorian calendar in the process time zone (TZ). Local days are what the day files, the
// body series and the once-a-day checks are keyed by, so "the start of a day" must be one exact
// instant even on the days daylight saving makes awkward:
//
//   - startOfDay() answers the first instant of the local day. Where a zone skips midnight
//     (America/Sao_Paulo on 2018-11-04 went from 23:59:59 to 01:00) that is 01:00; where a clock
//     goes back, the earlier of the repeated times is the one that counts.
//   - addingDays() keeps the local clock time; a start of day stays a start of day. A clock time
//     the target day skips becomes the first moment after the gap.
//   - formatDay()/parseDay() read and write "yyyy-MM-dd" with ASCII digits whatever the locale.
//     parseDay() takes exactly that shape and a date the calendar has; anything else is an error.
//
// Dates outside roughly +-30,000 years are clamped to that range; NaN is taken as the reference
// date. The zone is read from the C library each call, so a test may setenv("TZ") + tzset().

#include "platform/foundation/Date.h"
#include "platform/foundation/Expected.h"

#include <string>
#include <string_view>

namespace platform {

struct DateComponents {
    int year = 1;    // astronomical: 0 is 1 BC
    int month = 1;   // 1-12
    int day = 1;     // 1-31
    int hour = 0;    // 0-23
    int minute = 0;  // 0-59
    int second = 0;  // 0-60 (whole seconds)
    int weekday = 1; // 1 Sunday ... 7 Saturday, as the platform numbers them

    bool operator==(const DateComponents&) const = default;
};

class Calendar {
public:
    static DateComponents components(Date date);
    // The first moment at or after the given local clock time (out-of-range fields carry over:
    // month 13 is January of the next year, day 0 the last day of the previous month).
    static Date localDate(int year, int month, int day, int hour = 0, int minute = 0, double second = 0.0);

    static Date startOfDay(Date date);
    static bool isSameDay(Date a, Date b) { return startOfDay(a) == startOfDay(b); }
    static Date addingDays(Date date, int days);

    static std::string formatDay(Date date);
    static Expected<Date> parseDay(std::string_view text);
};

} // namespace platform
