/*
 * Keeps one calendar day as a list of laps, sums their figures and stores the day in a file chosen
 * by its date. New measurements go to the last lap, the current one, so the list must never be
 * empty while the day is in use. Both forms of save() skip a day not worth a file and write
 * through writeGrowing, which reuses its archive while the recorded tracks have only grown;
 * saveEdits() writes the day or removes its file. Once m_ended is set, none of them stores
 * anything.
 */
#include "model/Day.h"

#include "model/NumericCasts.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/CivilDate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {
// Days that covered no more than this many metres are not worth a file.
constexpr float kSaveThreshold = 0.0002f;

// The current lap with figures the live lap does not hold yet.
class GrownLap : public platform::Coding {
public:
    // Keeps references only, so the lap and the growing figures must outlive this object.
    GrownLap(const Lap& lap, const Lap::Growing& growing) : m_lap(lap), m_growing(growing) {}
    // Takes the lap's own class name, so the archive shows an ordinary lap.
    std::string className() const override { return m_lap.className(); }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        m_lap.encodeWithCoder(coder, m_growing);
    }

private:
    const Lap& m_lap;
    const Lap::Growing& m_growing;
};

// A day as saved: its laps, the last one grown by what is pending.
class DaySnapshot : public platform::Coding {
public:
    // Borrows the day's laps and puts the grown one in the last place, which needs at least one
    // lap. The list points into this object itself, so a copy would still refer to the original's
    // m_grownLap.
    DaySnapshot(const Day& day, const Lap::Growing& growing) : m_grownLap(day.getCurrentLap(), growing) {
        for (const auto& lap : day.laps)
            m_laps.push_back(lap.get());
        m_laps.back() = &m_grownLap;
    }
    std::string className() const override { return "Day"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        // The key must stay the one that Day's decoding constructor reads.
        coder.encodeObjects("laps", m_laps);
    }

private:
    GrownLap m_grownLap;
    std::vector<const platform::Coding*> m_laps;
};
} // namespace

CalendarDate CalendarDate::of(platform::Date date) {
    const platform::DateComponents local = platform::Calendar::components(date);
    return {local.year, local.month, local.day};
}

// Worked out at each call, so the same date can give another instant after the time zone changes.
platform::Date CalendarDate::midnight() const {
    return platform::Calendar::localDate(year, month, day);
}

// Goes through a plain day count, so month ends and leap years roll over and no time zone or clock
// change matters: 2024-02-28 plus 2 is 2024-03-01.
CalendarDate CalendarDate::addingDays(int64_t days) const {
    const platform::CivilDay civil =
        platform::civilFromDays(platform::daysFromCivil(year, month, day) + days);
    return {int(civil.year), civil.month, civil.day};
}

