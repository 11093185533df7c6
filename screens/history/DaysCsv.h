#pragma once

// The CSV table of a range of days that the History tab mails as "ExportedDays.csv": a header,
// an empty line, today's row when the range ends today, then the stored days of the range,
// newest first. Fields are joined by the user's separator (";" where the decimal separator is
// ","), numbers in the user's locale, lines end in CR LF, and a field holding the separator, a
// quote or a line break is quoted as RFC 4180 does.

#include "model/Day.h"
#include "platform/foundation/Date.h"

#include <string>
#include <vector>

struct DaysCsvOptions {
    std::string separator = ",";
    bool metric = true;
};

// start and end are local midnights; archivesNewestFirst the stored days other than today; today
// the live record, or null.
std::string buildDaysCsv(platform::Date start, platform::Date end,
                         const std::vector<CalendarDate>& archivesNewestFirst, const Day* today,
                         const DaysCsvOptions& options);

// One field, quoted when it must be: a translated header or a locale's date holding the separator,
// a quote or a line break would otherwise shift every column after it.
std::string csvField(const std::string& text, const std::string& separator);
