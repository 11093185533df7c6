// The five History tables' sections, rows and cells.

#include "model/Config.h"
#include "model/Day.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "screens/history/HistoryController.h"
#include "screens/history/HistoryFigures.h"
#include "screens/history/HistoryText.h"
#include "screens/history/HistoryTheme.h"
#include "screens/workout/LocalDates.h"
#include "screens/workout/RAZLocation.h"

#include <algorithm>

using platform::IndexPath;
using platform::Rect;
using platform::TableView;
using platform::TableViewCell;

namespace {

// Indexed by Kind through titleForHeaderInSection, so the order must follow that enum's values.
// The first three entries also match sections 0 to 2, which graphKindOfSection casts straight to a
// Kind.
constexpr std::array<const char*, 5> kGraphHeaders{
    "history__ Calorie burn history", "history__ Average speed history", "history__ Average pace history",
    "history__ Average altitudes history", "history__ Heartrate history"};
// Indexed by the Period table's section number: entries 0 and 1 head the text sections, entries 2
// to 9 the graphs in periodGraphs[section - 2]. The count of 10 is repeated in
// numberOfSectionsInTableView, titleForHeaderInSection and cellForRowAtIndexPath, so a new section
// has to be added in all of them.
constexpr std::array<const char*, 10> kPeriodHeaders{"history__ Totals",
                                                     "history__ Averages",
                                                     "history__ Steps",
                                                     "history__ Distance",
                                                     "history__ Active Time",
                                                     "history__ Calories burned",
                                                     "history__ Average Speed",
                                                     "history__ Average Pace",
                                                     "history__ Average Calories Burning",
                                                     "history__ Average Steps Rate"};

// Only a fix the map can draw counts as a track, for the Lap table too, where a lap's having any
// location at all would do: the map opened on a lap with no usable fix has no region to fit and
// fails (a crash). The Map row is offered, and answers a tap, only for a lap with such a fix.
bool hasUsableFix(const Lap& lap) {
    return RAZLocation::checkForGPSData(lap.locations);
}

// Used both to measure the notes and to draw them in the label. With two different fonts the
// computed height and line count would not fit the text on screen.
const platform::Font kNotesFont = platform::Font::systemFontOfSize(15);
constexpr double kNotesMostHeight = 200.0;

// The notes in lines as the notes editor breaks them: a word wider than the row (an address)
// is broken too, never cut at the cell's edge.
std::string wrappedNotes(const std::string& text, double width) {
    std::string lines;
    for (const std::string& line : platform::TextView::wrappedLines(text, kNotesFont, width))
        lines += (lines.empty() ? "" : "\n") + line;
    return lines;
}

// The wrapped notes' height, at most 200 points.
double notesHeight(const std::string& text, double width) {
    return std::min(kNotesMostHeight, kNotesFont.measure(wrappedNotes(text, width)).height);
}

platform::Color historyGrey() {
    return themeGetCellBackgroungColor();
}

// A dequeued cell still carries what its last row set, so each property that a row may change is
// put back here. For example, lap rows allow unlimited lines and show a disclosure, and totals
// rows reuse cells of the same identifier. A property newly changed by a row needs its reset here
// too.
std::unique_ptr<TableViewCell> textCell(TableView& tableView, const std::string& identifier) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = std::make_unique<TableViewCell>(TableViewCell::Style::Default, identifier);
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    cell->setAccessoryType(TableViewCell::Accessory::None);
    cell->textLabel().setTextColor(platform::Color::whiteColor());
    cell->textLabel().setText("");
    cell->textLabel().setFont(platform::Font::systemFontOfSize(15));
    cell->textLabel().setTextAlignment(platform::TextAlignment::Left);
    cell->textLabel().setNumberOfLines(1);
    cell->setBackgroundColor(historyGrey());
    return cell;
}

// Call this after textCell, which clears both of these settings.
void disclose(TableViewCell& cell) {
    cell.setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
    cell.setSelectionStyle(TableViewCell::SelectionStyle::Gray);
}

} // namespace

