#pragma once

// The History tab: a navigation stack of five tables that this one controller feeds and answers.
//
//   Today  (root)  today's graphs, totals, averages and laps
//   More           the period reports and the stored days
//   Day            one stored day, like Today
//   Lap            one lap: graphs, totals, details, notes
//   Period         the last period report: totals and eight per-day graphs
//
// Created once by the shell. The views are built the first time the tab appears, 0.2 s after the
// busy overlay goes up, and then kept for the whole run. The tab follows the engine through
// "statsUpdated" (reload the Today table, and the Lap table while it shows today's running lap),
// "refreshTodaysLaps" (rebuild today while on screen) and "daysArchiveChanged" (forget the list
// of stored days). It changes records only on an explicit user action: notes, clearing a lap, a
// stored day or today; each such edit reaches the day's file (HistoryStore.h). The lap details
// and pulse timer opened on a lap write each edit as it is made, as the meter's do; what is still
// being typed is written when the tab is left, the application goes to the background or ends.
//
// The tab shares the records it shows, as every screen does: the shown lap stays alive however
// the day that held it is replaced, and is let go once the user leaves the lap.
//
// Sharing goes through the one TwitMessage: a share button stores its text there and shows a
// sheet; the sheet's answer posts the text the sheet showed.

#include "model/Day.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "screens/history/PeriodReport.h"
#include "screens/workout/DelayedNibLoad.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Config;
class Day;
class DateRangePicker;
class Graph;
class Lap;
class RAZLapDetailsController;
class RAZMap;
class TwitMessage;

namespace platform {
class Label;
class MailComposeViewController;
class TextField;
} // namespace platform

// One of the five tables: a screen whose view is the table. The table exists once the History
// views are built.
class HistoryTable : public platform::ViewController {
public:
    platform::TableView* tableView = nullptr;
};

// A time graph with its axis labels, in a view the graph's table row shows.
struct TimeGraphView {
    // The row's content: the graph's holder and the labels beside and below it.
    std::unique_ptr<platform::View> holder;
    // The holder the graph fills, placed in the row beside the value labels.
    platform::View* graphView = nullptr;
    Graph* graph = nullptr;
    platform::Label* maxLabel = nullptr;
    std::vector<platform::Label*> midLabels; // top down
    platform::Label* caption = nullptr;
    platform::Label* timeLabel = nullptr;
};

class HistoryController : public platform::NavigationController,
                          public platform::NavigationControllerDelegate,
                          public platform::TableViewDataSource,
                          public platform::TableViewDelegate,
                          public platform::ActionSheetDelegate,
                          public platform::AlertViewDelegate {
public:
    enum Scope { TodayScope, DayScope, LapScope, ScopeCount };
    enum Kind { Calories, Speed, Pace, Altitude, Heartrate, KindCount };

    HistoryController(Config& config, TwitMessage* twitProcessor);
    ~HistoryController() override;

    void deInit();

    // Life cycle.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation == 1; }
    void refreshTodaysStats();
    void refreshTodaysLaps();
    void daysArchiveChanged();
    void loadNibBackground();
    void unloadNib();

    // Graphs.
    void refresh();
    void showStoredDay(size_t row);
    void showTodaysLap(size_t index);
    void fillLapView();

    // Tables.
    int numberOfSectionsInTableView(platform::TableView& tableView) override;
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::unique_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   platform::IndexPath indexPath) override;
    std::string titleForHeaderInSection(platform::TableView& tableView, int section) override;
    double heightForRowAtIndexPath(platform::TableView& tableView, platform::IndexPath indexPath) override;
    std::unique_ptr<platform::Label> viewForHeaderInSection(platform::TableView& tableView,
                                                            int section) override;
    double heightForHeaderInSection(platform::TableView&, int) override { return 40.0; }
    void didSelectRowAtIndexPath(platform::TableView& tableView, platform::IndexPath indexPath) override;

    // Actions.
    void buttonPressed(const platform::BarButtonItem& sender);
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    // The alert's variant stays visible beside the sheet's (calls through the delegate reach it either way).
    using platform::AlertViewDelegate::didDismissWithButtonIndex;
    void willShowViewController(platform::NavigationController&, platform::ViewController& controller,
                                bool animated) override;
    // The Lap table's notes row shows the screen's own cell, `lapNotesCell`, whose label
    // `lapNotesLabel` fillNotesCell fills with the shown lap's notes, or the placeholder centred.
    void fillNotesCell();
    platform::TableViewCell* keptCellForRowAtIndexPath(platform::TableView& tableView,
                                                       platform::IndexPath indexPath) override;

    // Reports and export.
    void showFixedPeriod(int row);
    void customPeriodReportGenerate();
    void customPeriodReportDismiss();
    void periodReportGenerateBackground();
    void exportGenerate();
    void exportDismiss();
    void exportGenerateBackground();

    // The shared stored-day list, read when first needed.
    const std::vector<CalendarDate>& archives();
    // Laps of today, newest start first: -1 when a started later than b (a comes first), 1 when earlier, 0
    // for the same instant.
    static int compareLapsNewestFirst(const Lap* a, const Lap* b);

    Config& config;
    TwitMessage* twitProcessor;

    std::optional<std::vector<CalendarDate>> dayArchives;
    std::unique_ptr<DateRangePicker> dateRangePicker;
    // The export's range as the dates the picker showed when Generate was tapped: its instants
    // name other dates once the time zone changes before the export is built.
    std::optional<std::pair<CalendarDate, CalendarDate>> exportDates;
    // The stored day the Day table shows (its date's one record), and the date it was opened from.
    std::shared_ptr<Day> day;
    std::optional<CalendarDate> dayDate;
    // The lap the Lap table and the screens over it show; none below them.
    std::shared_ptr<Lap> lap;

    HistoryTable todayHistoryController, moreController, dayHistoryController, lapHistoryController,
        periodController;
    platform::BarButtonItem eraseTodayButton, editButton, moreButton, todayShareButton, dayShareButton,
        lapShareButton, reportShareButton, exportButton, lapDetailsDoneButton;

    std::vector<std::shared_ptr<Lap>> todaysLaps;
    std::array<std::array<TimeGraphView, KindCount>, ScopeCount> timeGraphs;
    // Today's and the stored day's series, metric; the lap's are copied from the lap at each fill.
    std::array<std::array<std::vector<float>, KindCount>, ScopeCount> series;

    // The dates of the period report, as the user chose them: the report is built a moment later,
    // and an instant would name another date once the time zone changes.
    CalendarDate reportStartDate, reportEndDate;
    PeriodReport report;
    std::array<TimeGraphView, PeriodReport::MeasureCount> periodGraphs;

    std::unique_ptr<platform::ActionSheet> clearDayConfirm, clearOtherDayConfirm, clearLapConfirm;
    std::unique_ptr<platform::ActionSheet> todayShareAction, dayShareAction, lapShareAction,
        reportShareAction;
    std::unique_ptr<platform::AlertView> noMailAlert, notClearedAlert;
    std::unique_ptr<platform::MailComposeViewController> mailComposer;

    // The notes row's cell and its label, made with the screen's views and released with them.
    std::unique_ptr<platform::TableViewCell> lapNotesCell;
    platform::Label* lapNotesLabel = nullptr;

    std::unique_ptr<RAZMap> mapController;
    std::unique_ptr<RAZLapDetailsController> lapDetailsController;
    platform::TextField* notesTextView = nullptr;

    bool isNibLoaded = false;
    bool isViewVisible = false;

