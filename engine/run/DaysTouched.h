#pragma once

// The days a run touched: each day the replay reaches (the start's, every midnight's and every
// clock change's), and each other day whose file the run changed (a lap cleared or edited in
// History, a day removed in More). Made before the replay, it notes the day files as they were;
// after it, totals() reads each day as its saved file holds it.
//
//   DaysTouched days;                  // the files before the run; the launch's day noted
//   ... replay; days.note() at its end, days.clearedByUser(day) as the user clears
//   days.unsaved();                    // why a day, the settings, the playlist or a mail was not stored
//   days.totals();                     // the report's days

#include "engine/run/RunTotals.h"
#include "model/Day.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

class DaysTouched {
public:
    DaysTouched();
    DaysTouched(const DaysTouched&) = delete;
    DaysTouched& operator=(const DaysTouched&) = delete;

    // The day in progress, as the engine files it.
    void note();
    // Every day, reached or changed, as its saved file holds it: the days the run did not reach
    // (the user changed them) first, by date, then those it reached, in their order.
    std::vector<RunTotals::DayTotals> totals();
    // The user cleared `steps` of the day, or removed it. A file gone with it no longer keeps
    // earlier runs' steps.
    void clearedByUser(CalendarDate day, uint64_t steps);
    // The files unsaved() names: their failure is said once, as the run's error.
    static bool namedByTheRun(const std::string& file);
    // Why a day, an edit, the settings or the playlist could not be stored, when one could not:
    // its latest save failed. A file of the home that could not be read fails the run first: the
    // run went on without it.
    static std::optional<platform::Error> unsaved();

private:
    using Times = std::map<std::string, std::filesystem::file_time_type>;
    struct Seen {
        std::string date;
        // By its calendar date, not an instant: the zone in force at the end may put that
        // instant on another date.
        CalendarDate day;
        std::string file;
        std::optional<std::filesystem::file_time_type> before;
        bool reached = true;
        bool cleared = false;
        bool removed = false;
        // For a day the run reached: the steps its file held then, earlier runs'. (A day it did not
        // reach holds nothing but earlier runs' steps, less those cleared.)
        uint64_t earlierSteps = 0;
        uint64_t clearedSteps = 0;
    };
    static Seen seen(CalendarDate day, std::optional<std::filesystem::file_time_type> before, bool reached);
    // The day files of the home, with when each was last written.
    static Times dayFiles();
    // What each file held, as a digest: a day only looked at (the lap details save what they
    // show) or only passed through (the engine saves the day it leaves) may be written again with
    // what it held, in the same bytes or laid out anew, and that changes nothing.
    static std::optional<size_t> contentOf(const std::string& file);
    // The steps a day file holds, read without a warning or a file set aside (the application's
    // own read does that); 0 for one that is no readable day.
    static uint64_t stepsIn(const std::string& file);
    static std::map<std::string, std::optional<size_t>> contents(const Times& files);
    bool changed(const std::string& file, std::filesystem::file_time_type written) const;
    std::optional<std::filesystem::file_time_type> before(const std::string& file) const;
    Seen* find(CalendarDate day);
    // Those the run did not reach whose file it wrote or removed all the same.
    void noteChangedFiles();

    const Times m_filesBefore;
    const std::map<std::string, std::optional<size_t>> m_contentBefore;
    std::vector<Seen> m_days;
    std::vector<Seen> m_changed;
    platform::ObserverToken m_token;
};