// Tables are told apart by address, not by content. A controller whose table pointer is null can't
// match, since the argument is a reference, and an unknown table gives None, which the callers
// answer with zero sections, rows and height.
HistoryController::Table HistoryController::tableOf(const TableView& tableView) const {
    if (&tableView == periodController.tableView)
        return Table::Period;
    if (&tableView == moreController.tableView)
        return Table::More;
    if (&tableView == todayHistoryController.tableView)
        return Table::Today;
    if (&tableView == dayHistoryController.tableView)
        return Table::Day;
    if (&tableView == lapHistoryController.tableView)
        return Table::Lap;
    return Table::None;
}

// Needs both the setting and recorded data. This answer moves the sections below the graphs, so it
// must stay the same between the table's count, title, height and cell calls, or they would
// disagree on what a section number means. After a change in the data or the setting the table has
// to be reloaded.
bool HistoryController::altitudeShown(Table table) const {
    if (!config.doShowAltitude)
        return false;
    switch (table) {
    case Table::Today:
        return !series[TodayScope][Altitude].empty();
    case Table::Day:
        return !series[DayScope][Altitude].empty();
    case Table::Lap:
        return lap && !lap->altitudes.empty();
    default:
        return false;
    }
}

// Unlike altitude, no setting is consulted: data alone decides. The same need for a steady answer
// during a table load applies.
bool HistoryController::heartrateShown(Table table) const {
    switch (table) {
    case Table::Today:
        return !series[TodayScope][Heartrate].empty();
    case Table::Day:
        return !series[DayScope][Heartrate].empty();
    case Table::Lap:
        return lap && lap->hasHeartbeatRecords();
    default:
        return false;
    }
}

// The shift applied to all sections after the three fixed graphs. With altitude hidden and heart
// rate shown it is 1, so the totals, at section 3 without extras, move to section 4.
int HistoryController::extraGraphs(Table table) const {
    return int(altitudeShown(table)) + int(heartrateShown(table));
}

// Decides whether the map section exists. As that section comes last, its coming or going moves no
// other section. One lap with a usable fix is enough for a day, and no laps or no record gives
// false.
bool HistoryController::hasTrack(Table table) const {
    switch (table) {
    case Table::Today:
        return std::any_of(todaysLaps.begin(), todaysLaps.end(),
                           [](const auto& l) { return hasUsableFix(*l); });
    case Table::Day:
        return day && std::any_of(day->laps.begin(), day->laps.end(),
                                  [](const auto& l) { return hasUsableFix(*l); });
    case Table::Lap:
        return lap && hasUsableFix(*lap);
    default:
        return false;
    }
}

// The three fixed graphs come first, then the optional ones close up without a gap. With both
// shown, section 3 is Altitude and 4 is Heartrate; with altitude hidden, section 3 is Heartrate. A
// negative section or one past the graphs gives nullopt, and callers take that as a text section.
std::optional<HistoryController::Kind> HistoryController::graphKindOfSection(Table table, int section) const {
    if (section >= 0 && section < 3)
        return Kind(section);
    const bool altitude = altitudeShown(table);
    if (section == 3 && altitude)
        return Altitude;
    if (section == 3 + int(altitude) && heartrateShown(table))
        return Heartrate;
    return std::nullopt;
}

// Today reads the live record in config, and the other tables read the day opened on this screen.
// The result can be null, so test it before use.
const Day* HistoryController::recordOfTable(Table table) const {
    return table == Table::Today ? config.day.get() : day.get();
}

int HistoryController::numberOfSectionsInTableView(TableView& tableView) {
    const Table table = tableOf(tableView);
    switch (table) {
    case Table::Period:
        return 10;
    case Table::More:
        // With no archived day the Days section is left out altogether, rather than shown as an
        // empty section under a title.
        return archives().empty() ? 1 : 2;
    case Table::Today:
    case Table::Day:
        // Seven is three fixed graphs plus totals, averages, laps and reset.
        return 7 + extraGraphs(table) + int(hasTrack(table));
    case Table::Lap:
        // Eight because the Lap table has details in place of laps and a notes section ahead of
        // reset.
        return 8 + extraGraphs(table) + int(hasTrack(table));
    case Table::None:
        return 0;
    }
    return 0;
}

