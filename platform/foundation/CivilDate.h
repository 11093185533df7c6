#pragma once

// Days since 1970-01-01 of a proleptic Gregorian date, and back: the one day count under the
// calendar and the XML property lists' dates. Valid far beyond any year a date can hold.

#include <cstdint>

namespace platform {

struct CivilDay {
    int64_t year;
    int month; // 1-12
    int day;   // 1-31
};

int64_t daysFromCivil(int64_t year, int64_t month, int64_t day);
CivilDay civilFromDays(int64_t days);

} // namespace platform
