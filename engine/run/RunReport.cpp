// The run's report: each day as its saved file holds it, then what the detector heard.

#include "engine/run/RunCommand.h"
#include "model/Converter.h"
#include "platform/foundation/Printable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string dayReport(const RunCommand::DayTotals& day, bool metric) {
    // Miles as every screen, the CSV and the share texts name them: one name for the unit.
    char buffer[512];
    const float km = day.distanceMeters / 1000;
    const float distance = metric ? km : Converter::kmsToMiles(km);
    const uint32_t s = day.activeSeconds;
    std::snprintf(buffer, sizeof buffer,
                  "Day:         %s\n"
                  "Steps:       %u\n"
                  "Distance:    %.2f %s\n"
                  "Active time: %u:%02u:%02u\n"
                  "Calories:    %.1f Cal\n",
                  day.date.c_str(), day.steps, static_cast<double>(distance), metric ? "km" : "ml", s / 3600,
                  s / 60 % 60, s % 60, static_cast<double>(day.calories));
    std::string out = buffer;
    // Heart-rate sensor: the mean of the lap's per-minute rates. A minute cut short is a sample of
    // its own, so the samples are no measure of time: 9:54 of counting can hold 12 of them.
    if (day.heartrate.minutes != 0)
        out += "Heart rate:  " + std::to_string(day.heartrate.beatsPerMinute) + " bpm (average of " +
               std::to_string(day.heartrate.minutes) +
               (day.heartrate.minutes == 1 ? " per-minute sample)\n" : " per-minute samples)\n");
    // The steps of a day all go into its own file, so a day without one either had no distance or
    // was cleared in History. A file the run did not write (a clear that could not remove it) is
    // still the day's, and its figures are the ones above.
    std::error_code error;
    if (day.dayFileWritten)
        out += "Day file:    " + platform::printable(day.dayFile) + "\n";
    else if (std::filesystem::exists(day.dayFile, error))
        out += "Day file:    " + platform::printable(day.dayFile) + " (not changed by this run)\n";
    else
        out +=
            "Day file:    none (a day without distance or entries is not stored, a cleared one is removed)\n";
    return out;
}

// A day the run stored, or whose file it changed or removed (a lap cleared or edited in History,
// days removed in More), whether the run reached it or not. A day only passed through
// (the date at launch, before a script's `clock`) is left out; a run that stored nothing still
// shows the day it ended on.
std::vector<const RunCommand::DayTotals*> daysToShow(const RunCommand::Totals& totals) {
    std::vector<const RunCommand::DayTotals*> shown;
    std::error_code error;
    for (const auto& day : totals.days)
        if (day.dayFileWritten || day.removedByUser ||
            (day.dayFileBefore && !std::filesystem::exists(day.dayFile, error)))
            shown.push_back(&day);
    if (shown.empty() && !totals.days.empty())
        shown.push_back(&totals.days.back());
    return shown;
}

std::string stepsText(uint64_t steps) {
    return std::to_string(steps) + (steps == 1 ? " step" : " steps");
}

// A moment as "10:05", or with its date where the report shows another day than that one.
std::string momentText(const RunCommand::Moment& moment,
                       const std::vector<const RunCommand::DayTotals*>& shown) {
    const bool sameDay = shown.size() == 1 && shown.front()->date == moment.day;
    return sameDay ? moment.time : moment.day + " " + moment.time;
}

// "2.0 hours" as the idle shutdown's own alert gives it; "0.25 hours" where a tenth would round.
std::string hoursText(double hours) {
    char buffer[32];
    const bool tenths = std::fabs(hours * 10 - std::round(hours * 10)) < 1e-6;
    std::snprintf(buffer, sizeof buffer, tenths ? "%.1f hours" : "%.2f hours", hours);
    return buffer;
}

std::string durationText(double seconds) {
    const auto whole = static_cast<uint64_t>(std::clamp(std::round(seconds), 0.0, 1e12));
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%llu:%02u:%02u", static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned>(whole / 60 % 60), static_cast<unsigned>(whole % 60));
    return buffer;
}

// What makes the day files' count another than the detector's, each reason with the steps it
// accounts for: the files' count is the detector's, plus the earlier runs' steps they held, less
// those the user took away and those heard while not counting, plus or less what the track's legs
// changed (the rest). A reason that made no difference is not given.
struct StoredSteps {
    uint64_t stored = 0;
    uint64_t heard = 0;
    uint64_t earlier = 0;
    int64_t track = 0;
    // Whether any reason applies: the line is then given even where they cancel out (steps removed
    // that earlier runs had stored), so that no removal goes untold.
    bool anyReason(const RunCommand::Totals& totals) const {
        return earlier != 0 || totals.clearedSteps != 0 || totals.heardPaused != 0 || track != 0;
    }
};

StoredSteps storedSteps(const RunCommand::Totals& totals,
                        const std::vector<const RunCommand::DayTotals*>& shown) {
    StoredSteps steps;
    for (const auto* day : shown) {
        steps.stored += day->steps;
        steps.earlier += day->earlierSteps;
    }
    steps.heard = uint64_t(totals.walkSteps) + totals.jogSteps + totals.runSteps;
    if (totals.track) {
        const auto accounted = static_cast<int64_t>(steps.heard + steps.earlier) -
                               static_cast<int64_t>(totals.clearedSteps + totals.heardPaused);
        steps.track = static_cast<int64_t>(steps.stored) - accounted;
    }
    return steps;
}

