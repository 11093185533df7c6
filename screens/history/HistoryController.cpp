#include "screens/history/HistoryController.h"

#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "screens/history/HistoryText.h"
#include "screens/history/HistoryTheme.h"
#include "screens/workout/DateRangePicker.h"
#include "screens/workout/Graph.h"
#include "screens/workout/RAZLapDetailsController.h"
#include "screens/workout/RAZMap.h"

#include <algorithm>

using platform::Rect;

HistoryController::HistoryController(Config& config_, TwitMessage* twitProcessor_)
    : config(config_), twitProcessor(twitProcessor_) {
    auto& center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(
        center.addObserver(this, note::statsUpdated, [this](auto&) { refreshTodaysStats(); }));
    m_observers.push_back(
        center.addObserver(this, note::daysArchiveChanged, [this](auto&) { daysArchiveChanged(); }));
    m_observers.push_back(
        center.addObserver(this, note::refreshTodaysLaps, [this](auto&) { refreshTodaysLaps(); }));
    // A stored lap's details left open lost what was typed on them: only the Done button wrote the
    // day, and the phone may end the application in the background without a word. The details
    // are saved as the application goes away (and as the tab is left, in viewWillDisappear).
    for (platform::NotificationName name :
         {platform::Application::kDidEnterBackground, platform::Application::kWillTerminate})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { saveLapDetailsLeftOpen(); }));
    // The Today table is titled when the views are built; until then its bar says nothing.
    pushViewController(todayHistoryController, false);
    setDelegate(this);
}

HistoryController::~HistoryController() {
    // The observers go with the controller even when the owner did not call deInit first: a
    // notification arriving later would otherwise call into freed memory.
    m_observers.clear();
    setDelegate(nullptr);
    unloadNib();
}

void HistoryController::deInit() {
    m_observers.clear();
}

void HistoryController::viewWillAppear(bool animated) {
    NavigationController::viewWillAppear(animated);
    if (isNibLoaded) {
        refresh();
        return;
    }
    m_nibLoad.startOnce([this] { loadNibBackground(); });
}

void HistoryController::viewDidAppear(bool animated) {
    NavigationController::viewDidAppear(animated);
    isViewVisible = true;
}

void HistoryController::viewWillDisappear(bool animated) {
    isViewVisible = false;
    // Leaving the tab by another tab's button is a way out of a stored lap's details that skips
    // Done: what was typed on them would otherwise never reach the day's file.
    saveLapDetailsLeftOpen();
    NavigationController::viewWillDisappear(animated);
}

void HistoryController::refreshTodaysStats() {
    if (isNibLoaded && todayHistoryController.tableView)
        todayHistoryController.tableView->reloadData();
    if (lap && config.day && lap.get() == &config.day->getCurrentLap() && lapHistoryController.tableView)
        lapHistoryController.tableView->reloadData();
}

void HistoryController::refreshTodaysLaps() {
    // A new day replaced today's record: the Today table lists the new day's laps at once, and a
    // lap of the old today on show gives way to the new Today.
    sortTodaysLaps();
    const auto held = [this](const Day* record) {
        return record && std::find(record->laps.begin(), record->laps.end(), lap) != record->laps.end();
    };
    // Only a Lap table on the stack gives way: a lap looked at earlier and left stays in `lap`,
    // and the screen the user is on now (the More table, a report, today's lap maps) stays open.
    if (lap && isOnStack(lapHistoryController) && !held(config.day.get()) && !held(day.get())) {
        lap = nullptr;
        popToViewController(todayHistoryController, false);
    }
    if (isViewVisible)
        refresh();
}

