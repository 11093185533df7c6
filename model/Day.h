#pragma once

// Everything recorded on one local calendar day: an ordered list of laps whose last one is the
// current lap, the only one that grows. A day is never without a lap.
//
// The class also keeps the day-file store: one keyed archive per day in Documents, named
// "yyyy-MM-dd.day-archive" after the local date the day began on (a loaded day: the date it was
// loaded for). That name is fixed for the day's life: a clock or time zone changed since, or a lap
// start moved past midnight by steps stored late, never sends the day into another day's file. A
// day that has covered no distance is not written, unless the user entered something on it (notes,
// a rating, a pulse). Files that cannot be decoded are moved aside
// (kept for recovery) and read as if there were no file. Days are found by their calendar date
// only, never by an instant: an instant names another date once the time zone changes.
//
//   auto today = Day::loadDay(Day::inProgress());
//   today->addSteps(12);
//   today->addDistance(8.5f);
//   today->save();

#include "model/Lap.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Expected.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A local calendar date as a day file names it, whatever time zone is in force later.
struct CalendarDate {
    int year = 1;
    int month = 1;
    int day = 1;

    // The local date of the instant in the time zone now in force.
    static CalendarDate of(platform::Date date);
    // Its first instant in the time zone now in force.
    platform::Date midnight() const;
    // The date that many days later (earlier when negative), by the calendar.
    CalendarDate addingDays(int64_t days) const;
    // "yyyy-MM-dd", as the day files are named, and back; no time zone takes part.
    std::string text() const;
    static std::optional<CalendarDate> fromText(std::string_view text);
    auto operator<=>(const CalendarDate&) const = default;
};

class Day : public platform::Coding {
public:
    // A new day of today's date, or of the given date.
    Day();
    explicit Day(CalendarDate date);
    // A stored day without laps gets one new lap, so there is always a current lap.
    explicit Day(platform::KeyedUnarchiver& coder);
    // The laps are shared with the screens that show them: a copy would share them too.
    Day(const Day&) = delete;
    Day& operator=(const Day&) = delete;
    Day(Day&&) = default;
    Day& operator=(Day&&) = default;

    std::string className() const override { return "Day"; }
    // Nothing to let go: the laps go with the day.
    void deInit() {}
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    uint32_t getTime() const;
    float getDistance() const;
    float getCalories() const;
    uint32_t getSteps() const;

    // The date the day is stored under.
    CalendarDate date() const { return m_date; }

    Lap& getCurrentLap();
    const Lap& getCurrentLap() const;
    void newLap();
    void resetStats();

    void addSteps(uint32_t steps);
    void addDistance(float meters);
    void addTime(double seconds);
    void addCalories(float value);
    void addCaloriesAvg(float value);
    void addSpeedAvg(float value);
    void addStepsAvg(float value);
    void addMinute(const Lap::MinuteFigures& figures);
    void addLocation(const platform::Location& location);
    void addAltitudeAvg(float value);
    void addHAccuracy(float value);
    void addVAccuracy(float value);
    void addHeartrate(uint32_t bpm);

    // Figures counted but not yet in the current lap (the engine holds them back for its next
    // window). A save with them writes the current lap as if they had been added to it; the live
    // lap stays as it is.
    struct Pending {
        uint32_t steps = 0;
        float meters = 0.0f;
        float calories = 0.0f;
        // The minute in progress, written as the series' last sample; none when no minute runs.
        std::optional<Lap::MinuteFigures> minute;
    };

    void save();
    void save(const Pending& pending);
    // Removes the day's file; false when it could not be removed (noted as a failed save).
    bool purge();
    // Writes what the user edited by hand (notes, ratings, a pulse, a cleared lap) whatever the
    // day's distance; a day left holding nothing at all has its file removed instead, so an old
    // file never brings the edit back. False (logged, noted as a failed save) when the file could
    // not be written or removed.
    bool saveEdits();
    // Whether the day has stopped being its date's record: the user cleared or removed that date
    // since (see DayRecords). Such a day writes and removes nothing: its date's file belongs to the
    // date's new record, or stays gone. Every save, edit and purge above asks here.
    bool isEnded() const { return m_ended; }
    void removeLap(const Lap* lap);

    bool hasHeartBeats() const;
    bool hasAltitudes() const;

    // The day-file store.
    // The day in progress: the local date of the clock in the time zone in force. Any change of it,
    // by the clock or by the zone, ends the day in progress; the engine, History and the run's
    // report all ask here.
    static CalendarDate inProgress();
    static std::string getFilePath(CalendarDate date);
    static std::optional<CalendarDate> fileNameToDate(std::string_view path);
    // The stored day of the date, or a new empty one when there is none (see DayRecords for the
    // record the screens and the engine share).
    static std::unique_ptr<Day> loadDay(CalendarDate date);
    static bool saveDay(const Day& day, CalendarDate date);
    // The stored dates, newest first; without or with the day in progress.
    static std::vector<CalendarDate> readDaysArchives();
    static std::vector<CalendarDate> readDaysArchivesFull();
    // The day file at `path` as it is: a damaged one is neither moved aside nor warned about, the
    // error says why it could not be read (for a message that names what a file holds).
    static platform::Expected<std::unique_ptr<Day>> readArchive(const std::string& path);
    // Removes the files of the dates from..to; the number of files that could not be removed, each
    // noted as a failed save (the file would bring the cleared day back).
    static size_t purgeDataFrom(CalendarDate from, CalendarDate to);
    static float getCalories(CalendarDate date);

    // Whether a lap holds what the user entered by hand (notes, a rating, a pulse): such a day is
    // worth its file whatever its distance.
    static bool holdsEntries(const Lap& lap);
    bool holdsEntries() const;

    // Shared with the screens that show or edit a lap, so a lap outlives its removal from the
    // list or the replacement of its day while one is on show.
    std::vector<std::shared_ptr<Lap>> laps;

private:
    // In list order, in the part's own type: float sums round as the laps come; a total stops at
    // the largest value.
    template <typename T> T sumOverLaps(T (Lap::*part)() const) const {
        T total{};
        for (const auto& lap : laps)
            total = saturatingAdd(total, ((*lap).*part)());
        return total;
    }
    CalendarDate m_date;
    // Set once by DayRecords when another record takes the date's place or the date is removed.
    bool m_ended = false;
    friend class DayRecords;
    // Today's file is saved every minute while its track grows: the fixes saved already are not
    // encoded again (see GrowingArchive).
    struct SavedTracks;
    bool writeGrowing(const platform::Coding& root, const std::string& path) const;
    mutable std::shared_ptr<SavedTracks> m_savedTracks;
    static std::unique_ptr<Day> readDay(CalendarDate date);
    static bool writeArchive(const platform::Coding& day, const std::string& path);
};
