#pragma once

// What the History tab does to the stored days: reading one day file for a report, and the
// explicit edits (notes, removing a lap, clearing a day) that must reach the file.
//
// An edit the user made is written whatever the day's distance; a day left with nothing worth
// keeping has its file removed instead, so an old file never brings the edit back. A stored day
// is always addressed by the date it was opened from, never by its laps' times: a day that could
// not be read has a new lap dated now, and clearing it must not touch today's file.

#include "platform/foundation/Date.h"

#include <memory>

class Config;
class Day;
class Lap;

namespace history {

// The stored day of that date, or null when there is no file or it cannot be read (an unreadable
// file is moved aside by the store).
std::unique_ptr<Day> loadStoredDay(platform::Date date);

// Writes the day under the date, or removes the file when the day holds nothing at all.
bool writeEditedDay(const Day& day, platform::Date date);

// Removes the file of that one date; false (logged) when it was there and could not be removed.
bool removeStoredDay(platform::Date date);

// The local date the day's file is named after.
platform::Date storedDateOf(const Day& day);

// Removes a lap the user cleared from a stored day. A day's only lap stays (there is always a
// lap) but is emptied, since the user asked for its figures to go.
void clearLapOfStoredDay(Day& day, const Lap& lap, platform::Date date);

} // namespace history
