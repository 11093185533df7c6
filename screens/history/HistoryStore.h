#pragma once

// What the History tab does to the stored days: reading one day file for a report, and the
// explicit edits (notes, removing a lap, clearing a day) that must reach the file.
//
// An edit the user made is written whatever the day's distance; a day left with nothing worth
// keeping has its file removed instead, so an old file never brings the edit back. A stored day
// is always addressed by the date it was opened from, never by its laps' times: a day that could
// not be read has a new lap dated now, and clearing it must not touch today's file.

#include "platform/foundation/Date.h"
#include "screens/workout/EditedDays.h"

#include <memory>

class Config;
class Day;
class Lap;

namespace history {

// The stored day of that date, or null when there is no file or it cannot be read (an unreadable
// file is moved aside by the store).
std::unique_ptr<Day> loadStoredDay(platform::Date date);

// The edits reach the file as every hand-made edit does.
using edits::removeStoredDay;
using edits::storedDateOf;
using edits::writeEditedDay;

// Removes a lap the user cleared from a stored day. A day's only lap stays (there is always a
// lap) but is emptied, since the user asked for its figures to go. False (logged) when the file
// could not be written or removed.
bool clearLapOfStoredDay(Day& day, const Lap& lap, platform::Date date);

} // namespace history
