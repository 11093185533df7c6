/*
 * Keeps one shared Day per home and date in a process-wide map of weak pointers, guarded by one
 * mutex. Asking for a date returns the live record or enters a new one, while clearing or removing
 * a date marks the old record ended before its entry goes. The caller's shared_ptr is what keeps a
 * record alive, so an entry whose last holder has gone counts as no record.
 */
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
    // Loading happens under the lock, so two threads asking for the same date cannot each enter a
    // day of their own.
    std::shared_ptr<Day> day = Day::loadDay(date);
    all.byDate[keyOf(date)] = day;
    return day;
}

std::shared_ptr<Day> DayRecords::stored(CalendarDate date) {
    Records& all = records();
    const std::lock_guard lock(all.mutex);
    if (auto day = liveLocked(all, date))
        return day;
    // A date without a file is answered here, because loadDay would return a new empty day for it.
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
    // Whoever still holds the old record must stop writing, or its save would replace the new
    // record's file.
    if (auto old = liveLocked(all, date))
        old->m_ended = true;
    auto day = std::make_shared<Day>(date);
    all.byDate[keyOf(date)] = day;
    return day;
}

void DayRecords::forget(CalendarDate date) {
    Records& all = records();
    const std::lock_guard lock(all.mutex);
    if (auto old = liveLocked(all, date))
        old->m_ended = true;
    all.byDate.erase(keyOf(date));
}

size_t DayRecords::remove(CalendarDate from, CalendarDate to) {
    // Reversed bounds stop here: purgeDataFrom would still remove the files of both bounds.
    if (to < from)
        return 0;
    {
        Records& all = records();
        const std::lock_guard lock(all.mutex);
        const std::string home = platform::Home::documents();
        for (auto it = all.byDate.begin(); it != all.byDate.end();) {
            const auto& [where, date] = it->first;
            if (where != home || date < from || to < date) {
                ++it;
                continue;
            }
            if (auto old = it->second.lock())
                old->m_ended = true;
            it = all.byDate.erase(it);
        }
    }
    return Day::purgeDataFrom(from, to);
}

bool DayRecords::isRecordOfItsDate(const Day& day) {
    Records& all = records();
    const std::lock_guard lock(all.mutex);
    // Addresses are compared, not dates, so an ended day fails this even when its date has a new
    // record.
    return liveLocked(all, day.date()).get() == &day;
}