int HistoryController::numberOfRowsInSection(TableView& tableView, int section) {
    const Table table = tableOf(tableView);
    if (table == Table::None)
        return 0;
    // The four rows of each text section match the four strings built by periodTotalsRows and
    // periodAveragesRows.
    if (table == Table::Period)
        return section < 2 ? 4 : 1;
    // The fifth row, for choosing a period, is offered once there are at least two archived days.
    // cellForRowAtIndexPath keeps its text as the last entry of kPeriods, so leaving it out shifts
    // no other row.
    if (table == Table::More)
        return section == 0 ? (archives().size() >= 2 ? 5 : 4) : int(archives().size());
    const int x = extraGraphs(table);
    if (section < 3 + x)
        return 1;
    // Taking off the optional graphs gives a number with a fixed meaning: 3 totals, 4 averages, 5
    // laps or lap details. With both extras shown, section 7 is part 5.
    const int part = section - x;
    if (part == 3 || part == 4)
        return 4;
    if (part == 5) {
        if (table == Table::Today)
            return int(todaysLaps.size());
        // The Day table may be asked for rows while no day is loaded, which counts as no laps.
        if (table == Table::Day)
            return day ? int(day->laps.size()) : 0;
        return 4;
    }
    return 1;
}

std::string HistoryController::titleForHeaderInSection(TableView& tableView, int section) {
    const Table table = tableOf(tableView);
    if (table == Table::None || section < 0)
        return {};
    if (table == Table::Period)
        return section < 10 ? historyText(kPeriodHeaders[size_t(section)]) : std::string();
    if (table == Table::More)
        return historyText(section == 0 ? "history__ Period reports" : "history__ Days");
    // Graph titles are settled first, so the arithmetic below deals with text sections alone.
    if (auto kind = graphKindOfSection(table, section))
        return historyText(kGraphHeaders[*kind]);
    static constexpr std::array<const char*, 5> kToday{"history__ Total today", "history__ Today averages",
                                                       "history__ Laps today", "history__ Reset",
                                                       "history__ Lap maps"};
    static constexpr std::array<const char*, 5> kDay{
        "history__ Total", "history__ Averages", "history__ Laps", "history__ Reset", "history__ Lap maps"};
    static constexpr std::array<const char*, 6> kLap{"history__ Total",   "history__ Averages",
                                                     "history__ Details", "history__ Notes",
                                                     "history__ Reset",   "history__ Map"};
    // Here part starts at 0 for the totals, because it indexes the title arrays; in
    // numberOfRowsInSection and cellForRowAtIndexPath the three fixed graphs stay counted. For a
    // day with both extras, section 5 gives 5 - 2 - 3 = 0, the totals title.
    const int part = section - extraGraphs(table) - 3;
    if (table == Table::Lap)
        return part >= 0 && part < 6 ? historyText(kLap[size_t(part)]) : std::string();
    const auto& titles = table == Table::Today ? kToday : kDay;
    return part >= 0 && part < 5 ? historyText(titles[size_t(part)]) : std::string();
}

std::unique_ptr<platform::Label> HistoryController::viewForHeaderInSection(TableView& tableView,
                                                                           int section) {
    return themeGetTableSectionHeader(titleForHeaderInSection(tableView, section));
}

// Fixed heights except for the notes row, whose height follows its text and the table's width.
double HistoryController::heightForRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
    const Table table = tableOf(tableView);
    switch (table) {
    case Table::None:
        return 0.0;
    case Table::More:
        return 40.0;
    case Table::Period:
        return indexPath.section < 2 ? 40.0 : 110.0;
    default:
        break;
    }
    if (auto kind = graphKindOfSection(table, indexPath.section))
        return *kind == Heartrate ? 190.0 : 110.0;
    // Asking for this height also fills and lays out the kept notes cell. The extra 15 points are
    // space around the text, which sizeNotesCell doesn't include in its result.
    if (isNotesRow(table, indexPath) && lapNotesCell)
        return sizeNotesCell(tableView.bounds().width()) + 15.0;
    return 40.0;
}

// Notes are part 6 of the Lap table: section 6 without extra graphs, section 8 with both.
bool HistoryController::isNotesRow(Table table, IndexPath indexPath) const {
    return table == Table::Lap && indexPath.section == extraGraphs(table) + 6 && indexPath.row == 0;
}

// The screen owns this one cell, outside the table's reuse pool. lapNotesLabel points into it, so
// the pointer is valid only as long as lapNotesCell holds this cell, and both must be replaced
// together.
void HistoryController::makeNotesCell() {
    lapNotesCell = std::make_unique<TableViewCell>(TableViewCell::Style::Default, "");
    lapNotesCell->setAccessibilityIdentifier("lapNotesCell");
    lapNotesCell->setBackgroundColor(historyGrey());
    disclose(*lapNotesCell);
    lapNotesLabel = &lapNotesCell->textLabel();
    lapNotesLabel->setTextColor(platform::Color::whiteColor());
    lapNotesLabel->setFont(kNotesFont);
}