private:
    enum class Table { None, Today, More, Day, Lap, Period };
    Table tableOf(const platform::TableView& tableView) const;
    // The sections before the totals: three graphs and the optional altitude and heart-rate ones.
    bool altitudeShown(Table table) const;
    bool heartrateShown(Table table) const;
    int extraGraphs(Table table) const;
    bool hasTrack(Table table) const;
    std::optional<Kind> graphKindOfSection(Table table, int section) const;
    bool isNotesRow(Table table, platform::IndexPath indexPath) const;
    // Fills the notes cell for a table this wide and sizes its label to the text: the text's height.
    double sizeNotesCell(double tableWidth);
    const Day* recordOfTable(Table table) const;

    void fillScope(Scope scope, const Day& source);
    void prepareGraph(Scope scope, Kind kind, const std::vector<float>* values);
    void setCaptions(Scope scope);
    void buildViews();
    void makeNotesCell();
    void showSheet(std::unique_ptr<platform::ActionSheet>& field,
                   std::unique_ptr<platform::ActionSheet> sheet);
    std::unique_ptr<platform::ActionSheet> shareSheet(const std::string& titleKey);
    void share(const platform::BarButtonItem& sender);
    void openMap(std::shared_ptr<Day> forDay, std::shared_ptr<Lap> forLap);
    void openLapDetails(bool goToNotes);
    void askToClear(std::unique_ptr<platform::ActionSheet>& field, const char* titleKey);
    void clearStoredDay();
    void rereadStoredDays();
    bool isOnStack(const platform::ViewController& controller) const;
    // A clear the user asked for that did not reach the file is told, not only logged.
    void tellNotCleared();
    void clearLap();
    void clearToday();
    void saveNotes();
    // The notes editor's text into the shown lap; the lap.
    std::shared_ptr<Lap> takeNotes();
    // Writes the stored day on show when it holds `edited`; false when it does not.
    bool writeStoredDayHolding(const std::shared_ptr<Lap>& edited);
    // Writes each edit of the shown lap to the file of the day that holds it.
    std::function<void()> saverOfShownLap() const;
    // The lap details left by another way than their done button: another tab, the background,
    // the end of the application.
    void saveLapDetailsLeftOpen();
    // Today's laps, newest first.
    void sortTodaysLaps();
    void openExportRange();
    void openCustomPeriod();
    DateRangePicker& picker();

    std::vector<platform::ObserverToken> m_observers;
    platform::DelayedCalls m_later;
    DelayedNibLoad m_nibLoad;
    // The text each share sheet showed, posted by its answer whatever was stored since.
    std::string m_sheetMessage;
};
