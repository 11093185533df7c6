/*
 * Writes dates and times with fixed patterns chosen in two steps: the current locale gives one of
 * four conventions, and the requested style then picks the pattern within it. One public overload
 * breaks an instant into calendar parts and can add a time. The other fills the parts from a
 * calendar date and works out the weekday itself. Both end in the same date formatter, which needs
 * month and weekday filled in whatever the style.
 */
#include "screens/workout/LocalDates.h"

#include "model/Day.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/CivilDate.h"
#include "platform/foundation/Locale.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<const char*, 12> kEnglishMonths{"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};
// Printed only in full. In UTF-8 the umlaut of "März" takes two bytes, so a cut such as %.3s,
// which counts bytes, would keep just two of its letters.
constexpr std::array<const char*, 12> kGermanMonths{"Januar",    "Februar", "März",     "April",
                                                    "Mai",       "Juni",    "Juli",     "August",
                                                    "September", "Oktober", "November", "Dezember"};
// Sunday comes first because the weekday number runs from 1 for Sunday to 7 for Saturday, and the
// index is that number less one.
constexpr std::array<const char*, 7> kEnglishDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 7> kGermanDays{"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                                 "Donnerstag", "Freitag", "Samstag"};

enum class Convention { UnitedStates, English, German, Other };

// English without a country counts as United States English, while "en" with any other country,
// such as GB, gets the day-first patterns. A language with no case of its own, such as "fr", falls
// through to Other.
Convention convention() {
    const auto locale = platform::Locale::current();
    if (locale.languageCode == "de")
        return Convention::German;
    if (locale.languageCode == "en")
        return locale.countryCode == "US" || locale.countryCode.empty() ? Convention::UnitedStates
                                                                        : Convention::English;
    // The C and POSIX locales read as the platform's default, US English.
    if (locale.languageCode.empty() || locale.languageCode == "C" || locale.languageCode == "POSIX")
        return Convention::UnitedStates;
    return Convention::Other;
}

// Text beyond 95 bytes is cut off and still terminated; the longest patterns here, such as
// "Donnerstag, 30. September 2024", stay far below that. The values go through C varargs, so they
// must be plain types like int and const char*, not std::string.
std::string printf(const char* pattern, auto... values) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Month must be 1 to 12 and weekday 1 to 7, even for styles that print neither, because the tables
// are indexed before the style is looked at.
std::string datePart(const platform::DateComponents& c, DateStyle style, Convention convention) {
    // Two-digit year for the short styles; %02d keeps the leading zero, so 2009 prints as "09".
    const int shortYear = c.year % 100;
    const char* month = kEnglishMonths[size_t(c.month - 1)];
    const char* weekday = kEnglishDays[size_t(c.weekday - 1)];
    switch (convention) {
    case Convention::UnitedStates:
        switch (style) {
        case DateStyle::Short:
            return printf("%d/%d/%02d", c.month, c.day, shortYear);
        case DateStyle::Medium:
            // %.3s keeps the first three letters of the English name: "September" becomes "Sep".
            return printf("%.3s %d, %d", month, c.day, c.year);
        case DateStyle::Long:
            return printf("%s %d, %d", month, c.day, c.year);
        case DateStyle::Full:
            return printf("%s, %s %d, %d", weekday, month, c.day, c.year);
        case DateStyle::None:
            return {};
        }
        break;
    case Convention::English:
        switch (style) {
        case DateStyle::Short:
            return printf("%02d/%02d/%04d", c.day, c.month, c.year);
        case DateStyle::Medium:
            return printf("%d %.3s %d", c.day, month, c.year);
        case DateStyle::Long:
            return printf("%d %s %d", c.day, month, c.year);
        case DateStyle::Full:
            return printf("%s, %d %s %d", weekday, c.day, month, c.year);
        case DateStyle::None:
            return {};
        }
        break;
    case Convention::German: {
        const char* germanMonth = kGermanMonths[size_t(c.month - 1)];
        switch (style) {
        case DateStyle::Short:
            return printf("%02d.%02d.%02d", c.day, c.month, shortYear);
        case DateStyle::Medium:
            return printf("%02d.%02d.%04d", c.day, c.month, c.year);
        case DateStyle::Long:
            return printf("%d. %s %d", c.day, germanMonth, c.year);
        case DateStyle::Full:
            return printf("%s, %d. %s %d", kGermanDays[size_t(c.weekday - 1)], c.day, germanMonth, c.year);
        case DateStyle::None:
            return {};
        }
        break;
    }
    // Four styles share two patterns here. The long ones use the English month names, and Full
    // leaves out the weekday.
    case Convention::Other:
        switch (style) {
        case DateStyle::Short:
        case DateStyle::Medium:
            return printf("%02d/%02d/%04d", c.day, c.month, c.year);
        case DateStyle::Long:
        case DateStyle::Full:
            return printf("%d %s %d", c.day, month, c.year);
        case DateStyle::None:
            return {};
        }
        break;
    }
    return {};
}

std::string timePart(const platform::DateComponents& c, Convention convention) {
    if (convention == Convention::UnitedStates) {
        // Hours 0 and 12 both read as 12: 0:05 is "12:05 AM", 12:05 is "12:05 PM" and 15:05 is
        // "3:05 PM".
        const int hour = c.hour % 12 == 0 ? 12 : c.hour % 12;
        return printf("%d:%02d %s", hour, c.minute, c.hour < 12 ? "AM" : "PM");
    }
    return printf("%02d:%02d", c.hour, c.minute);
}

} // namespace

// Any time style but None gives the same hours and minutes. With DateStyle::None for the date, the
// time stands alone without a separator.
std::string formatLocalDate(platform::Date date, DateStyle dateStyle, DateStyle timeStyle) {
    const auto components = platform::Calendar::components(date);
    const Convention which = convention();
    std::string text = datePart(components, dateStyle, which);
    if (timeStyle != DateStyle::None) {
        if (!text.empty())
            text += which == Convention::UnitedStates ? ", " : " ";
        text += timePart(components, which);
    }
    return text;
}

std::string formatLocalDate(const CalendarDate& date, DateStyle dateStyle) {
    platform::DateComponents components;
    components.year = date.year;
    components.month = date.month;
    components.day = date.day;
    // Day 0 of the count, 1970-01-01, was a Thursday: weekday 5 where Sunday is 1.
    const int64_t days = platform::daysFromCivil(date.year, date.month, date.day);
    // The remainder of a negative count is negative in C++, so 11, which is 4 for Thursday plus a
    // full week, keeps the sum positive. Day 0 gives 11 % 7 + 1 = 5, Thursday; day -1 gives 10 % 7
    // + 1 = 4, Wednesday.
    components.weekday = int((days % 7 + 11) % 7) + 1;
    return datePart(components, dateStyle, convention());
}
