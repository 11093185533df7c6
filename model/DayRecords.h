#pragma once

// The one live record of each calendar date. The engine's day in progress, the meter's lap details
// and pulse timer and History's open day all ask here, so whoever holds a date while another
// screen or the engine reaches it again holds the same record: an edit made anywhere is an edit of
// that record, and every save of the date writes it.
//
// A record lives as long as someone holds it; the next ask after that reads the date's file again.
// A record ends when the user clears or removes its date: whoever still holds it then holds a day
// that writes nothing (Day::isEnded), so no screen can bring a cleared or removed day back.
//
//   auto today = DayRecords::of(Day::inProgress());
//   auto shown = DayRecords::stored(date); // null: no live record and no readable file

#include "model/Day.h"

#include <memory>

class DayRecords {
public:
    // The live record of the date, or else its stored day, or else a new empty day of that date.
    static std::shared_ptr<Day> of(CalendarDate date);
    // The live record of the date, or else its stored day when its file can be read; null otherwise.
    static std::shared_ptr<Day> stored(CalendarDate date);
    // A new empty record that takes the date's place: the user cleared the day. The old record
    // ends.
    static std::shared_ptr<Day> fresh(CalendarDate date);
    // Ends the date's record (its file was removed): the next ask starts from the store.
    static void forget(CalendarDate date);
    // Removes the stored days from..to, both included, for good: every record of those dates ends
    // first, then the files go. The number of files that could not be removed (each noted as a
    // failed save). The day in progress is its owner's to clear first, as a cleared today is.
    static size_t remove(CalendarDate from, CalendarDate to);
    // Whether the day is the live record of its date.
    static bool isRecordOfItsDate(const Day& day);
};
