#include "screens/workout/EditedDays.h"

#include "model/Config.h"
#include "model/Day.h"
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
    const bool entered = (lap.notes && !lap.notes->empty()) || lap.feelingType != 0 || lap.weatherType != 0 ||
                         lap.terrainType != 0 || lap.hasHeartbeatRecords();
    return !recorded && !entered;
}

bool holdsNothing(const Day& day) {
    return std::all_of(day.laps.begin(), day.laps.end(),
                       [](const auto& lap) { return lapHoldsNothing(*lap); });
}

} // namespace

bool writeEditedDay(const Day& day, platform::Date date) {
    if (holdsNothing(day))
        return removeStoredDay(date);
    const std::string path = Day::getFilePath(date);
    auto written = platform::archiveRootObjectToFile(day, path);
    if (!written)
        platform::log("Day edits: could not save " + path + " (" + written.error().message + ")");
    return written.ok();
}

bool removeStoredDay(platform::Date date) {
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

platform::Date storedDateOf(const Day& day) {
    return day.date().midnight();
}

std::function<void()> saverOfTodaysLaps(const Config& config) {
    return [&config, held = config.day] {
        if (!held || held == config.day)
            return;
        if (config.day && config.day->date() == held->date())
            return;
        writeEditedDay(*held, storedDateOf(*held));
    };
}

} // namespace edits
