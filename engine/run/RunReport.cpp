// The run's report: each day as its saved file holds it, then what the detector heard.

#include "engine/run/RunCommand.h"
#include "model/Converter.h"
#include "platform/foundation/Printable.h"

#include <cstdio>

namespace {

std::string dayReport(const RunCommand::DayTotals& day, bool metric) {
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
                  day.date.c_str(), day.steps, static_cast<double>(distance), metric ? "km" : "mi", s / 3600,
                  s / 60 % 60, s % 60, static_cast<double>(day.calories));
    std::string out = buffer;
    // Heart-rate sensor
    if (day.heartrate.minutes != 0)
        out += "Heart rate:  " + std::to_string(day.heartrate.beatsPerMinute) + " bpm (average of " +
               std::to_string(day.heartrate.minutes) +
               (day.heartrate.minutes == 1 ? " minute)\n" : " minutes)\n");
    // The steps of a day all go into its own file, so a day without one either had no distance or
    // was cleared in History.
    out += day.dayFileWritten
               ? "Day file:    " + platform::printable(day.dayFile) + "\n"
               : "Day file:    none (a day without distance is not stored, a cleared one is removed)\n";
    return out;
}

} // namespace

std::string RunCommand::report(const Totals& totals) {
    std::string out;
    if (totals.interrupted)
        out += "Interrupted: the run ended early; the day was saved as the phone saves it on quitting\n";
    for (size_t i = 0; i < totals.days.size(); ++i)
        out += (i == 0 ? "" : "\n") + dayReport(totals.days[i], totals.metric);
    out += "\nDetector:    walking " + std::to_string(totals.walkSteps) + ", jogging " +
           std::to_string(totals.jogSteps) + ", running " + std::to_string(totals.runSteps) +
           " (steps this run's detector heard, by kind)\n";
    if (!totals.screenshot.empty())
        out += "Screenshot:  " + platform::printable(totals.screenshot) +
               " (as text: " + platform::printable(totals.screenText) + ")\n";
    if (!totals.screen.empty())
        out += "\nScreen:\n" + totals.screen;
    return out;
}
