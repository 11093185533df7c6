/*
 * Turns the totals of a day, a lap or a report period into the localised text rows that the
 * History tables show. Records go through RecordTotals::of and deriveFigures, which does the unit
 * conversion and the divisions once for both totals and averages. The period functions repeat that
 * arithmetic on their own, because their input is already in kilometres and minutes. Callers pick
 * strings by row number, so the order within each returned list is part of the contract.
 */
#include "screens/history/HistoryFigures.h"

#include "model/Converter.h"
#include "model/Day.h"
#include "model/NumericCasts.h"
#include "screens/history/HistoryText.h"
#include "screens/workout/LocalDates.h"

#include <array>

RecordTotals RecordTotals::of(const Day& day) {
    return {day.getSteps(), day.getDistance(), day.getTime(), day.getCalories()};
}

RecordTotals RecordTotals::of(const Lap& lap) {
    return {lap.getSteps(), lap.getDistance(), lap.getTime(), lap.getCalories()};
}

// Metric example: 5000 m, 1500 s and 300 calories give 5 km, 25 min, 12 km/h, 5 min/km and 12
// Cal/min. Without metric, the distance is converted first, so speed and pace follow in miles.
RecordFigures deriveFigures(const RecordTotals& totals, bool metric) {
    RecordFigures f;
    const float kilometres = totals.meters / 1000.0f;
    const float seconds = static_cast<float>(totals.seconds);
    f.distance = metric ? kilometres : Converter::kmsToMiles(kilometres);
    f.minutes = seconds / 60.0f;
    f.speed = seconds == 0.0f ? 0.0f : f.distance / (seconds / 3600.0f);
    // The test is on the stored metres, and distance is those metres scaled, so a zero divisor is
    // caught before the division. Time without distance gives a pace of 0, not infinity.
    f.pace = totals.meters == 0.0f ? 0.0f : f.minutes / f.distance;
    // Minutes are derived from seconds, so testing the seconds also guards the divisions by
    // minutes here and below.
    f.calorieRate = seconds == 0.0f ? 0.0f : totals.calories / f.minutes;
    f.stepRate = seconds == 0.0f ? 0.0f : static_cast<float>(totals.steps) / f.minutes;
    return f;
}

std::vector<std::string> totalsRows(const RecordTotals& totals, bool metric) {
    const RecordFigures f = deriveFigures(totals, metric);
    return {
        historyFormat("history__ Steps: %u", totals.steps),
        historyFormat(metric ? "history__ Distance: %.1f km" : "history__ Distance: %.1f ml",
                      double(f.distance)),
        historyFormat("history__ Time: %.0f min", double(f.minutes)),
        historyFormat("history__ Calories: %.0f", double(totals.calories)),
    };
}

std::vector<std::string> averagesRows(const RecordTotals& totals, bool metric) {
    const RecordFigures f = deriveFigures(totals, metric);
    return {
        historyFormat(metric ? "history__ Average speed: %.1f km/h" : "history__ Average speed: %.1f ml/h",
                      double(f.speed)),
        historyFormat(metric ? "history__ Average pace: %.1f min/km" : "history__ Average pace: %.1f min/ml",
                      double(f.pace)),
        historyFormat("history__ Calories burn: %.1f Cal/min", double(f.calorieRate)),
        historyFormat("history__ Steps rate: %.0f steps/min", double(f.stepRate)),
    };
}

namespace {

// Index 0 means "not set"; values outside the table read as not set too.
const char* pick(const std::array<const char*, 5>& texts, int32_t value) {
    // A stored value of 7 or -1 reads the same as 0, so an unexpected number in a record can't
    // index past the table.
    return value >= 0 && value < 5 ? texts[size_t(value)] : texts[0];
}

} // namespace