std::string CalendarDate::text() const {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

std::optional<CalendarDate> CalendarDate::fromText(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // The whole field must be digits: from_chars takes no spaces or plus sign, and the end check
    // refuses a partial read such as "1a". It does accept a minus, which the lower bounds below
    // turn away.
    const auto number = [&](size_t from, size_t length) -> std::optional<int> {
        int value = 0;
        const char* end = text.data() + from + length;
        const auto read = std::from_chars(text.data() + from, end, value);
        if (read.ec != std::errc() || read.ptr != end)
            return std::nullopt;
        return value;
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (!year || !month || !day || *year < 1)
        return std::nullopt;
    // A day the calendar has comes back from its day count unchanged.
    const CalendarDate date{*year, *month, *day};
    // The month is checked before addingDays() so that the day count is only asked about real
    // months. 2023-02-30 comes back as 2023-03-02, differs, and is refused.
    if (*month < 1 || *month > 12 || *day < 1 || date.addingDays(0) != date)
        return std::nullopt;
    return date;
}

Day::Day() : Day(CalendarDate::of(platform::now())) {}

// Starts with one empty lap, because getCurrentLap() takes the last one without checking.
Day::Day(CalendarDate date) : m_date(date) {
    laps.push_back(std::make_unique<Lap>());
}

// The archive holds laps but no date, so the day begins with today's; until m_date is set to the
// stored day's, a save would go to today's file.
Day::Day(platform::KeyedUnarchiver& coder) : m_date(CalendarDate::of(platform::now())) {
    for (auto& lap : coder.decodeObjects<Lap>("laps"))
        laps.push_back(std::make_unique<Lap>(std::move(*lap)));
    // After a failed decode the list may stay empty, so the coder has to be checked before the day
    // is used.
    if (laps.empty() && !coder.failed()) {
        platform::warn("Day files: a stored day had no laps; it starts with a new one");
        laps.push_back(std::make_unique<Lap>());
    }
}

void Day::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeObjects("laps", laps);
}

uint32_t Day::getTime() const {
    return sumOverLaps(&Lap::getTime);
}
float Day::getDistance() const {
    return sumOverLaps(&Lap::getDistance);
}
float Day::getCalories() const {
    return sumOverLaps(&Lap::getCalories);
}
uint32_t Day::getSteps() const {
    return sumOverLaps(&Lap::getSteps);
}

// The laps are held by pointer, so this reference survives newLap() and ends only when the lap
// itself is destroyed.
Lap& Day::getCurrentLap() {
    return *laps.back();
}
const Lap& Day::getCurrentLap() const {
    return *laps.back();
}

void Day::newLap() {
    laps.push_back(std::make_unique<Lap>());
}

// Clears the figures and series of the current lap alone; other laps keep theirs, and so do the
// notes, feeling, weather and terrain entered on this one. Nothing is written here.
void Day::resetStats() {
    Lap& lap = getCurrentLap();
    lap.timeStand = lap.timeWalk = lap.timeJog = lap.timeRun = 0.0;
    lap.distanceWalk = lap.distanceJog = lap.distanceRun = 0.0f;
    lap.caloriesStand = lap.caloriesWalk = lap.caloriesJog = lap.caloriesRun = 0.0f;
    lap.stepsWalk = lap.stepsJog = lap.stepsRun = 0;
    lap.unsampledSteps = 0;
    lap.calories.clear();
    lap.speeds.clear();
    lap.steps.clear();
    lap.locations.clear();
    lap.hAccuracies.clear();
    lap.vAccuracies.clear();
    lap.altitudes.clear();
}

void Day::addSteps(uint32_t steps) {
    getCurrentLap().addSteps(steps);
}
void Day::addDistance(float meters) {
    getCurrentLap().addDistance(meters);
}
void Day::addTime(double seconds) {
    getCurrentLap().addTime(seconds);
}
void Day::addCalories(float value) {
    getCurrentLap().addCalories(value);
}
void Day::addCaloriesAvg(float value) {
    getCurrentLap().addCaloriesAvg(value);
}
void Day::addSpeedAvg(float value) {
    getCurrentLap().addSpeedAvg(value);
}
void Day::addStepsAvg(float value) {
    // The fraction is dropped, so an average of 92.7 is recorded as 92.
    getCurrentLap().addStepsAvg(truncateToUInt32(value));
}
void Day::addMinute(const Lap::MinuteFigures& figures) {
    getCurrentLap().addMinute(figures);
}
void Day::addLocation(const platform::Location& location) {
    getCurrentLap().addLocation(location);
}
void Day::addAltitudeAvg(float value) {
    getCurrentLap().addAltitudeAvg(value);
}
void Day::addHAccuracy(float value) {
    getCurrentLap().addHAccuracy(value);
}
void Day::addVAccuracy(float value) {
    getCurrentLap().addVAccuracy(value);
}
void Day::addHeartrate(uint32_t bpm) {
    getCurrentLap().addHeartrate(bpm);
}

// What the last save took as stable: each lap's fixes then, and the last of them, to see that a
// track was not emptied and grown again since.
struct Day::SavedTracks {
    struct Track {
        // Serves only to recognise the lap by address and is not dereferenced.
        const Lap* lap = nullptr;
        size_t count = 0;
        platform::Location last;
    };
    std::vector<Track> tracks;
    platform::GrowingArchive archive;
};

bool Day::writeGrowing(const platform::Coding& root, const std::string& path) const {
    if (!m_savedTracks)
        m_savedTracks = std::make_shared<SavedTracks>();
    SavedTracks& saved = *m_savedTracks;
    // Only the current lap grows; a saved track changed any other way starts the archive over.
    bool unchanged = saved.tracks.size() <= laps.size();
    // With 5 and 3 fixes saved, laps now holding 5, 8 and 1 pass: the first is equal, the last
    // saved one has grown, and the new lap has nothing to compare with.
    for (size_t i = 0; unchanged && i < saved.tracks.size(); ++i) {
        const SavedTracks::Track& track = saved.tracks[i];
        const auto& locations = laps[i]->locations;
        const bool last = i + 1 == saved.tracks.size();
        // The size is tested before the fix at count - 1 is read, which keeps that index in range.
        unchanged = laps[i].get() == track.lap &&
                    (last ? locations.size() >= track.count : locations.size() == track.count) &&
                    (track.count == 0 || locations[track.count - 1] == track.last);
    }
    if (!unchanged)
        saved.archive.reset();
    // Lists the fixes of all laps by address, so no track may change until the encoding is done.
    std::vector<const platform::Coding*> stable;
    saved.tracks.clear();
    for (const auto& lap : laps) {
        for (const auto& location : lap->locations)
            stable.push_back(&location);
        saved.tracks.push_back({lap.get(), lap->locations.size(),
                                lap->locations.empty() ? platform::Location() : lap->locations.back()});
    }
    // Encoding and writing end in one result, with the path added to an encoding error so that the
    // warning below reads the same for both.
    auto bytes = saved.archive.encode(root, stable);
    auto written = bytes ? platform::writeFileAtomically(path, std::move(*bytes))
                         : platform::Expected<void>(
                               platform::Error{bytes.error().code, path + ": " + bytes.error().message});
    // A day that cannot be encoded is as unsaved as one that cannot be written.
    if (!bytes)
        platform::noteFailedWrite(path, written.error());
    if (!written) {
        platform::warn("Day files: could not save " + path + " (" + written.error().message +
                       "); the next save tries again");
    }
    return written.ok();
}

// Zero in a type field counts as nothing entered. Heartbeat records count as entries too, so they
// alone keep a day without distance.
bool Day::holdsEntries(const Lap& lap) {
    return (lap.notes && !lap.notes->empty()) || lap.feelingType != 0 || lap.weatherType != 0 ||
           lap.terrainType != 0 || lap.hasHeartbeatRecords();
}

bool Day::holdsEntries() const {
    return std::any_of(laps.begin(), laps.end(), [](const auto& lap) { return holdsEntries(*lap); });
}

void Day::save() {
    // A day without distance is not stored, unless the user entered something on it.
    if (m_ended || (!(getDistance() > kSaveThreshold) && !holdsEntries()))
        return;
    writeGrowing(*this, getFilePath(m_date));
}

// Stores the day as if the pending figures had been added, while the live lap stays as it is.
void Day::save(const Pending& pending) {
    if (m_ended)
        return;
    const Lap& current = getCurrentLap();
    Lap::Growing growing = current.growingWith(pending.steps, pending.meters, pending.calories);
    growing.minute = pending.minute;
    // The day's distance as getDistance() sums it, in list order, with the grown lap last.
    float distance = 0.0f;
    // Only the walked distance is taken from the grown figures. With 0.0001 m in the lap and
    // 0.0003 m once grown, the day passes the threshold that save() without pending figures would
    // stop at.
    for (const auto& lap : laps)
        distance += lap.get() == &current ? growing.distanceWalk + current.distanceJog + current.distanceRun
                                          : lap->getDistance();
    if (!(distance > kSaveThreshold) && !holdsEntries())
        return;
    writeGrowing(DaySnapshot(*this, growing), getFilePath(m_date));
}

// True means nothing is left for this day to remove. An ended day leaves the disk alone.
bool Day::purge() {
    return m_ended || purgeDataFrom(m_date, m_date) == 0;
}

// Asks less of a day than save() does: a lap with 3 steps and no distance is stored here but
// skipped there. An ended day reports true, so the caller sees no failed save.
bool Day::saveEdits() {
    if (m_ended) {
        platform::warn("Day files: an edit of a day cleared or removed since was not stored");
        return true;
    }
    // A lap the user entered something on is worth a file as much as one that recorded something.
    const bool holdsNothing = std::all_of(laps.begin(), laps.end(), [](const auto& lap) {
        const bool recorded = lap->getDistance() != 0.0f || lap->getSteps() != 0 || lap->getTime() != 0 ||
                              lap->getCalories() != 0.0f;
        return !recorded && !holdsEntries(*lap);
    });
    if (holdsNothing)
        return purge();
    return writeArchive(*this, getFilePath(m_date));
}

// Finds the lap by address; an unknown or null pointer changes nothing, and the only lap is kept
// so that a current one remains. Erasing destroys the lap, so the caller's pointer is dead
// afterwards, and if it was the last, the one before becomes current.
void Day::removeLap(const Lap* lap) {
    auto it = std::find_if(laps.begin(), laps.end(),
                           [lap](const auto& candidate) { return candidate.get() == lap; });
    if (it == laps.end() || laps.size() == 1)
        return;
    laps.erase(it);
    // Below the threshold a save writes nothing, and the old file would bring the lap back on
    // the next load; the day's file goes instead.
    if (getDistance() > kSaveThreshold || holdsEntries())
        save();
    else
        purge();
}

bool Day::hasHeartBeats() const {
    // Searches from the newest lap back and stops at the first hit; the direction does not affect
    // the answer.
    return std::any_of(laps.rbegin(), laps.rend(),
                       [](const auto& lap) { return lap->hasHeartbeatRecords(); });
}

bool Day::hasAltitudes() const {
    return std::any_of(laps.rbegin(), laps.rend(), [](const auto& lap) { return lap->hasAltitudes(); });
}
