#include "engine/run/DaysTouched.h"

#include "model/DamagedFile.h"
#include "model/Day.h"
#include "model/SettingsFile.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/mail/MailMessage.h"
#include "platform/ui/Application.h"
#include "screens/more/PlaylistArchive.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ios>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// A day file larger than this is set aside unread (DamagedFile): nothing to compare.
constexpr uintmax_t kLargestDayFile = 32u << 20;

RunTotals::Heartrate averageHeartrate(const Day& day) {
    RunTotals::Heartrate heartrate;
    uint64_t sum = 0;
    for (const auto& lap : day.laps) {
        for (uint32_t bpm : lap->heartrates) {
            if (bpm == 0)
                continue;
            sum += bpm;
            ++heartrate.minutes;
        }
    }
    if (heartrate.minutes != 0)
        heartrate.beatsPerMinute = static_cast<uint32_t>(sum / heartrate.minutes);
    return heartrate;
}

// What a keyed archive holds, whatever order its writer laid the objects out in: a digest of
// its graph from the top, each reference followed. The engine's saves and History's lay out one
// day differently, so a day rewritten as it was may change every byte. None for a graph it cannot
// follow (a reference out of range, a cycle, nesting deeper than a day's).
class ArchiveDigest {
public:
    explicit ArchiveDigest(const platform::Array& objects)
        : m_objects(objects), m_digests(objects.size()), m_visiting(objects.size(), false) {}

