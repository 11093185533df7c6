#include "screens/workout/EditedDays.h"

#include "model/Config.h"
#include "model/Day.h"

namespace edits {

bool writeEditedDay(Day& day) {
    return day.saveEdits();
}

bool removeStoredDay(CalendarDate date) {
    // A removal that goes through ends a failure an earlier write of the file noted: the file's
    // last word is the removal.
    return Day::purgeDataFrom(date, date) == 0;
}

std::function<void()> saverOfTodaysLaps(const Config& config) {
    // A record the user cleared or removed since writes nothing (Day::saveEdits).
    return [&config, held = config.day] {
        if (held && held != config.day)
            writeEditedDay(*held);
    };
}

} // namespace edits