void HistoryController::fillNotesCell() {
    // Filling before makeNotesCell has run does nothing; the text is set later, when the cell is
    // sized.
    if (!lapNotesLabel)
        return;
    // Missing notes and empty notes are treated alike: both show the centred prompt. The alignment
    // is set in both branches because the same label switches between prompt and notes.
    if (lap && lap->notes && !lap->notes->empty()) {
        lapNotesLabel->setTextAlignment(platform::TextAlignment::Left);
        lapNotesLabel->setText(*lap->notes);
    } else {
        lapNotesLabel->setTextAlignment(platform::TextAlignment::Center);
        lapNotesLabel->setText(historyText("history__ Add notes"));
    }
}

// Requires lapNotesCell to exist, which both callers check first. The order matters: the cell
// takes the table's width, the label gets its text, and only then are the label's width and text
// read for measuring. Returns the text height alone.
double HistoryController::sizeNotesCell(double tableWidth) {
    // The label's width is the cell's own layout at the table's width, beside the disclosure.
    const Rect cell = lapNotesCell->frame();
    lapNotesCell->setFrame({cell.x(), cell.y(), tableWidth, cell.height()});
    fillNotesCell();
    const Rect frame = lapNotesLabel->frame();
    // Whole lines: the wrapped text's height within 200 points, and as many lines as that holds.
    const double text = notesHeight(lapNotesLabel->text(), frame.width());
    // The height is cut down to whole lines: with a line height of 18 points, 200 points hold 11
    // lines. The minimum of 1 matters because a line count of 0 means no limit to a label, not no
    // text.
    lapNotesLabel->setNumberOfLines(std::max(1, static_cast<int>(text / kNotesFont.lineHeight())));
    lapNotesLabel->setFrame({frame.x(), frame.y(), frame.width(), text});
    return text;
}

// Returns the screen's own cell for the notes row, laid out afresh for the current width, and null
// for all other rows, whose cells come from cellForRowAtIndexPath. The screen keeps ownership, so
// the caller must not delete the result.
TableViewCell* HistoryController::keptCellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
    if (!isNotesRow(tableOf(tableView), indexPath) || !lapNotesCell)
        return nullptr;
    sizeNotesCell(tableView.bounds().width());
    return lapNotesCell.get();
}