    std::optional<size_t> of(const platform::Value& value, int depth = 0) {
        if (depth > kDeepest)
            return std::nullopt;
        size_t digest = mixed(kSeed, static_cast<size_t>(value.type()));
        switch (value.type()) {
        case platform::Value::Type::Boolean:
            return mixed(digest, value.asBoolean());
        case platform::Value::Type::Integer:
            return mixed(digest, static_cast<size_t>(value.asInteger()));
        case platform::Value::Type::Real:
            return mixed(digest, std::hash<double>{}(value.asReal()));
        case platform::Value::Type::String:
            return mixed(digest, std::hash<std::string>{}(value.asString()));
        case platform::Value::Type::Date:
            return mixed(digest, std::hash<double>{}(value.asDate().timeIntervalSinceReferenceDate()));
        case platform::Value::Type::Data: {
            const auto& bytes = value.asData();
            return mixed(digest, std::hash<std::string_view>{}(std::string_view(
                                     reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        }
        case platform::Value::Type::Array:
            for (const auto& item : value.asArray()) {
                const auto inner = of(item, depth + 1);
                if (!inner)
                    return std::nullopt;
                digest = mixed(digest, *inner);
            }
            return mixed(digest, value.asArray().size());
        case platform::Value::Type::Dictionary:
            for (const auto& [key, item] : value.asDictionary()) {
                const auto inner = of(item, depth + 1);
                if (!inner)
                    return std::nullopt;
                digest = mixed(mixed(digest, std::hash<std::string>{}(key)), *inner);
            }
            return mixed(digest, value.asDictionary().size());
        case platform::Value::Type::Uid:
            return object(value.asUid().value, depth);
        default:
            return digest;
        }
    }

private:
    // A day nests a few levels (day, laps, lap, its lists, their numbers, each with its class).
    static constexpr int kDeepest = 64;
    static constexpr size_t kSeed = 0x9e3779b97f4a7c15u;
    static size_t mixed(size_t digest, size_t value) {
        return digest ^ (value + kSeed + (digest << 6) + (digest >> 2));
    }
    // An object referenced from many places is followed once.
    std::optional<size_t> object(uint64_t uid, int depth) {
        if (uid >= m_objects.size() || m_visiting[uid])
            return std::nullopt;
        if (!m_digests[uid]) {
            m_visiting[uid] = true;
            m_digests[uid] = of(m_objects[uid], depth + 1);
            m_visiting[uid] = false;
            if (!m_digests[uid])
                return std::nullopt;
        }
        return m_digests[uid];
    }

    const platform::Array& m_objects;
    std::vector<std::optional<size_t>> m_digests;
    std::vector<bool> m_visiting;
};

// The archive's graph, or none where `bytes` is no keyed archive.
std::optional<size_t> archiveDigest(const std::string& bytes) {
    if (bytes.rfind("bplist", 0) != 0)
        return std::nullopt;
    const auto tree = platform::parsePropertyList(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                  bytes.size(), platform::kLongestArchivedArray);
    if (!tree || !tree->isDictionary())
        return std::nullopt;
    const platform::Value* objects = tree->find("$objects");
    const platform::Value* top = tree->find("$top");
    if (!objects || !objects->isArray() || !top)
        return std::nullopt;
    return ArchiveDigest(objects->asArray()).of(*top);
}

} // namespace

DaysTouched::DaysTouched() : m_filesBefore(dayFiles()), m_contentBefore(contents(m_filesBefore)) {
    note();
    m_token = platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::Application::kSignificantTimeChange, [this](auto&) { note(); });
}

void DaysTouched::note() {
    const CalendarDate day = CalendarDate::of(Day::inProgress().midnight());
    if (find(day))
        return;
    std::error_code error;
    const std::string file = Day::getFilePath(day);
    const auto before = fs::last_write_time(file, error);
    m_days.push_back(seen(day, error ? std::nullopt : std::optional(before), true));
    // Read while the file is as the run found it, which the launch's day always is. A stored day
    // the clock reaches later (set back to it) is noted as it is reached; one the engine wrote
    // before that counts no earlier steps.
    if (!error && !changed(file, before))
        m_days.back().earlierSteps = stepsIn(file);
}

void DaysTouched::clearedByUser(CalendarDate day, uint64_t steps) {
    Seen* cleared = find(day);
    if (!cleared) {
        m_changed.push_back(seen(day, before(Day::getFilePath(day)), false));
        cleared = &m_changed.back();
    }
    cleared->cleared = true;
    cleared->clearedSteps += steps;
    std::error_code error;
    if (!fs::exists(cleared->file, error))
        cleared->removed = true;
}

bool DaysTouched::namedByTheRun(const std::string& file) {
    if (auto date = Day::fileNameToDate(file); date && file == Day::getFilePath(*date))
        return true;
    if (file == settingsFilePath() || file == PlaylistArchive::path())
        return true;
    const std::string folder = fs::path(file).parent_path().string();
    return folder == platform::MailMessage::outboxFolder() || folder == platform::MailMessage::draftsFolder();
}

std::optional<platform::Error> DaysTouched::unsaved() {
    if (auto unread = DamagedFile::firstUnreadable())
        return unread;
    for (const auto& [file, failed] : platform::failedWrites())
        if (auto date = Day::fileNameToDate(file); date && file == Day::getFilePath(*date))
            return platform::Error{failed.code, "the day " + platform::Calendar::formatDay(date->midnight()) +
                                                    " could not be stored: " + failed.message};
    for (const auto& [file, failed] : platform::failedWrites()) {
        if (file == settingsFilePath())
            return platform::Error{failed.code, "the settings could not be stored: " + failed.message};
        if (file == PlaylistArchive::path())
            return platform::Error{failed.code, "the playlist could not be stored: " + failed.message};
    }
    // A mail the user sent or saved that its folder could not take is lost: the run did not do
    // what it was asked.
    for (const auto& [file, failed] : platform::failedWrites()) {
        const std::string folder = fs::path(file).parent_path().string();
        if (folder == platform::MailMessage::outboxFolder())
            return platform::Error{failed.code,
                                   "the mail could not be put into the outbox: " + failed.message};
        if (folder == platform::MailMessage::draftsFolder())
            return platform::Error{failed.code, "the mail could not be saved as a draft: " + failed.message};
    }
    return std::nullopt;
}

DaysTouched::Seen DaysTouched::seen(CalendarDate day, std::optional<fs::file_time_type> before,
                                    bool reached) {
    return {platform::Calendar::formatDay(day.midnight()), day, Day::getFilePath(day), before, reached};
}

DaysTouched::Times DaysTouched::dayFiles() {
    Times files;
    std::error_code error;
    for (fs::directory_iterator it(platform::Home::documents(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string file = it->path().string();
        const auto date = Day::fileNameToDate(file);
        const auto written = fs::last_write_time(it->path(), error);
        if (date && file == Day::getFilePath(*date) && !error)
            files.emplace(file, written);
        error.clear();
    }
    return files;
}

std::optional<size_t> DaysTouched::contentOf(const std::string& file) {
    // Only what a day file can be: a pipe would never end, a device or a huge file is no day.
    std::error_code error;
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > kLargestDayFile || error)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // In blocks: a character at a time costs a fifth of a short run in the sanitized builds.
    std::string bytes;
    std::vector<char> block(1 << 16);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        bytes.append(block.data(), static_cast<size_t>(in.gcount()));
    if (in.bad())
        return std::nullopt;
    if (const auto held = archiveDigest(bytes))
        return held;
    return std::hash<std::string>{}(bytes);
}

uint64_t DaysTouched::stepsIn(const std::string& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > kLargestDayFile || error)
        return 0;
    auto day = Day::readArchive(file);
    return day ? (*day)->getSteps() : 0;
}

std::map<std::string, std::optional<size_t>> DaysTouched::contents(const Times& files) {
    std::map<std::string, std::optional<size_t>> digests;
    for (const auto& [file, written] : files)
        digests.emplace(file, contentOf(file));
    return digests;
}

bool DaysTouched::changed(const std::string& file, fs::file_time_type written) const {
    const auto earlier = before(file);
    if (!earlier)
        return true;
    if (*earlier == written)
        return false;
    const auto digest = m_contentBefore.find(file);
    return digest == m_contentBefore.end() || !digest->second || digest->second != contentOf(file);
}

std::optional<fs::file_time_type> DaysTouched::before(const std::string& file) const {
    const auto it = m_filesBefore.find(file);
    return it == m_filesBefore.end() ? std::nullopt : std::optional(it->second);
}

DaysTouched::Seen* DaysTouched::find(CalendarDate day) {
    for (auto* list : {&m_days, &m_changed})
        for (auto& seen : *list)
            if (seen.day == day)
                return &seen;
    return nullptr;
}

void DaysTouched::noteChangedFiles() {
    const Times now = dayFiles();
    std::vector<std::string> changed;
    for (const auto& [file, written] : now)
        if (this->changed(file, written))
            changed.push_back(file);
    for (const auto& [file, written] : m_filesBefore)
        if (!now.contains(file))
            changed.push_back(file);
    for (const std::string& file : changed)
        if (const auto day = Day::fileNameToDate(file); day && !find(*day))
            m_changed.push_back(seen(*day, before(file), false));
}

std::vector<RunTotals::DayTotals> DaysTouched::totals() {
    noteChangedFiles();
    std::vector<const Seen*> all;
    for (const Seen& seen : m_changed)
        all.push_back(&seen);
    std::sort(all.begin(), all.end(), [](const Seen* a, const Seen* b) { return a->day < b->day; });
    for (const Seen& seen : m_days)
        all.push_back(&seen);
    std::vector<RunTotals::DayTotals> days;
    for (const Seen* each : all) {
        const Seen& seen = *each;
        RunTotals::DayTotals totals;
        totals.date = seen.date;
        const auto day = Day::loadDay(seen.day);
        totals.steps = day->getSteps();
        totals.distanceMeters = day->getDistance();
        totals.activeSeconds = day->getTime();
        totals.calories = day->getCalories();
        totals.heartrate = averageHeartrate(*day);
        totals.dayFile = seen.file;
        std::error_code error;
        const auto after = fs::last_write_time(seen.file, error);
        // Rewritten with what it held, the file of a day the run only passed through is unchanged.
        totals.dayFileWritten = !error && changed(seen.file, after);
        totals.dayFileBefore = seen.before.has_value();
        totals.removedByUser = seen.removed;
        // What the user took from a day the run never reached, or from a file there before the
        // run that went whole, was earlier runs' too.
        totals.clearedEarlierSteps = seen.cleared && seen.before && (seen.removed || !seen.reached);
        if (seen.before)
            totals.earlierSteps = seen.reached ? seen.earlierSteps : totals.steps + seen.clearedSteps;
        days.push_back(std::move(totals));
    }
    return days;
}