std::string storedReasons(const RunCommand::Totals& totals, const StoredSteps& steps,
                          const std::vector<const RunCommand::DayTotals*>& shown) {
    std::vector<std::string> reasons;
    if (steps.earlier != 0)
        reasons.push_back(stepsText(steps.earlier) + " of earlier runs " +
                          (steps.earlier == 1 ? "was" : "were") + " in the day files before this run");
    if (totals.clearedSteps != 0) {
        // A day file the user removed took what earlier runs had stored in it along.
        bool earlierRemoved = false;
        for (const auto* day : shown)
            earlierRemoved = earlierRemoved || day->clearedEarlierSteps;
        std::string when;
        for (size_t i = 0; i < totals.clearedAt.size(); ++i)
            when += (i == 0                             ? ""
                     : i + 1 == totals.clearedAt.size() ? " and "
                                                        : ", ") +
                    momentText(totals.clearedAt[i], shown);
        reasons.push_back(stepsText(totals.clearedSteps) +
                          " removed or cleared by the user during the run (at " + when + ")" +
                          (earlierRemoved ? ", earlier runs' steps included" : ""));
    }
    if (totals.heardPaused != 0)
        reasons.push_back(stepsText(totals.heardPaused) +
                          " heard while the meter did not count (paused, or in the countdown after Start) "
                          "are not stored");
    if (steps.track != 0) {
        const auto changed = static_cast<uint64_t>(steps.track > 0 ? steps.track : -steps.track);
        reasons.push_back(std::to_string(changed) + (steps.track > 0 ? " more" : " fewer") +
                          (changed == 1 ? " step" : " steps") +
                          " from the location track (--gpx): while one is in use, each leg stores the steps "
                          "its distance and stride give in place of the detector's");
    }
    std::string out;
    for (const auto& reason : reasons)
        out += (out.empty() ? "" : "; ") + reason;
    return out;
}

// The Stored line, when there is one to give.
std::string storedLine(const RunCommand::Totals& totals,
                       const std::vector<const RunCommand::DayTotals*>& shown) {
    const StoredSteps steps = storedSteps(totals, shown);
    if (steps.stored == steps.heard && !steps.anyReason(totals))
        return {};
    const uint64_t difference =
        steps.stored > steps.heard ? steps.stored - steps.heard : steps.heard - steps.stored;
    const std::string compared =
        difference == 0
            ? "as many as"
            : std::to_string(difference) + (steps.stored > steps.heard ? " more than" : " fewer than");
    const std::string why = storedReasons(totals, steps, shown);
    return "Stored:      " + std::to_string(steps.stored) + " steps in the day files above, " + compared +
           " the detector heard" + (why.empty() ? "" : ": " + why) + "\n";
}

// The pause the run ended in, and what caused it when the idle stop did.
std::string countingLine(const RunCommand::Totals& totals,
                         const std::vector<const RunCommand::DayTotals*>& shown) {
    const std::string kept = "later runs count no steps until a script taps startButton";
    if (!totals.idleStop || !totals.idleStop->lasting)
        return "Counting:    paused, and kept so in this home: " + kept + "\n";
    const RunCommand::IdleStop& idle = *totals.idleStop;
    std::string out = "Counting:    paused by the idle stop at " + momentText(idle.at, shown) + ", after " +
                      hoursText(idle.hours) +
                      " without movement (Idle shutdown in More > Settings > Accelerometer and GPS)";
    if (idle.unplayed >= 1.0)
        out += ", so the rest of the recording (" + durationText(idle.unplayed) + ") was not counted";
    return out + "; the pause is kept in this home: " + kept + "\n";
}

} // namespace

std::string RunCommand::report(const Totals& totals) {
    std::string out;
    if (totals.interrupted)
        out += "Interrupted: the run ended early; the day was saved as the phone saves it on quitting\n";
    const auto shown = daysToShow(totals);
    if (totals.quitAt)
        out += "Quit:        the application ended itself at " + momentText(*totals.quitAt, shown) +
               " (as it does after \"Reset all settings\"), having saved the day and the settings; the "
               "rest of the script and of the recording was not played\n";
    for (size_t i = 0; i < shown.size(); ++i)
        out += (i == 0 ? "" : "\n") + dayReport(*shown[i], totals.metric);
    if (totals.paused)
        out += "\n" + countingLine(totals, shown);
    out += "\nDetector:    walking " + std::to_string(totals.walkSteps) + ", jogging " +
           std::to_string(totals.jogSteps) + ", running " + std::to_string(totals.runSteps) +
           " (steps this run's detector heard, by kind)\n";
    // The day files' count against the detector's, with each reason they differ by.
    out += storedLine(totals, shown);
    if (!totals.screenshot.empty())
        out += "Screenshot:  " + platform::printable(totals.screenshot) +
               " (as text: " + platform::printable(totals.screenText) + ")\n";
    if (!totals.screen.empty())
        out += "\nScreen:\n" + totals.screen;
    return out;
}
