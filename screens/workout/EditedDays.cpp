#include "screens/workout/EditedDays.h"

#include "model/Config.h"
#include "model/Day.h"
#include "model/DayRecords.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace edits {

namespace {

// What the user entered by hand (notes, the three ratings, a pulse) is worth a file as much as
// what was recorded: a day holding only that must not be taken for an empty one and deleted.
bool lapHoldsNothing(const Lap& lap) {
    const bool recorded =
        lap.getDistance() != 0.0f || lap.getSteps() != 0 || lap.getTime() != 0 || lap.getCalories() != 0.0f;
    return !recorded && !Day::holdsEntries(lap);
}

bool holdsNothing(const Day& day) {
    return std::all_of(day.laps.begin(), day.laps.end(),
                       [](const auto& lap) { return lapHoldsNothing(*lap); });
}

} // namespace

bool writeEditedDay(const Day& day) {
    if (holdsNothing(day))
        return removeStoredDay(day.date());
    const std::string path = Day::getFilePath(day.date());
    auto written = platform::archiveRootObjectToFile(day, path);
    if (!written)
        platform::log("Day edits: could not save " + path + " (" + written.error().message + ")");
    return written.ok();
}

bool removeStoredDay(CalendarDate date) {
    const std::string path = Day::getFilePath(date);
    if (!platform::FileManager::fileExists(path))
        return true;
    auto removed = platform::FileManager::removeItem(path);
    if (!removed) {
        // The old file would bring back what the edit cleared.
        platform::noteFailedWrite(path, removed.error());
        platform::log("Day edits: could not remove " + path + " (" + removed.error().message + ")");
    }
    return removed.ok();
}

std::function<void()> saverOfTodaysLaps(const Config& config) {
    return [&config, held = config.day] {
        if (!held || held == config.day || !DayRecords::isRecordOfItsDate(*held))
            return;
        writeEditedDay(*held);
    };
}

} // namespace edits
