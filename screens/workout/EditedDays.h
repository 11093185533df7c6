#pragma once

// Writing a day the user edited by hand (notes, ratings, a pulse, a cleared lap) to its file.
//
// An edit is written whatever the day's distance; a day left with nothing worth keeping has its
// file removed instead, so an old file never brings the edit back. The day is addressed by a date
// the caller gives, never by its laps' times alone: a day that could not be read has a new lap
// dated now, and writing it must not touch today's file.

#include "platform/foundation/Date.h"

#include <functional>

class Config;
class Day;

namespace edits {

// Writes the day under the date, or removes the file when the day holds nothing at all.
bool writeEditedDay(const Day& day, platform::Date date);

// Removes the file of that one date; false (logged) when it was there and could not be removed.
bool removeStoredDay(platform::Date date);

// The local midnight of the date the day's file is named after, in the time zone now in force.
platform::Date storedDateOf(const Day& day);

// What a screen that edits a lap of today's record calls after each edit. Today's record reaches
// its file through the autosave; once a new day has replaced it, the old record is written here,
// to its own date's file. Not when that date is the new record's too: then the user cleared
// today, and the file is the new record's.
std::function<void()> saverOfTodaysLaps(const Config& config);

} // namespace edits
