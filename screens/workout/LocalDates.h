#pragma once

// Dates and times as the screens write them, in the styles of the user's locale: the short,
// medium, long and full date styles and the short time style. Only a few locales have their own
// patterns (US English, other English, German); every other locale reads day first with
// four-digit years and a 24-hour clock.

#include "platform/foundation/Date.h"

#include <string>

enum class DateStyle { None, Short, Medium, Long, Full };

struct CalendarDate;

std::string formatLocalDate(platform::Date date, DateStyle dateStyle, DateStyle timeStyle = DateStyle::None);
// A calendar date itself, whatever day the time zone in force makes of its instants.
std::string formatLocalDate(const CalendarDate& date, DateStyle dateStyle);