void HistoryController::daysArchiveChanged() {
    dayArchives.reset();
    // A stored day on show whose date was removed meanwhile is gone: its screens close, as a
    // cleared day's do, and what they held is let go unwritten (the record writes nothing
    // now, so notes typed on it would go nowhere).
    if (day && day->isEnded()) {
        if (std::find(day->laps.begin(), day->laps.end(), lap) != day->laps.end())
            lap = nullptr;
        day.reset();
        dayDate.reset();
        // The day stays in `day` after its table is left: only a Day table still on the stack
        // closes, not today's lap maps or a report opened since.
        if (isOnStack(dayHistoryController)) {
            if (isOnStack(moreController))
                popToViewController(moreController, false);
            else
                popToRootViewControllerAnimated(false);
        }
    }
    if (moreController.tableView)
        moreController.tableView->reloadData();
}

bool HistoryController::isOnStack(const platform::ViewController& controller) const {
    const auto& stack = viewControllers();
    return std::find(stack.begin(), stack.end(), &controller) != stack.end();
}

const std::vector<CalendarDate>& HistoryController::archives() {
    if (!dayArchives)
        dayArchives = Day::readDaysArchives();
    return *dayArchives;
}

int HistoryController::compareLapsNewestFirst(const Lap* a, const Lap* b) {
    const platform::Date first = a->start.value_or(platform::Date());
    const platform::Date second = b->start.value_or(platform::Date());
    return first > second ? -1 : first < second ? 1 : 0;
}

void HistoryController::sortTodaysLaps() {
    todaysLaps.clear();
    if (config.day)
        todaysLaps = config.day->laps;
    std::stable_sort(todaysLaps.begin(), todaysLaps.end(), [](const auto& a, const auto& b) {
        return compareLapsNewestFirst(a.get(), b.get()) < 0;
    });
}

namespace {

std::unique_ptr<platform::Label> axisLabel(Rect frame, platform::TextAlignment alignment) {
    auto label = std::make_unique<platform::Label>(frame);
    label->setTextColor(platform::Color::whiteColor());
    label->setFont(platform::Font::systemFontOfSize(11));
    label->setTextAlignment(alignment);
    return label;
}

struct GraphSettings {
    float max, min;
    double height;
};

// The fixed bounds of each kind of time graph (speed and pace get theirs at each fill).
constexpr std::array<GraphSettings, HistoryController::KindCount> kTimeGraphs{{
    {-1.0f, 1.5f, 80.0},  // calories
    {-1.0f, 0.0f, 80.0},  // speed
    {0.0f, 0.0f, 80.0},   // pace
    {-1.0f, 0.0f, 80.0},  // altitude
    {-1.0f, 60.0f, 160.0} // heart rate
}};

constexpr std::array<const char*, HistoryController::ScopeCount> kScopeNames{"today", "day", "lap"};
constexpr std::array<const char*, HistoryController::KindCount> kKindNames{"", "Speed", "Pace", "Altitude",
                                                                           "Heartrate"};
constexpr std::array<const char*, PeriodReport::MeasureCount> kMeasureNames{
    "Steps", "Distance", "Time", "Cals", "AvgSpeed", "AvgPace", "AvgCals", "AvgRate"};

// A row the height of its table row: the graph at the right and the value labels down its left.
// A time graph fills a holder of its own placed there; a period graph sits in the row itself.
TimeGraphView makeGraphView(const std::string& name, Rect graphFrame, double rowHeight, size_t mids,
                            float max, float min, bool inHolder) {
    TimeGraphView v;
    v.holder = std::make_unique<platform::View>(Rect{{0, 0}, {320, rowHeight}});
    v.holder->setAccessibilityIdentifier(name + "Cell");
    platform::View* container = v.holder.get();
    Rect frame = graphFrame;
    if (inHolder) {
        auto holder = std::make_unique<platform::View>(graphFrame);
        holder->setAccessibilityIdentifier(name + "View");
        container = v.graphView = v.holder->addSubview(std::move(holder));
        frame = {{0, 0}, graphFrame.size};
    }
    auto graph = std::make_unique<Graph>(frame);
    graph->setAccessibilityIdentifier(name);
    graph->max = max;
    graph->min = min;
    graph->desired = -1.0f;
    graph->setOpaque(false);
    graph->gridStep = 20.0f;
    graph->xStep = -1.0f;
    v.graph = container->addSubview(std::move(graph));
    const double top = graphFrame.origin.y;
    const double height = graphFrame.size.height;
    const double lines = double(mids + 1);
    v.maxLabel = v.holder->addSubview(
        axisLabel({{0, top - 7}, {graphFrame.origin.x - 4, 14}}, platform::TextAlignment::Right));
    for (size_t i = 1; i <= mids; ++i)
        v.midLabels.push_back(v.holder->addSubview(
            axisLabel({{0, top + height * double(i) / lines - 7}, {graphFrame.origin.x - 4, 14}},
                      platform::TextAlignment::Right)));
    v.caption = v.holder->addSubview(
        axisLabel({{0, top + height + 2}, {graphFrame.origin.x + 60, 14}}, platform::TextAlignment::Left));
    v.timeLabel = v.holder->addSubview(
        axisLabel({{graphFrame.origin.x + graphFrame.size.width - 60, top + height + 2}, {60, 14}},
                  platform::TextAlignment::Right));
    // The graph lies behind the labels that share its row.
    v.holder->sendSubviewToBack(v.graphView ? *v.graphView : *v.graph);
    return v;
}

} // namespace

