// The tables as the tab shows them: their sections for the data at hand, and the way down from
// the More table to a stored day and one of its laps, as a person taps through them.

#include "platform/device/Screen.h"
#include "platform/graphics/RecordingContext.h"
#include "screens/history/HistoryFigures.h"
#include "screens/history/HistoryTheme.h"
#include "screens/workout/DateRangePicker.h"
#include "screens/workout/Graph.h"
#include "screens/workout/RAZMap.h"
#include "tests/screens/history/HistoryTest.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

namespace {

class HistoryTablesTest : public HistoryTest {
protected:
    // A graph's top label, then its gridlines' labels from the top.
    static std::vector<std::string> labelsOf(const TimeGraphView& v) {
        std::vector<std::string> texts{v.maxLabel->text()};
        for (const platform::Label* label : v.midLabels)
            texts.push_back(label->text());
        return texts;
    }
    static constexpr int kLapsSection = 6; // of the Today table, after the heart-rate graph

    // Today's table on the screen with `laps`, scrolled to its laps section: the rows of the
    // laps before the current one, newest first (rows 1 and 2 of the section).
    std::vector<platform::TableViewCell*> shownLapRows(std::initializer_list<SampleLap> laps) {
        config->day = makeSampleDay(date(2012, 3, 5), laps);
        show();
        HistoryTable& today = history->todayHistoryController;
        today.tableView->scrollToRowAtIndexPath({kLapsSection, 2}, false);
        run(0.3);
        return {today.tableView->cellForRowAtIndexPath({kLapsSection, 1}),
                today.tableView->cellForRowAtIndexPath({kLapsSection, 2})};
    }
};

TEST_F(HistoryTablesTest, todaySectionsFollowHeartRateAltitudeAndTrack) {
    struct Case {
        const char* name;
        SampleLap lap;
        bool showAltitude;
        std::vector<std::string> headers;
    };
    const Case cases[] = {
        {"plain",
         {8.0, 20, 100, 80.0f, 4.0f, false, 0, 0.0f, 0},
         true,
         {"Calorie burn history", "Average speed history", "Average pace history", "Total today",
          "Today averages", "Laps today", "Reset"}},
        {"everything",
         {8.0, 20, 100, 80.0f, 4.0f, true, 120, 40.0f, 0},
         true,
         {"Calorie burn history", "Average speed history", "Average pace history",
          "Average altitudes history", "Heartrate history", "Total today", "Today averages", "Laps today",
          "Reset", "Lap maps"}},
        {"altitudes while altitude is off, and a track",
         {8.0, 20, 100, 80.0f, 4.0f, true, 0, 40.0f, 0},
         false,
         {"Calorie burn history", "Average speed history", "Average pace history", "Total today",
          "Today averages", "Laps today", "Reset", "Lap maps"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config->doShowAltitude = c.showAltitude;
        config->day = makeSampleDay(date(2012, 3, 5), {c.lap});
        show();
        EXPECT_EQ(headers(history->todayHistoryController), c.headers);
        const int x = int(c.headers.size()) - 7 - (c.headers.back() == "Lap maps" ? 1 : 0);
        EXPECT_EQ(
            history->heightForRowAtIndexPath(*history->todayHistoryController.tableView, {3 + x - 1, 0}),
            x == 2 ? 190.0 : 110.0);
        EXPECT_EQ(rows(history->todayHistoryController, 3 + x + 2), std::vector<std::string>{"Current"});
    }
}

TEST_F(HistoryTablesTest, everyHeaderIsFortyPointsOfTheThemesBlueOnBlack) {
    show();
    int headers = 0;
    for (platform::View* view : history->todayHistoryController.tableView->subviews()) {
        auto* label = dynamic_cast<platform::Label*>(view);
        if (!label)
            continue;
        ++headers;
        EXPECT_EQ(label->frame().height(), 40.0);
        EXPECT_EQ(label->textColor(), themeGetTableSectionColor());
        EXPECT_EQ(label->backgroundColor(), platform::Color::blackColor());
        EXPECT_EQ(label->textAlignment(), platform::TextAlignment::Center);
    }
    EXPECT_GE(headers, 2);
    EXPECT_EQ(history->todayHistoryController.tableView->rectForRowAtIndexPath({0, 0}).y(), 40.0);
}

// The notes row is the screen's own cell, its label filled with the notes as stored, in as many
// whole lines as fit 200 points: longer notes show their first lines, the row no taller than 215
// points. Without notes the label says so, centred.
TEST_F(HistoryTablesTest, theNotesRowGrowsWithTheWrappedNotesUpTo200Points) {
    const double line = platform::Font::systemFontOfSize(15).lineHeight();
    std::string many;
    for (int i = 0; i < 80; ++i)
        many += "walked along the river ";
    struct Case {
        const char* name;
        std::optional<std::string> notes;
        std::string shown;
        double height;
        int lines;
        platform::TextAlignment alignment;
    };
    const auto centred = platform::TextAlignment::Center;
    const auto left = platform::TextAlignment::Left;
    const Case cases[] = {
        {"none: the placeholder's one line", std::nullopt, "Add notes", line + 15.0, 1, centred},
        {"empty counts as none", std::string(), "Add notes", line + 15.0, 1, centred},
        {"two lines", std::string("first\nsecond"), "first\nsecond", 2.0 * line + 15.0, 2, left},
        {"more than 200 points of text", many, many, 215.0, int(200.0 / line), left},
    };
    config->day = makeSampleDay(date(2012, 3, 5), {{8.0, 20, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    show();
    act("cell todayTable 5 0");
    HistoryTable& lap = history->lapHistoryController;
    ASSERT_NE(history->lapNotesCell, nullptr);
    ASSERT_EQ(history->lapNotesLabel, &history->lapNotesCell->textLabel());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        history->lap->notes = c.notes;
        EXPECT_NEAR(history->heightForRowAtIndexPath(*lap.tableView, {6, 0}), c.height, 1e-9);
        EXPECT_EQ(history->keptCellForRowAtIndexPath(*lap.tableView, {6, 0}), history->lapNotesCell.get());
        EXPECT_EQ(history->lapNotesLabel->text(), c.shown);
        EXPECT_EQ(history->lapNotesLabel->numberOfLines(), c.lines);
        EXPECT_EQ(history->lapNotesLabel->textAlignment(), c.alignment);
        EXPECT_NEAR(history->lapNotesLabel->frame().height(), c.height - 15.0, 1e-9);
        // On screen the row is that cell, with whole lines, the first ones, and nothing cut at its edges.
        lap.tableView->reloadData();
        lap.tableView->scrollToRowAtIndexPath({6, 0}, false);
        run(0.3);
        EXPECT_EQ(lap.tableView->cellForRowAtIndexPath({6, 0}), history->lapNotesCell.get());
        EXPECT_EQ(platform::Screen(*window).layoutFaults(), std::vector<std::string>{});
    }
    // The other rows of the Lap table are made for them; none is the screen's own.
    EXPECT_EQ(history->keptCellForRowAtIndexPath(*lap.tableView, {5, 0}), nullptr);
    EXPECT_EQ(history->keptCellForRowAtIndexPath(*history->todayHistoryController.tableView, {6, 0}),
              nullptr);
}

// With no lap shown the notes label holds the placeholder. Unloading the views releases the notes
// cell and label, and the Lap table that showed the cell lets it go first; the next load makes them
// again.
TEST_F(HistoryTablesTest, theNotesCellIsFilledWithoutALapAndReleasedWithTheViews) {
    config->day = makeSampleDay(date(2012, 3, 5), {{8.0, 20, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    show();
    history->lap.reset();
    history->fillNotesCell();
    EXPECT_EQ(history->lapNotesLabel->text(), "Add notes");
    EXPECT_EQ(history->lapNotesLabel->textAlignment(), platform::TextAlignment::Center);

    act("cell todayTable 5 0");
    HistoryTable& lap = history->lapHistoryController;
    lap.tableView->scrollToRowAtIndexPath({6, 0}, false);
    run(0.3);
    platform::TableView* shown = lap.tableView;
    ASSERT_EQ(shown->cellForRowAtIndexPath({6, 0}), history->lapNotesCell.get());
    history->unloadNib();
    EXPECT_EQ(history->lapNotesCell, nullptr);
    EXPECT_EQ(history->lapNotesLabel, nullptr);
    EXPECT_EQ(shown->cellForRowAtIndexPath({6, 0}), nullptr);
    EXPECT_TRUE(shown->visibleCells().empty());

    history->loadNibBackground();
    ASSERT_NE(history->lapNotesCell, nullptr);
    EXPECT_EQ(history->lapNotesLabel, &history->lapNotesCell->textLabel());
}

// Only fixes at (0, 0) stand for no position: a lap with one on the equator offers its map
// (which has no line to draw), one without any offers none and a tap where its row would be opens
// nothing.
TEST_F(HistoryTablesTest, onlyALapWhoseFixesAreAllAtZeroZeroOffersNoMap) {
    struct Case {
        const char* name;
        platform::Coordinate fix;
        bool map;
    };
    const Case cases[] = {{"at (0, 0)", {0.0, 0.0}, false}, {"on the equator", {0.0, 13.4}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto day = makeSampleDay(date(2012, 3, 5), {{8.0, 20, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        day->laps[0]->locations.emplace_back(c.fix, 0.0, 5.0, 5.0, date(2012, 3, 5));
        config->day = std::move(day);
        show();
        act("cell todayTable 5 0");
        ASSERT_EQ(top(), &history->lapHistoryController);
        EXPECT_EQ(headers(history->lapHistoryController).back() != "Reset", c.map);
        if (c.map)
            continue;
        history->didSelectRowAtIndexPath(*history->lapHistoryController.tableView, {8, 0});
        run(0.3);
        EXPECT_EQ(top(), &history->lapHistoryController);
    }
}

// The lap table's cells are reused as it scrolls: only the notes row carries the name a script
// taps it by, whichever cell shows it.
TEST_F(HistoryTablesTest, onlyTheNotesRowIsNamedLapNotesCell) {
    config->day = makeSampleDay(date(2012, 3, 5), {{8.0, 20, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    show();
    act("cell todayTable 5 0");
    ASSERT_EQ(top(), &history->lapHistoryController);
    platform::TableView& table = *history->lapHistoryController.tableView;
    const int last = table.numberOfSections() - 1;
    int named = 0;
    for (int section : {6, last, 0, 6, 0, last}) {
        SCOPED_TRACE(section);
        table.scrollToRowAtIndexPath({section, 0}, platform::TableView::ScrollPosition::Top, false);
        for (platform::TableViewCell* cell : table.visibleCells()) {
            if (cell->accessibilityIdentifier() != "lapNotesCell")
                continue;
            ++named;
            const auto at = table.indexPathForCell(*cell);
            ASSERT_TRUE(at.has_value());
            EXPECT_EQ(at->section, 6) << cell->textLabel().text();
        }
    }
    EXPECT_GT(named, 0);
}

TEST_F(HistoryTablesTest, theMoreTableOffersTheCustomPeriodFromTwoStoredDays) {
    struct Case {
        int stored;
        int sections;
        int reportRows;
    };
    for (const Case c : {Case{0, 1, 4}, Case{1, 2, 4}, Case{2, 2, 5}}) {
        SCOPED_TRACE(c.stored);
        std::filesystem::remove_all(documents());
        for (int i = 1; i <= c.stored; ++i)
            store(date(2012, 3, 5 - i), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        show();
        act("bar left");
        ASSERT_EQ(top(), &history->moreController);
        auto& table = *history->moreController.tableView;
        EXPECT_EQ(history->numberOfSectionsInTableView(table), c.sections);
        EXPECT_EQ(history->numberOfRowsInSection(table, 0), c.reportRows);
    }
}

TEST_F(HistoryTablesTest, fromTheMoreTableToAStoredDayAndItsLap) {
    store(date(2012, 3, 3),
          {{7.5, 30, 100, 80.0f, 4.0f, true, 0, 0.0f, 1}, {18.0, 20, 150, 160.0f, 9.0f, false, 0, 0.0f, 0}});
    store(date(2012, 3, 4), {{8.0, 40, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    show();
    act("bar left");
    EXPECT_EQ(rows(history->moreController, 1),
              (std::vector<std::string>{"Sunday, 4 March 2012", "Saturday, 3 March 2012"}));
    act("cell moreTable 1 1");
    ASSERT_EQ(top(), &history->dayHistoryController);
    EXPECT_EQ(history->dayHistoryController.title(), "03/03/2012");
    EXPECT_EQ(rows(history->dayHistoryController, 3)[0], "Steps: 6000");
    EXPECT_EQ(rows(history->dayHistoryController, 5),
              (std::vector<std::string>{"07:30: 30\u00A0min, 2.4\u00A0km, Great!",
                                        "18:00: 20\u00A0min, 3.2\u00A0km"}));
    EXPECT_EQ(headers(history->dayHistoryController).back(), "Lap maps");

    // A row past the end of the day's laps opens its last lap.
    history->didSelectRowAtIndexPath(*history->dayHistoryController.tableView, {5, 7});
    run(0.3);
    ASSERT_EQ(top(), &history->lapHistoryController);
    EXPECT_EQ(history->lapHistoryController.title(), "18:00-18:20");
    act("back");
    act("cell dayTable 5 0");
    EXPECT_EQ(history->lapHistoryController.title(), "07:30-08:00");
    EXPECT_EQ(rows(history->lapHistoryController, 3)[1], "Distance: 2.4 km");
    EXPECT_EQ(rows(history->lapHistoryController, 6), std::vector<std::string>{"Add notes"});
    // Its track opens the map, not live.
    act("cell lapTable 8 0");
    auto* map = dynamic_cast<RAZMap*>(top());
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->isLiveLap);
}

TEST_F(HistoryTablesTest, aFixedPeriodReportIsPushedWithItsTotals) {
    m_clock.setNow(platform::Calendar::localDate(2012, 3, 5, 16, 49));
    for (int d = 1; d <= 8; ++d)
        store(date(2012, 3, 5 - d), {{9.0, 10, 100, 100.0f, 5.0f, false, 0, 0.0f, 0}});
    show();
    act("bar left");
    act("cell moreTable 0 0");
    ASSERT_EQ(top(), &history->periodController);
    EXPECT_EQ(history->periodController.title(), "Last 7 days");
    // Six stored days and today, which has nothing yet.
    EXPECT_EQ(history->reportStartDate, (CalendarDate{2012, 2, 28}));
    EXPECT_EQ(rows(history->periodController, 0),
              (std::vector<std::string>{"Steps: 6000", "Distance: 6.0 km", "Time: 60 min", "Calories: 300"}));
    EXPECT_EQ(history->report.series[PeriodReport::Steps].size(), 7u);
    EXPECT_EQ(history->periodGraphs[PeriodReport::Steps].maxLabel->text(), "1000");
}

// A week of one mile at 6 mi/h and four miles at 12 mi/h, and today with nothing yet: the
// distance, speed and pace graphs read in the chosen units, the others alike in both.
TEST_F(HistoryTablesTest, periodReportLabelsReadInTheChosenUnits) {
    using Labels = std::vector<std::string>;
    const auto labelsOf = [](const TimeGraphView& v) {
        Labels texts{v.caption ? v.caption->text() : "", v.maxLabel->text()};
        for (const platform::Label* label : v.midLabels)
            texts.push_back(label->text());
        return texts;
    };
    struct Case {
        const char* name;
        uint32_t metricMode;
        Labels distance, speed, pace;
    } cases[] = {
        {"metric",
         2,
         {"(km)", "6.4", "4.8", "3.2", "1.6"},
         {"(km/h)", "19.3", "14.5", "9.7", "4.8"},
         {"(min/km)", "6.2", "4.7", "3.1", "1.6"}},
        {"imperial",
         1,
         {"(ml)", "4.0", "3.0", "2.0", "1.0"},
         {"(ml/h)", "12.0", "9.0", "6.0", "3.0"},
         {"(min/ml)", "10.0", "7.5", "5.0", "2.5"}},
    };
    m_clock.setNow(platform::Calendar::localDate(2012, 3, 5, 16, 49));
    store(date(2012, 3, 2), {{9.0, 10, 100, 160.9344f, 5.0f, false, 0, 0.0f, 0}});
    store(date(2012, 3, 3), {{9.0, 20, 100, 321.8688f, 5.0f, false, 0, 0.0f, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        show();
        act("bar left");
        act("cell moreTable 0 0");
        ASSERT_EQ(top(), &history->periodController);
        const auto& graphs = history->periodGraphs;
        EXPECT_EQ(labelsOf(graphs[PeriodReport::Distance]), c.distance);
        EXPECT_EQ(labelsOf(graphs[PeriodReport::AvgSpeed]), c.speed);
        EXPECT_EQ(labelsOf(graphs[PeriodReport::AvgPace]), c.pace);
        EXPECT_EQ(graphs[PeriodReport::Steps].maxLabel->text(), "2000");
    }
}

// The period is the calendar dates the picker shows, from the moment they are picked: a zone
// changed west while the picker is up leaves them, and today, in the report.
TEST_F(HistoryTablesTest, aCustomPeriodIsTheCalendarDatesThePickerShows) {
    ScopedTimeZone east("Europe/Ljubljana");
    for (int d = 1; d <= 4; ++d)
        store(date(2012, 3, 5 - d), {{9.0, 10, 100, 100.0f, 5.0f, false, 0, 0.0f, 0}});
    show();
    act("bar left");
    act("cell moreTable 0 4");
    auto* picker = dynamic_cast<DateRangePicker*>(history->modalViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->startDate, (CalendarDate{2012, 3, 1}));
    EXPECT_EQ(picker->endDate, (CalendarDate{2012, 3, 5}));
    act("tap setStartButton");
    act("pick picker 2012-03-02");
    act("back");
    ScopedTimeZone west("Europe/London");
    act("bar right");
    ASSERT_EQ(top(), &history->periodController);
    EXPECT_EQ(history->periodController.title(), "02/03/2012-05/03/2012");
    EXPECT_EQ(history->reportStartDate, (CalendarDate{2012, 3, 2}));
    EXPECT_EQ(history->reportEndDate, (CalendarDate{2012, 3, 5}));
}

// Generate tapped in one zone, the report built after a change of zone west: it covers the dates
// the picker showed, not the dates their midnights fall on in the new zone.
TEST_F(HistoryTablesTest, aCustomPeriodKeepsItsDatesAcrossAZoneChange) {
    ScopedTimeZone east("Europe/Ljubljana");
    store(date(2012, 3, 1), {{9.0, 10, 100, 100.0f, 5.0f, false, 0, 0.0f, 0},
                             {11.0, 10, 100, 100.0f, 5.0f, false, 0, 0.0f, 0}});
    store(date(2012, 3, 3), {{9.0, 10, 100, 100.0f, 5.0f, false, 0, 0.0f, 0}});
    show();
    act("bar left");
    act("cell moreTable 0 4");
    ASSERT_TRUE(history->dateRangePicker);
    history->dateRangePicker->startDate = {2012, 3, 2};
    history->dateRangePicker->endDate = {2012, 3, 3};
    ASSERT_TRUE(script->runLine("bar right", 1).ok());
    ScopedTimeZone west("Europe/London");
    run(0.3);
    ASSERT_EQ(top(), &history->periodController);
    EXPECT_EQ(history->reportStartDate, (CalendarDate{2012, 3, 2}));
    const auto stored = history::loadStoredDay({2012, 3, 3});
    ASSERT_TRUE(stored);
    EXPECT_FLOAT_EQ(history->report.steps, float(stored->getSteps()));
}

} // namespace

namespace {

// Today's pace graph (fixed bounds 20 and 4 min/km) and the captions, in both unit systems: the
// imperial labels are the metric steps converted after they are taken.
TEST_F(HistoryTablesTest, timeGraphLabelsAndCaptionsFollowTheUnitSystem) {
    struct Case {
        const char* name;
        uint32_t metricMode;
        std::vector<std::string> paceLabels; // top down
        const char* speed;
        const char* pace;
        const char* altitude;
    };
    const Case cases[] = {
        {"metric", 2, {"20.0", "16.0", "12.0", "8.0"}, "(km/h)", "(min/km)", "(m)"},
        {"imperial", 1, {"32.2", "25.7", "19.3", "12.9"}, "(ml/h)", "(min/ml)", "(f)"},
    };
    config->day = makeSampleDay(date(2012, 3, 5), {{8.0, 30, 100, 120.0f, 4.0f, false, 0, 40.0f, 0}});
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        history->refresh();
        const auto& graphs = history->timeGraphs[HistoryController::TodayScope];
        const TimeGraphView& pace = graphs[HistoryController::Pace];
        std::vector<std::string> labels{pace.maxLabel->text()};
        for (const platform::Label* label : pace.midLabels)
            labels.push_back(label->text());
        EXPECT_EQ(labels, c.paceLabels);
        EXPECT_EQ(graphs[HistoryController::Speed].caption->text(), c.speed);
        EXPECT_EQ(pace.caption->text(), c.pace);
        EXPECT_EQ(graphs[HistoryController::Altitude].caption->text(), c.altitude);
    }
}

// Every time graph's axis labels from known series, and the pace series itself, in both unit
// systems: quarter steps between the graph's bounds (eighths for the heart rate), the speed's
// floor of 3 km/h, and the imperial conversion applied after the steps.
TEST_F(HistoryTablesTest, timeGraphLabelsAndPacesFromKnownSeries) {
    using Labels = std::vector<std::string>;
    struct Case {
        const char* name;
        uint32_t metricMode;
        Labels calories, speed, altitude, heartrate;
    };
    const Labels heartrate{"140", "130", "120", "110", "100", "90", "80", "70"};
    const Case cases[] = {
        {"metric",
         2,
         {"9.5", "7.5", "5.5", "3.5"},
         {"11.0", "9.0", "7.0", "5.0"},
         {"200", "150", "100", "50"},
         heartrate},
        {"imperial",
         1,
         {"9.5", "7.5", "5.5", "3.5"},
         {"6.8", "5.6", "4.3", "3.1"},
         {"656", "492", "328", "164"},
         heartrate},
    };
    config->day = makeSampleDay(date(2012, 3, 5), {{8.0, 3, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    Lap& walked = *config->day->laps[0];
    walked.calories = {5.0f, 9.5f, 6.0f};
    walked.speeds = {3.0f, 11.0f, 0.0f};
    walked.altitudes = {100, 200, 150};
    walked.heartrates = {100, 140, 120};
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        history->refresh();
        const auto& graphs = history->timeGraphs[HistoryController::TodayScope];
        EXPECT_EQ(labelsOf(graphs[HistoryController::Calories]), c.calories);
        EXPECT_EQ(labelsOf(graphs[HistoryController::Speed]), c.speed);
        EXPECT_EQ(labelsOf(graphs[HistoryController::Altitude]), c.altitude);
        EXPECT_EQ(labelsOf(graphs[HistoryController::Heartrate]), c.heartrate);
        // One pace per speed, in min/km whatever the units; a standstill is 0.
        const auto& paces = history->series[HistoryController::TodayScope][HistoryController::Pace];
        ASSERT_EQ(paces.size(), 3u);
        EXPECT_FLOAT_EQ(paces[0], 20.0f);
        EXPECT_FLOAT_EQ(paces[1], 60.0f / 11.0f);
        EXPECT_EQ(paces[2], 0.0f);
    }

    // Never faster than 3 km/h: the floor gives way to 0.
    config->metricMode = 2;
    walked.speeds = {2.0f, 2.4f};
    history->refresh();
    EXPECT_EQ(labelsOf(history->timeGraphs[HistoryController::TodayScope][HistoryController::Speed]),
              (Labels{"2.4", "1.8", "1.2", "0.6"}));
}

// Every time graph is prepared at each fill, with an empty series too: today's heart-rate graph
// drops the beats of a moment before once today has none (its row hidden), as a stored day's
// graphs do.
TEST_F(HistoryTablesTest, everyTimeGraphIsPreparedAlsoWithAnEmptySeries) {
    using Labels = std::vector<std::string>;
    const auto labelsOf = [](const TimeGraphView& v) {
        Labels texts{v.maxLabel->text()};
        for (const platform::Label* label : v.midLabels)
            texts.push_back(label->text());
        return texts;
    };
    const Labels beats{"140", "130", "120", "110", "100", "90", "80", "70"};
    config->day = makeSampleDay(date(2012, 3, 5), {{8.0, 3, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    Lap& walked = *config->day->laps[0];
    walked.calories = {5.0f, 9.5f, 6.0f};
    walked.heartrates = {100, 140, 120};
    store(date(2012, 3, 3), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    show();
    const auto& today = history->timeGraphs[HistoryController::TodayScope];
    ASSERT_EQ(labelsOf(today[HistoryController::Heartrate]), beats);
    // The pulse is gone from today (all beats 0): no heart-rate row, and a graph of nothing.
    walked.heartrates = {0, 0, 0};
    walked.calories = {1.0f, 2.0f};
    history->refresh();
    EXPECT_TRUE(history->series[HistoryController::TodayScope][HistoryController::Heartrate].empty());
    EXPECT_EQ(labelsOf(today[HistoryController::Heartrate]), Labels(8, "0"));
    EXPECT_FLOAT_EQ(today[HistoryController::Heartrate].graph->currentMax, 0.0f);
    EXPECT_EQ(labelsOf(today[HistoryController::Calories])[0], "2.0");
    EXPECT_EQ(headers(history->todayHistoryController)[3], "Total today");

    // A stored day without beats: its heart-rate graph is prepared all the same.
    const auto& day = history->timeGraphs[HistoryController::DayScope];
    day[HistoryController::Heartrate].maxLabel->setText("stale");
    act("bar left");
    act("cell moreTable 1 0");
    ASSERT_EQ(top(), &history->dayHistoryController);
    EXPECT_EQ(labelsOf(day[HistoryController::Heartrate]), Labels(8, "0"));
}

// A graph with nothing to scale (no values, or all 0) scales from 0 to 0 and writes a zero in its
// format on every gridline: an empty day, a lap just begun and a week with no stored day. The pace
// graph's fixed bounds keep their figures.
TEST_F(HistoryTablesTest, aGraphWithNothingToScaleLabelsItsGridlinesWithZero) {
    using Labels = std::vector<std::string>;
    const Labels tenths(4, "0.0");
    const Labels units(4, "0");
    const Labels paces{"20.0", "16.0", "12.0", "8.0"};
    m_clock.setNow(platform::Calendar::localDate(2012, 3, 5, 16, 49));
    // A lap just begun: no minute counted, and two calorie samples of 0.
    config->day = makeSampleDay(date(2012, 3, 5), {{8.0, 0, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    config->day->laps[0]->calories = {0.0f, 0.0f};
    show();
    act("cell todayTable 5 0");
    ASSERT_EQ(top(), &history->lapHistoryController);
    const auto& today = history->timeGraphs[HistoryController::TodayScope];
    const auto& lap = history->timeGraphs[HistoryController::LapScope];
    struct Case {
        const char* name;
        const TimeGraphView& graph;
        const Labels& labels;
    };
    const Case cases[] = {
        {"today's calories", today[HistoryController::Calories], tenths},
        {"today's speed", today[HistoryController::Speed], tenths},
        {"today's pace", today[HistoryController::Pace], paces},
        {"the lap's calories", lap[HistoryController::Calories], tenths},
        {"the lap's speed", lap[HistoryController::Speed], tenths},
        {"the lap's pace", lap[HistoryController::Pace], paces},
        {"the lap's altitude", lap[HistoryController::Altitude], units},
        {"the lap's heart rate", lap[HistoryController::Heartrate], Labels(8, "0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labelsOf(c.graph), c.labels);
    }

    // A week with no stored day: each period graph in its own format.
    static constexpr bool kTenths[PeriodReport::MeasureCount] = {false, true, false, false,
                                                                 true,  true, true,  false};
    history->popToRootViewControllerAnimated(false);
    act("bar left");
    act("cell moreTable 0 0");
    ASSERT_EQ(top(), &history->periodController);
    for (size_t m = 0; m < PeriodReport::MeasureCount; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(labelsOf(history->periodGraphs[m]), kTenths[m] ? tenths : units);
    }
}

// Lap rows with a pulse and a feeling, and long notes, on screen in both unit systems: each text
// is there whole, nothing cut at the cell's edge, a lap row's text as it stands.
TEST_F(HistoryTablesTest, lapRowsAndNotesShowTheirWholeText) {
    // Prose, and an address wider than the row.
    const std::string notes[] = {
        "Kept a steady pace along the riverside path until the old mill, then turned back home through the "
        "park",
        "Route: https://maps.example.org/routes/riverside-path-to-the-old-mill-and-back-home"};
    for (const uint32_t metricMode : {2u, 1u}) {
        SCOPED_TRACE(metricMode);
        config->metricMode = metricMode;
        const auto cells = shownLapRows({{7.5, 85, 100, 95.0f, 4.0f, false, 149, 0.0f, 3},
                                         {12.75, 147, 100, 94.0f, 4.0f, false, 157, 0.0f, 2},
                                         {18.0, 20, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        for (size_t row = 1; row < 3; ++row) {
            platform::TableViewCell* cell = cells[row - 1];
            ASSERT_NE(cell, nullptr);
            // The row's own text, its parts joined by ", " and no line break put in; the label
            // lays it out on as many lines as it takes.
            const std::string& shown = cell->textLabel().text();
            EXPECT_EQ(shown, lapRowText(*history->todaysLaps[row], false, metricMode == 2));
            EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
            EXPECT_NE(shown.find("\u00A0bpm, "), std::string::npos) << shown;
            EXPECT_EQ(cell->textLabel().numberOfLines(), 0);
        }
        EXPECT_EQ(platform::Screen(*window).layoutFaults(), std::vector<std::string>{});

        act("cell todayTable 6 1");
        HistoryTable& lap = history->lapHistoryController;
        for (const std::string& note : notes) {
            SCOPED_TRACE(note);
            history->lap->notes = note;
            lap.tableView->reloadData();
            lap.tableView->scrollToRowAtIndexPath({7, 0}, false);
            run(0.3);
            EXPECT_EQ(platform::Screen(*window).layoutFaults(), std::vector<std::string>{});
        }
    }
}

// The lines a label draws, as its drawing hands them to the context.
std::vector<std::string> drawnLines(platform::Label& label) {
    platform::RecordingContext context;
    label.drawRect(context, label.bounds());
    const std::vector<std::string> calls = context.callsNamed("drawText");
    if (calls.size() != 1)
        return {};
    const std::string& call = calls[0];
    const size_t open = call.find('"');
    const std::string text = call.substr(open + 1, call.rfind('"') - open - 1);
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string withPlainSpaces(std::string text) {
    for (size_t at; (at = text.find("\u00A0")) != std::string::npos;)
        text.replace(at, 2, " ");
    return text;
}

// A lap row too long for one line breaks between its parts, never between a figure and its unit:
// on the screen, and in a label narrowed point by point down to a third of the row.
TEST_F(HistoryTablesTest, aLapRowKeepsEachFigureOnTheLineOfItsUnit) {
    const std::regex figureAndUnit("[0-9]+(?:[.,][0-9]+)? (min|km|ml|bpm)");
    for (const uint32_t metricMode : {2u, 1u}) {
        SCOPED_TRACE(metricMode);
        config->metricMode = metricMode;
        for (platform::TableViewCell* cell :
             shownLapRows({{8.0, 33, 100, 82.0f, 4.0f, false, 149, 0.0f, 2},
                           {9.0, 47, 100, 94.0f, 4.0f, false, 157, 0.0f, 3},
                           {18.0, 20, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}})) {
            ASSERT_NE(cell, nullptr);
            platform::Label& label = cell->textLabel();
            const std::string text = withPlainSpaces(label.text());
            SCOPED_TRACE(text);
            std::vector<std::string> figures;
            for (auto it = std::sregex_iterator(text.begin(), text.end(), figureAndUnit);
                 it != std::sregex_iterator(); ++it)
                figures.push_back(it->str());
            ASSERT_EQ(figures.size(), 3u) << "time, distance and pulse";
            EXPECT_GT(drawnLines(label).size(), 1u) << "the row takes a second line on the screen";
            const double width = label.frame().width();
            for (double narrowed = width; narrowed >= width / 3; narrowed -= 1) {
                label.setFrame({label.frame().origin, {narrowed, label.frame().height()}});
                std::vector<std::string> lines = drawnLines(label);
                ASSERT_FALSE(lines.empty());
                std::string joined;
                for (std::string& line : lines) {
                    line = withPlainSpaces(line);
                    joined += (joined.empty() ? "" : " ") + line;
                }
                ASSERT_EQ(joined, text) << "the whole text, at " << narrowed;
                for (const std::string& figure : figures)
                    EXPECT_TRUE(std::any_of(
                        lines.begin(), lines.end(),
                        [&](const std::string& line) { return line.find(figure) != std::string::npos; }))
                        << figure << " split at a width of " << narrowed;
            }
        }
    }
}

} // namespace
