#pragma once

// Writing a day the user edited by hand (notes, ratings, a pulse, a cleared lap) to its file.
//
// An edit is written whatever the day's distance; a day left with nothing worth keeping has its
// file removed instead, so an old file never brings the edit back. The day is addressed by its
// calendar date, never by its laps' times or an instant: a day that could not be read has a new
// lap dated now, and an instant names another date once the time zone changes.

#include <functional>

class Config;
class Day;
struct CalendarDate;

namespace edits {

// Writes the day under its date, or removes the file when the day holds nothing at all; a day that
// is no longer its date's record writes nothing (see Day::saveEdits).
bool writeEditedDay(Day& day);

// Removes the file of that one date; false (logged, and noted as a failed save) when it was there
// and could not be removed.
bool removeStoredDay(CalendarDate date);

// What a screen that edits a lap of today's record calls after each edit. The day in progress
// reaches its file through the autosave; a record the engine has left is written here, to its own
// date's file, unless it is no longer its date's record (the user cleared that day since).
std::function<void()> saverOfTodaysLaps(const Config& config);

} // namespace edits
