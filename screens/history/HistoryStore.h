#pragma once

// What the History tab does to the stored days: reading one day file for a report, and the
// explicit edits (notes, removing a lap, clearing a day) that must reach the file.
//
// An edit the user made is written whatever the day's distance; a day left with nothing worth
// keeping has its file removed instead, so an old file never brings the edit back. A stored day
// is always addressed by its calendar date, never by its laps' times or an instant: a day that
// could not be read has a new lap dated now, and an instant names another date after a change of
// time zone.

#include "screens/workout/EditedDays.h"

#include <memory>

class Config;
class Day;
class Lap;
struct CalendarDate;

namespace history {

// The record of that date (the one the engine or another screen holds, if any), or null when
// none is alive and there is no readable file (an unreadable file is moved aside by the store).
std::shared_ptr<Day> loadStoredDay(CalendarDate date);

// The edits reach the file as every hand-made edit does.
using edits::removeStoredDay;
using edits::writeEditedDay;

// Removes a lap the user cleared from a stored day. A day's only lap stays (there is always a
// lap) but is emptied, since the user asked for its figures to go. False (logged) when the file
// could not be written or removed.
bool clearLapOfStoredDay(Day& day, const Lap& lap);

} // namespace history
