// The day-file store: one keyed archive per local day in Documents.

#include "model/DamagedFile.h"
#include "model/Day.h"
#include "model/LapCoding.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <algorithm>
#include <functional>
#include <mutex>

namespace {
constexpr std::string_view kExtension = "day-archive";
constexpr std::string_view kDottedExtension = ".day-archive";
constexpr float kSaveThreshold = 0.0002f;

std::vector<CalendarDate> listDays(bool includeToday) {
    std::vector<CalendarDate> dates;
    // Only the top level: that is where loadDay() looks, so a file anywhere else would be listed
    // and then open as an empty day, its figures read as nothing walked.
    auto names = platform::FileManager::contentsOfDirectory(platform::Home::documents());
    if (!names)
        return dates;
    const CalendarDate today = Day::inProgress();
    dates.reserve(names->size());
    for (const auto& name : *names) {
        if (platform::pathExtension(name) != kExtension)
            continue;
        auto date = Day::fileNameToDate(name);
        if (!date) {
            platform::log("Day files: skipped " + name + ", whose name is not a date");
            continue;
        }
        if (includeToday || *date != today)
            dates.push_back(*date);
    }
    std::sort(dates.begin(), dates.end(), std::greater<>());
    return dates;
}
} // namespace

CalendarDate Day::inProgress() {
    return CalendarDate::of(platform::now());
}

std::string Day::getFilePath(CalendarDate date) {
    return platform::appendingPathComponent(platform::Home::documents(),
                                            date.text() + std::string(kDottedExtension));
}

std::optional<CalendarDate> Day::fileNameToDate(std::string_view path) {
    std::string name = platform::lastPathComponent(path);
    // One extension only: "X.day-archive.day-archive" is not the file of X, which getFilePath names.
    if (name.size() >= kDottedExtension.size() &&
        name.compare(name.size() - kDottedExtension.size(), kDottedExtension.size(), kDottedExtension) == 0)
        name.erase(name.size() - kDottedExtension.size());
    auto date = platform::Calendar::parseDay(name);
    if (!date)
        return std::nullopt;
    // Read back in the zone it was parsed in, that very instant: the file's own date.
    return CalendarDate::of(*date);
}

std::vector<CalendarDate> Day::readDaysArchives() {
    return listDays(false);
}

std::vector<CalendarDate> Day::readDaysArchivesFull() {
    return listDays(true);
}

size_t Day::purgeDataFrom(CalendarDate from, CalendarDate to) {
    size_t stayed = 0;
    for (CalendarDate date : readDaysArchivesFull()) {
        // Reversed bounds take only the bounds.
        if (!(date == from || date == to || (date > from && date < to)))
            continue;
        const std::string path = getFilePath(date);
        // A removal that goes through clears a failure an earlier try noted.
        if (auto removed = platform::removeWrittenFile(path); !removed) {
            // The file would bring the cleared day back at the next launch: as unsaved as a day
            // whose write failed.
            platform::noteFailedWrite(path, removed.error());
            platform::warn("Day files: could not remove " + path + " (" + removed.error().message + ")");
            ++stayed;
        }
    }
    return stayed;
}

std::unique_ptr<Day> Day::loadDay(CalendarDate date) {
    if (auto day = readDay(date))
        return day;
    return std::make_unique<Day>(date);
}

float Day::getCalories(CalendarDate date) {
    auto day = readDay(date);
    return day ? day->getCalories() : -1.0f;
}

bool Day::saveDay(const Day& day, CalendarDate date) {
    if (day.m_ended || (!(day.getDistance() > kSaveThreshold) && !day.holdsEntries()))
        return false;
    return writeArchive(day, getFilePath(date));
}

std::unique_ptr<Day> Day::readDay(CalendarDate date) {
    const std::string path = getFilePath(date);
    if (!platform::FileManager::fileExists(path))
        return nullptr;
    auto day = readArchive(path);
    if (day) {
        (*day)->m_date = date;
        return std::move(*day);
    }
    if (DamagedFile::unreadable(day.error())) {
        platform::warn("Day files: could not read " + path + " (" + day.error().message +
                       "); left it as it is");
        DamagedFile::noteUnreadable(day.error());
        return nullptr;
    }
    // Keep the damaged file for recovery; a later save of this date then cannot overwrite it.
    auto moved = DamagedFile::keep(path);
    platform::warn("Day files: could not decode " + path + " (" + day.error().message + ")" +
                   (moved ? "; kept it as " + *moved : "; could not move it aside"));
    return nullptr;
}

platform::Expected<std::unique_ptr<Day>> Day::readArchive(const std::string& path) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        platform::KeyedUnarchiver::registerClass<Day>("Day");
        platform::KeyedUnarchiver::registerClass<Lap>("Lap");
        platform::Location::registerClass();
    });
    const LapFileScope reading(path);
    auto day = platform::unarchiveObjectWithFile<Day>(path);
    if (!day)
        return day.error();
    return std::make_unique<Day>(std::move(**day));
}

bool Day::writeArchive(const platform::Coding& day, const std::string& path) {
    auto written = platform::archiveRootObjectToFile(day, path);
    if (!written)
        platform::warn("Day files: could not save " + path + " (" + written.error().message +
                       "); the next save tries again");
    return written.ok();
}