std::unique_ptr<TableViewCell> HistoryController::cellForRowAtIndexPath(TableView& tableView,
                                                                        IndexPath indexPath) {
    const Table table = tableOf(tableView);
    const bool metric = config.isMetric();
    const int section = indexPath.section;
    // A negative row is clamped to 0 before the conversion, which would otherwise turn it into a
    // huge index. The upper end is tested against each list before it is read.
    const size_t row = size_t(std::max(indexPath.row, 0));

    auto graphCell = [&](TimeGraphView& v, const platform::Color& background) {
        // The holder's own identifier serves as the reuse identifier, so graphs with different
        // identifiers don't get each other's cells. The holder is added on each call, for a reused
        // cell as well as a new one.
        const std::string id = v.holder ? v.holder->accessibilityIdentifier() : std::string("GraphCell");
        auto cell = tableView.dequeueReusableCellWithIdentifier(id);
        if (!cell)
            cell = std::make_unique<TableViewCell>(TableViewCell::Style::Default, id);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        cell->setBackgroundColor(background);
        if (v.holder)
            cell->contentView().addHostedSubview(*v.holder);
        return cell;
    };

    if (table == Table::Period) {
        // Sections 2 to 9 map to periodGraphs 0 to 7.
        if (section >= 2 && section < 10)
            return graphCell(periodGraphs[size_t(section - 2)], historyGrey());
        auto cell = textCell(tableView, "ReportTextHistoryTableIdentifier");
        const auto rows =
            section == 0
                ? periodTotalsRows(report.steps, report.distance, report.time, report.cals, metric)
                : periodAveragesRows(report.steps, report.distance, report.time, report.cals, metric);
        if (row < rows.size())
            cell->textLabel().setText(rows[row]);
        return cell;
    }
    if (table == Table::More) {
        auto cell = textCell(tableView, "MoreTextHistoryTableIdentifier");
        disclose(*cell);
        static constexpr std::array<const char*, 5> kPeriods{
            "history__ Last 7 days", "history__ Last 30 days", "history__ Last 180 days",
            "history__ Last 360 days", "history__ Choose a period"};
        // A row outside both lists leaves the text blank, as textCell set it.
        if (section == 0 && row < kPeriods.size())
            cell->textLabel().setText(historyText(kPeriods[row]));
        else if (section == 1 && row < archives().size())
            cell->textLabel().setText(formatLocalDate(archives()[row].midnight(), DateStyle::Full));
        return cell;
    }
    if (table == Table::None)
        return textCell(tableView, "UnknownCellIdentifier");

    // Period, More and None have returned by now, so whatever is neither Today nor Day is the Lap
    // table.
    const Scope scope = table == Table::Today ? TodayScope : table == Table::Day ? DayScope : LapScope;
    if (auto kind = graphKindOfSection(table, section))
        return graphCell(timeGraphs[scope][*kind],
                         table == Table::Lap ? historyGrey()
                                             : platform::Color{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1.0});

    // The same numbering as in numberOfRowsInSection: 3 totals, 4 averages, 5 laps or details.
    // From 6 on the tables differ, as the Lap table puts notes before reset.
    const int part = section - extraGraphs(table);
    const bool isLap = table == Table::Lap;
    auto cell =
        textCell(tableView, isLap ? "LapHistoryTextTableIdentifier" : "DayTextHistoryTableIdentifier");
    const Day* record = recordOfTable(table);
    // Stays empty when there is no lap or record, so no figures are derived from a null pointer.
    std::optional<RecordTotals> totals;
    if (isLap && lap)
        totals = RecordTotals::of(*lap);
    else if (!isLap && record)
        totals = RecordTotals::of(*record);

    if ((part == 3 || part == 4) && totals) {
        const auto rows = part == 3 ? totalsRows(*totals, metric) : averagesRows(*totals, metric);
        if (row < rows.size())
            cell->textLabel().setText(rows[row]);
        return cell;
    }
    if (part == 5 && !isLap) {
        // Stays null when the row lies past the end of the laps, for instance if a lap was removed
        // after the table counted its rows. A plain blank cell is then returned.
        const Lap* shown = nullptr;
        if (table == Table::Today && row < todaysLaps.size())
            shown = todaysLaps[row].get();
        if (table == Table::Day && day && row < day->laps.size())
            shown = day->laps[row].get();
        if (!shown)
            return textCell(tableView, "UnknownCellIdentifier");
        // The running lap is recognised by its address, so a stored lap with equal figures isn't
        // taken for it.
        const bool current = config.day && shown == &config.day->getCurrentLap();
        disclose(*cell);
        // The row's text as it stands. A lap with a pulse and a feeling says more than one line
        // holds, and a label of one line cut it off at the row's edge, hiding the pulse or the
        // feeling: the label takes as many lines as the text needs (the localised texts keep
        // each figure with its unit by a no-break space).
        cell->textLabel().setNumberOfLines(0);
        cell->textLabel().setText(lapRowText(*shown, current, metric));
        return cell;
    }
    if (part == 5 && isLap && lap) {
        const auto rows = lapDetailRows(*lap);
        if (row < rows.size())
            cell->textLabel().setText(rows[row]);
        disclose(*cell);
        return cell;
    }
    disclose(*cell);
    // The notes row is the screen's own cell (keptCellForRowAtIndexPath): none is made for it.
    if (isLap && part == 6)
        return textCell(tableView, "UnknownCellIdentifier");
    cell->textLabel().setTextAlignment(platform::TextAlignment::Left);
    // Reset is part 6 for a day but 7 for a lap, and the map is 7 and 8, since the notes take part
    // 6 of the Lap table.
    if ((!isLap && part == 6) || (isLap && part == 7))
        cell->textLabel().setText(
            historyText(isLap ? "history__ Reset lap stats" : "history__ Reset day stats"));
    else if ((!isLap && part == 7) || (isLap && part == 8))
        cell->textLabel().setText(historyText(isLap ? "history__ Show map" : "history__ Show lap maps"));
    return cell;
}
