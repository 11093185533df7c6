// The time graphs of today, a stored day and a lap: their series, bounds and axis labels.

#include "model/Config.h"
#include "model/Converter.h"
#include "model/Day.h"
#include "model/DayRecords.h"
#include "platform/foundation/Format.h"
#include "platform/ui/Label.h"
#include "screens/history/HistoryController.h"
#include "screens/history/HistoryStore.h"
#include "screens/history/HistoryText.h"
#include "screens/workout/Graph.h"
#include "screens/workout/LocalDates.h"

#include <algorithm>

namespace {

// One pace (min/km) per speed (km/h); a standstill is 0, never an infinite pace.
void appendPaces(std::vector<float>& paces, const std::vector<float>& speeds) {
    for (float s : speeds)
        paces.push_back(s == 0.0f ? 0.0f : 1.0f / (s / 60.0f));
}

template <typename T> void append(std::vector<float>& to, const std::vector<T>& from) {
    for (T value : from)
        to.push_back(static_cast<float>(value));
}

void setText(platform::Label* label, double value, const char* format) {
    if (label)
        label->setText(platform::localizedFormat(historyText(format), value));
}

} // namespace

void HistoryController::setCaptions(Scope scope) {
    const bool metric = config.isMetric();
    auto& graphs = timeGraphs[scope];
    if (graphs[Speed].caption)
        graphs[Speed].caption->setText(historyText(metric ? "history__ (km/h)" : "history__ (ml/h)"));
    if (graphs[Pace].caption)
        graphs[Pace].caption->setText(historyText(metric ? "history__ (min/km)" : "history__ (min/ml)"));
    if (graphs[Altitude].caption)
        graphs[Altitude].caption->setText(historyText(metric ? "history__ (m)" : "history__ (f)"));
}

// Binds the values, applies the kind's fill-time bounds, prepares the graph at the family's
// width and writes its axis labels (imperial labels converted after the steps are added).
void HistoryController::prepareGraph(Scope scope, Kind kind, const std::vector<float>* values) {
    TimeGraphView& v = timeGraphs[scope][kind];
    if (!v.graph)
        return;
    if (kind == Speed)
        v.graph->min = 3.0f;
    if (kind == Pace) {
        v.graph->max = 20.0f;
        v.graph->min = 4.0f;
    }
    if (values)
        v.graph->values = Graph::share(*values);
    v.graph->prepareData(262.0f);
    v.graph->setNeedsDisplay();
    const float lo = v.graph->currentMin;
    const float hi = v.graph->currentMax;
    const bool metric = config.isMetric();
    auto convert = [&](float value) {
        if (metric)
            return value;
        switch (kind) {
        case Speed:
            return Converter::kmsToMiles(value);
        case Pace:
            return Converter::milesToKms(value);
        case Altitude:
            return Converter::metersToFeets(value);
        default:
            return value;
        }
    };
    const char* format = kind == Altitude || kind == Heartrate ? "%.0f" : "%.1f";
    const size_t steps = v.midLabels.size() + 1;
    const float q = (hi - lo) / float(steps);
    setText(v.maxLabel, double(convert(hi)), format);
    for (size_t i = 0; i < v.midLabels.size(); ++i) {
        const size_t multiple = steps - 1 - i;
        const float value = multiple == 2 ? (q + q) + lo : q * float(multiple) + lo;
        setText(v.midLabels[i], double(convert(multiple == 1 ? q + lo : value)), format);
    }
}

void HistoryController::fillScope(Scope scope, const Day& source) {
    auto& s = series[scope];
    for (auto& values : s)
        values.clear();
    setCaptions(scope);
    for (const auto& l : source.laps) {
        append(s[Calories], l->calories);
        append(s[Speed], l->speeds);
        appendPaces(s[Pace], l->speeds);
    }
    if (source.hasAltitudes())
        for (const auto& l : source.laps)
            append(s[Altitude], l->altitudes);
    if (source.hasHeartBeats())
        for (const auto& l : source.laps)
            append(s[Heartrate], l->heartrates);
    // Every graph is prepared, an empty series too (its row is hidden then), so that no graph
    // keeps the figures of a day or a moment before.
    for (int kind = 0; kind < KindCount; ++kind)
        prepareGraph(scope, Kind(kind), &s[size_t(kind)]);
}

void HistoryController::refresh() {
    // Before the views exist there is nothing to fill; the build refreshes at its end.
    if (!isNibLoaded || !config.day)
        return;
    sortTodaysLaps();
    fillScope(TodayScope, *config.day);
    if (todayHistoryController.tableView)
        todayHistoryController.tableView->reloadData();
}

void HistoryController::showStoredDay(size_t row) {
    const auto& dates = archives();
    if (row >= dates.size())
        return;
    const CalendarDate date = dates[row];
    // An unreadable file shows as an empty day, still addressed by the date it was listed under.
    day = history::loadStoredDay(date);
    if (!day)
        day = DayRecords::of(date);
    dayDate = date;
    lap = nullptr;
    fillScope(DayScope, *day);
    dayHistoryController.setTitle(formatLocalDate(date.midnight(), DateStyle::Short));
    pushViewController(dayHistoryController, true);
}

void HistoryController::showTodaysLap(size_t index) {
    if (index >= todaysLaps.size())
        return;
    lap = todaysLaps[index];
    pushViewController(lapHistoryController, true);
}

void HistoryController::fillLapView() {
    if (!lap)
        return;
    const std::string start =
        lap->start ? formatLocalDate(*lap->start, DateStyle::None, DateStyle::Short) : "";
    const std::string stop = lap->stop ? formatLocalDate(*lap->stop, DateStyle::None, DateStyle::Short) : "";
    lapHistoryController.setTitle(start + "-" + stop);
    // The lap's own series, copied: a cleared lap must not leave a graph reading freed memory.
    auto& s = series[LapScope];
    for (auto& values : s)
        values.clear();
    append(s[Calories], lap->calories);
    setCaptions(LapScope);
    append(s[Speed], lap->speeds);
    appendPaces(s[Pace], lap->speeds);
    append(s[Altitude], lap->altitudes);
    append(s[Heartrate], lap->heartrates);
    for (int kind = 0; kind < KindCount; ++kind)
        prepareGraph(LapScope, Kind(kind), &s[size_t(kind)]);
    if (lapHistoryController.tableView)
        lapHistoryController.tableView->reloadData();
}