void HistoryController::buildViews() {
    HistoryTable* tables[] = {&todayHistoryController, &moreController, &dayHistoryController,
                              &lapHistoryController, &periodController};
    const char* tableNames[] = {"todayTable", "moreTable", "dayTable", "lapTable", "periodTable"};
    for (size_t i = 0; i < 5; ++i) {
        auto table = std::make_unique<platform::TableView>(Rect{{0, 0}, {320, 480 - 44 - 49}});
        table->setAccessibilityIdentifier(tableNames[i]);
        table->setBackgroundColor(themeGetTableBackgroungColor());
        table->setDataSource(this);
        table->setTableDelegate(this);
        tables[i]->tableView = table.get();
        tables[i]->setView(std::move(table));
    }
    for (int scope = 0; scope < ScopeCount; ++scope)
        for (int kind = 0; kind < KindCount; ++kind) {
            const auto& s = kTimeGraphs[size_t(kind)];
            const std::string name =
                std::string(kScopeNames[size_t(scope)]) + kKindNames[size_t(kind)] + "Graph";
            auto& v = timeGraphs[size_t(scope)][size_t(kind)] =
                makeGraphView(name, {{50, 12}, {262, s.height}}, s.height + 30, kind == Heartrate ? 7 : 3,
                              s.max, s.min, true);
            v.timeLabel->setText(historyText("history__ (min)"));
            if (kind == Calories)
                v.caption->setText(historyText("history__ (Cal)"));
            if (kind == Heartrate)
                v.caption->setText(historyText("history__ (bpm)"));
            v.graph->values = Graph::share(series[size_t(scope)][size_t(kind)]);
        }
    static constexpr std::array<const char*, PeriodReport::MeasureCount> kYDesc{"history__ (steps)",
                                                                                nullptr,
                                                                                "history__ (min)",
                                                                                "history__ (Cal)",
                                                                                nullptr,
                                                                                nullptr,
                                                                                "history__ (Cal/min)",
                                                                                "history__ (steps/min)"};
    for (size_t m = 0; m < PeriodReport::MeasureCount; ++m) {
        auto& v = periodGraphs[m] =
            makeGraphView(std::string("period") + kMeasureNames[m] + "Graph", {{52, 12}, {240, 80}}, 110, 3,
                          -1.0f, m == PeriodReport::AvgRate ? 60.0f : 0.0f, false);
        v.timeLabel->setText(historyText("history__ (days)"));
        if (kYDesc[m])
            v.caption->setText(historyText(kYDesc[m]));
        v.graph->values = Graph::share(report.series[m]);
    }
    makeNotesCell();
}