// The running lap returns before any figure is derived. For other laps the text is built in
// pieces, and the separators belong to the localised pieces, so a missing piece leaves no stray
// comma.
std::string lapRowText(const Lap& lap, bool isCurrentLap, bool metric) {
    if (isCurrentLap)
        return historyText("history__ Current");
    const RecordFigures f = deriveFigures(RecordTotals::of(lap), metric);
    // A lap without a start time simply begins with its duration.
    std::string text = lap.start ? formatLocalDate(*lap.start, DateStyle::None, DateStyle::Short) : "";
    // 1500 s and 5000 m in metric add 25 min and 5.0 km.
    text += historyFormat(metric ? "history__ : %.0f min, %.1f km" : "history__ : %.0f min, %.1f ml",
                          double(f.minutes), double(f.distance));
    // A pulse of 0 means none was recorded, and the piece is left out.
    if (const uint32_t pulse = lap.getRecentPulse(); pulse != 0)
        text += historyFormat("history__ , %u bpm", pulse);
    // The null first entry makes an unset feeling add nothing to the row, whereas lapDetailRows
    // has a text for that case. The other entries must keep the same order as its kFeelings, as
    // both are indexed by feelingType.
    static constexpr std::array<const char*, 5> kFeelings{nullptr, "history__ , Great!", "history__ , Fine",
                                                          "history__ , Not good", "history__ , Bad"};
    if (const char* feeling = pick(kFeelings, lap.feelingType))
        text += historyText(feeling);
    return text;
}

// Unset values still produce a row, so the list has four entries whatever the lap holds, matching
// the row count of the table's details section.
std::vector<std::string> lapDetailRows(const Lap& lap) {
    static constexpr std::array<const char*, 5> kFeelings{
        "history__ Feeling not set", "history__ Feeling: Great!", "history__ Feeling: Fine",
        "history__ Feeling: Not good", "history__ Feeling: Bad"};
    static constexpr std::array<const char*, 5> kWeather{
        "history__ Weather not set", "history__ Weather: Sunny", "history__ Weather: Cloudy",
        "history__ Weather: Rain", "history__ Weather: Snow"};
    static constexpr std::array<const char*, 5> kTerrain{
        "history__ Terrain not set", "history__ Terrain: Road", "history__ Terrain: Crossed",
        "history__ Terrain: Treadmill", "history__ Terrain: Garden"};
    const uint32_t pulse = lap.getRecentPulse();
    // The pulse row is written without the locale: it holds no decimals anyway.
    return {
        pulse != 0 ? platform::format(historyText("history__ Heartrate: %u per minute"), pulse)
                   : historyText("history__ Heartrate not set"),
        historyText(pick(kFeelings, lap.feelingType)),
        historyText(pick(kWeather, lap.weatherType)),
        historyText(pick(kTerrain, lap.terrainType)),
    };
}

// Steps and minutes arrive as floats and are truncated for display: 25.8 minutes shows as 25,
// where totalsRows would round the same time to 26.
std::vector<std::string> periodTotalsRows(float steps, float kilometres, float minutes, float calories,
                                          bool metric) {
    const float distance = metric ? kilometres : Converter::kmsToMiles(kilometres);
    return {
        historyFormat("history__ Steps: %u", truncateToUInt32(steps)),
        historyFormat(metric ? "history__ Distance: %.1f km" : "history__ Distance: %.1f ml",
                      double(distance)),
        historyFormat("history__ Time: %u min", truncateToUInt32(minutes)),
        historyFormat("history__ Calories: %.0f", double(calories)),
    };
}

// Metric example: 10 km in 50 min gives 10 / (50 / 60) = 12 km/h and a pace of 5 min/km. Minutes
// are divided by 60 here, not seconds by 3600 as in deriveFigures.
std::vector<std::string> periodAveragesRows(float steps, float kilometres, float minutes, float calories,
                                            bool metric) {
    const float distance = metric ? kilometres : Converter::kmsToMiles(kilometres);
    const float speed = minutes == 0.0f ? 0.0f : distance / (minutes / 60.0f);
    const float pace = kilometres == 0.0f ? 0.0f : minutes / distance;
    const float calorieRate = minutes == 0.0f ? 0.0f : calories / minutes;
    const float stepRate = minutes == 0.0f ? 0.0f : steps / minutes;
    return {
        historyFormat(metric ? "history__ Average speed: %.1f km/h" : "history__ Average speed: %.1f ml/h",
                      double(speed)),
        historyFormat(metric ? "history__ Average pace: %.1f min/km" : "history__ Average pace: %.1f min/ml",
                      double(pace)),
        historyFormat("history__ Calories burn: %.1f Cal/min", double(calorieRate)),
        historyFormat("history__ Steps rate: %.0f steps/min", double(stepRate)),
    };
}
