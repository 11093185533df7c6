#include "screens/history/HistoryStore.h"

#include "model/Config.h"
#include "model/Day.h"
#include "platform/foundation/FileManager.h"

#include <algorithm>

namespace history {

std::unique_ptr<Day> loadStoredDay(platform::Date date) {
    const std::string path = Day::getFilePath(date);
    if (!platform::FileManager::fileExists(path))
        return nullptr;
    auto day = Day::loadDay(date);
    // The store answers an unreadable file with a new empty day and moves the file aside.
    if (!platform::FileManager::fileExists(path))
        return nullptr;
    return day;
}

bool clearLapOfStoredDay(Day& day, const Lap& lap, platform::Date date) {
    auto it =
        std::find_if(day.laps.begin(), day.laps.end(), [&lap](const auto& l) { return l.get() == &lap; });
    if (it == day.laps.end())
        return true;
    if (day.laps.size() == 1)
        day.laps.front() = std::make_unique<Lap>();
    else
        day.laps.erase(it);
    return writeEditedDay(day, date);
}

} // namespace history