void HistoryController::loadNibBackground() {
    if (isNibLoaded)
        return;
    buildViews();
    isNibLoaded = true;
    navigationBar().setBarStyle(platform::NavigationBar::Style::Black);
    eraseTodayButton.setTitle(historyText("history__ Clear day"));
    todayHistoryController.setTitle(historyText("history__ Today"));
    todaysLaps.clear();
    moreController.setTitle(historyText("history__ Reports"));
    moreButton.setTitle(historyText("history__ Reports"));
    for (auto* button : {&todayShareButton, &dayShareButton, &lapShareButton, &reportShareButton})
        button->setTitle(historyText("history__ Share"));
    exportButton.setTitle(historyText("history__ Export"));
    lapDetailsDoneButton.setTitle(historyText("history__ Done"));

    const std::pair<platform::BarButtonItem*, const char*> named[] = {
        {&eraseTodayButton, "eraseTodayButton"},
        {&editButton, "editButton"},
        {&moreButton, "moreButton"},
        {&todayShareButton, "todayShareButton"},
        {&dayShareButton, "dayShareButton"},
        {&lapShareButton, "lapShareButton"},
        {&reportShareButton, "reportShareButton"},
        {&exportButton, "exportButton"},
        {&lapDetailsDoneButton, "lapDetailsDoneButton"}};
    for (const auto& [button, name] : named) {
        button->setAccessibilityIdentifier(name);
        button->setAction([this](platform::BarButtonItem& sender) { buttonPressed(sender); });
    }
    // Editions 5 and 6 share nothing from the day and lap screens.
    if (config.mode != 5 && config.mode != 6) {
        dayHistoryController.navigationItem().rightBarButtonItem = &dayShareButton;
        lapHistoryController.navigationItem().rightBarButtonItem = &lapShareButton;
    }
    moreController.navigationItem().rightBarButtonItem = &exportButton;
    periodController.navigationItem().rightBarButtonItem = &reportShareButton;
    todayHistoryController.navigationItem().leftBarButtonItem = &moreButton;
    todayHistoryController.navigationItem().rightBarButtonItem = &todayShareButton;

    // The tables ask their data source once now; later reloads follow the data.
    for (HistoryTable* table :
         {&moreController, &dayHistoryController, &lapHistoryController, &periodController})
        table->tableView->reloadData();
    platform::post(note::hideBusyIndicator);
    refresh();
}

void HistoryController::unloadNib() {
    m_later.cancelPreviousPerformRequests();
    m_nibLoad.cancel();
    // The Lap table shows the notes cell without owning it: it lets it go before the cell dies, or
    // the table, which outlives the screen's views, would go on showing a released cell.
    if (lapHistoryController.tableView && lapNotesCell &&
        lapHistoryController.tableView->indexPathForCell(*lapNotesCell)) {
        lapHistoryController.tableView->setDataSource(nullptr);
        lapHistoryController.tableView->reloadData();
    }
    lapNotesLabel = nullptr;
    lapNotesCell.reset();
    for (HistoryTable* table : {&todayHistoryController, &moreController, &dayHistoryController,
                                &lapHistoryController, &periodController}) {
        if (table->tableView) {
            table->tableView->setDataSource(nullptr);
            table->tableView->setTableDelegate(nullptr);
        }
        table->tableView = nullptr;
        table->navigationItem().leftBarButtonItem = nullptr;
        table->navigationItem().rightBarButtonItem = nullptr;
    }
    lapDetailsController.reset();
    notesTextView = nullptr;
    dateRangePicker.reset();
    todaysLaps.clear();
    for (auto& scope : timeGraphs)
        for (auto& v : scope)
            v = {};
    for (auto& v : periodGraphs)
        v = {};
    isNibLoaded = false;
}
