#include "model/DayRecords.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"

#include <map>
#include <mutex>

namespace {

struct Records {
    std::mutex mutex;
    // By the home too: a record belongs to the files it came from.
    std::map<std::pair<std::string, CalendarDate>, std::weak_ptr<Day>> byDate;
};

Records& records() {
    static Records shared;
    return shared;
}

std::pair<std::string, CalendarDate> keyOf(CalendarDate date) {
    return {platform::Home::documents(), date};
}

// Under the lock: the live record, or null; expired entries go.
std::shared_ptr<Day> liveLocked(Records& all, CalendarDate date) {
    auto it = all.byDate.find(keyOf(date));
    if (it == all.byDate.end())
        return nullptr;
    if (auto day = it->second.lock())
        return day;
    all.byDate.erase(it);
    return nullptr;
}

} // namespace

std::shared_ptr<Day> DayRecords::of(CalendarDate date) {
    Records& all = records();
    const std::lock_guard lock(all.mutex);
    if (auto day = liveLocked(all, date))
        return day;
    std::shared_ptr<Day> day = Day::loadDay(date);
    all.byDate[keyOf(date)] = day;
    return day;
}

std::shared_ptr<Day> DayRecords::stored(CalendarDate date) {
    Records& all = records();
    const std::lock_guard lock(all.mutex);
    if (auto day = liveLocked(all, date))
        return day;
    const std::string path = Day::getFilePath(date);
    if (!platform::FileManager::fileExists(path))
        return nullptr;
    std::shared_ptr<Day> day = Day::loadDay(date);
    // The store answers an unreadable file with a new empty day and moves the file aside.
    if (!platform::FileManager::fileExists(path))
        return nullptr;
    all.byDate[keyOf(date)] = day;
    return day;
}

std::shared_ptr<Day> DayRecords::fresh(CalendarDate date) {
    Records& all = records();
    const std::lock_guard lock(all.mutex);
    auto day = std::make_shared<Day>(date);
    all.byDate[keyOf(date)] = day;
    return day;
}

void DayRecords::forget(CalendarDate date) {
    Records& all = records();
    const std::lock_guard lock(all.mutex);
    all.byDate.erase(keyOf(date));
}

bool DayRecords::isRecordOfItsDate(const Day& day) {
    Records& all = records();
    const std::lock_guard lock(all.mutex);
    return liveLocked(all, day.date()).get() == &day;
}
