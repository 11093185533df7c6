// The export screen's table, taps, date range and destination sheets.

#include "sharing/RAZReportsAndExport.h"

#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"
#include "screens/history/HistoryTheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// The range picker's texts, each by the key of its localised text.
constexpr std::array<std::pair<std::string ExportRangeSetup::*, const char*>, 8> kRangeTexts{{
    {&ExportRangeSetup::startDateComment, "history__ Choose begin date to export"},
    {&ExportRangeSetup::endDateComment, "history__ Choose end date to export"},
    {&ExportRangeSetup::startDateTitle, "history__ Begin date"},
    {&ExportRangeSetup::endDateTitle, "history__ End date"},
    {&ExportRangeSetup::mainComment, "history__ Choose date range to export"},
    {&ExportRangeSetup::mainTitle, "history__ Export dates"},
    {&ExportRangeSetup::actionButtonTitle, "history__ Generate"},
    {&ExportRangeSetup::dismissButtonTitle, "history__ Cancel"},
}};

std::string localized(const std::string& key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

// Puts the number in place of the first "%u" of the localised text: "%u Export history" with 2
// gives "2 Export history". A translation without the placeholder comes back unchanged, so its row
// simply shows no number.
std::string numbered(const char* key, unsigned number) {
    std::string text = localized(key);
    const size_t at = text.find("%u");
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + std::to_string(number) + text.substr(at + 2);
}

} // namespace

RAZReportsAndExport::RAZReportsAndExport(Config& config)
    : config(config), m_later(std::make_unique<platform::DelayedCalls>()) {
    // Both notices end in releaseMemory(), which does nothing while the screen is visible. The
    // callbacks capture this, and their tokens are kept in m_observers as long as the screen
    // lives.
    auto& center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(this, platform::Application::kDidReceiveMemoryWarning,
                                             [this](auto&) { releaseMemory(); }));
    m_observers.push_back(center.addObserver(this, platform::Application::kDidEnterBackground,
                                             [this](auto&) { releaseMemory(); }));
}

// An export still waiting for its delay captures this, so it is cancelled first. The composer must
// not call back a dead delegate, and since didFinishWithResult will then not come, the folder it
// would have removed goes here. unloadNib() does the same for open-in menus still up.
RAZReportsAndExport::~RAZReportsAndExport() {
    m_later->cancelPreviousPerformRequests();
    if (mailComposer)
        mailComposer->mailComposeDelegate = nullptr;
    if (!m_pendingExport.empty())
        removeExportFolder(m_pendingExport);
    unloadNib();
}

// Gives an empty string when the Info dictionary has no such key or holds something other than a
// string there.
std::string RAZReportsAndExport::summitStoreAddress() {
    const platform::Value* address =
        platform::Bundle::main().objectForInfoDictionaryKey("ZZSummitStoreAddress");
    return address && address->isString() ? address->asString() : std::string();
}

// Can be null, so callers test it: the destination sheets fall back to this screen's own view,
// while the range picker is then not presented.
platform::ViewController* RAZReportsAndExport::modalHost() const {
    return config.modalHook.as<platform::ViewController>();
}

// One non-empty list of values is enough; the date lists are not looked at. refreshView() uses
// this to decide whether the body rows exist, and the tap handler asks again because the rows may
// be older than the data.
bool RAZReportsAndExport::hasBodyData() const {
    return !config.weights.empty() || !config.waists.empty() || !config.hips.empty() ||
           !config.chests.empty();
}

// Title and button are localisation keys, but the message must already be display text, since an
// error's own message may be passed through it.
void RAZReportsAndExport::alert(const std::string& title, const std::string& message,
                                const std::string& button) {
    // m_alerts owns the alerts while they are on screen. Dismissed ones are not removed at once
    // but swept out here, when the next alert is made.
    std::erase_if(m_alerts,
                  [](const std::unique_ptr<platform::AlertView>& shown) { return !shown->isVisible(); });
    auto view = std::make_unique<platform::AlertView>(localized(title), message, nullptr, localized(button));
    view->show();
    m_alerts.push_back(std::move(view));
}

// --- Appearing and the table ---

void RAZReportsAndExport::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    // True on the first appearance and again after unloadNib(). A failed load leaves isNibLoaded
    // false, so the next appearance tries again; until then the outlets stay null and the code
    // below has to cope with that.
    if (!isNibLoaded) {
        if (auto loaded = platform::InterfaceLoader::load("raz_ReportsAndExport", *this)) {
            m_nib = std::move(*loaded);
            // The outlets are set by now: the loader was given this object and bindOutlets() names
            // the members to fill.
            if (m_rootView)
                setHostedView(m_rootView);
            if (m_table) {
                m_table->setBackgroundColor(platform::Color::blackColor());
                // The name the device script chooses the rows by.
                m_table->setAccessibilityIdentifier("exportTable");
                m_table->setDataSource(this);
                m_table->setTableDelegate(this);
            }
            setTitle(localized("RAZReportsAndExport Migration"));
            layoutDescription();
            isNibLoaded = true;
        } else {
            platform::warn("RAZReportsAndExport: " + loaded.error().message);
        }
    }
    // The table fills the screen's view as its navigation and tab bars leave it.
    if (m_table)
        m_table->setFrame(view().bounds());
    // Rebuilt on each appearance, not just after a load, because the rows depend on body data and
    // on whether files can be handed over, both of which may have changed meanwhile.
    refreshView();
}

void RAZReportsAndExport::bindOutlets(platform::OutletBinder& b) {
    b.outlet("view", m_rootView);
    b.outlet("table", m_table);
    b.outlet("infoCell", infoCell);
    b.outlet("iconImageView", iconImageView);
    b.outlet("descLabel", descLabel);
}

// Runs after each load and before the table is reloaded, because heightForRowAtIndexPath() reads
// the height that is set on infoCell here.
void RAZReportsAndExport::layoutDescription() {
    if (!descLabel)
        return;
    const platform::Font font = descLabel->font();
    const platform::Rect frame = descLabel->frame();
    descLabel->setText(font.wrapped(localized("RAZReportsAndExport Zirezudiz_Summit_Desc"), frame.width()));
    // A little room below the last line for its descenders, which reach past the line height.
    const double height = std::ceil(font.measure(descLabel->text()).height) + 4;
    descLabel->setFrame({frame.x(), frame.y(), frame.width(), height});
    if (!infoCell)
        return;
    // The same margin below the taller of icon and text as above the text.
    const double icon = iconImageView ? iconImageView->frame().maxY() : 0.0;
    // With the label at y 10 and text measuring 59.2, height is 60 + 4 = 64 and the text ends at
    // 74. An icon ending at 58 is shorter, so the cell becomes 74 + 10 = 84 high.
    const double bottom = std::max(icon, frame.y() + height) + frame.y();
    infoCell->setFrame({0, 0, infoCell->frame().width(), bottom});
}

void RAZReportsAndExport::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    // releaseMemory() reads this flag: between here and viewWillDisappear() the interface must not
    // be unloaded under the user.
    isViewVisible = true;
}

void RAZReportsAndExport::viewWillDisappear(bool animated) {
    isViewVisible = false;
    platform::ViewController::viewWillDisappear(animated);
}

// Builds the whole table model anew, then has the table read it. The data source methods and
// selectRow() work from m_tableData alone, so a change in which rows exist belongs here. Pointers
// got from rowAt() do not survive this call.
void RAZReportsAndExport::refreshView() {
    migrationSection = -1;
    binaryExportSection = -1;
    m_tableData.clear();
    if (infoCell)
        infoCell->setBackgroundColor(themeGetCellBackgroungColor());
    m_tableData.push_back({localized("RAZReportsAndExport Zirezudiz Summit"),
                           {{Row::Info, localized("RAZReportsAndExport Zirezudiz_Summit_Desc")}}});
    // Without open-in support the export steps and the advanced section are left out entirely, and
    // binaryExportSection stays -1.
    const bool canHandOver = DocumentInteractionController::isAvailable();
    migrationSection = static_cast<int>(m_tableData.size());
    Section steps{localized("RAZReportsAndExport Migration steps"), {}};
    // Counted up only for rows that are added, so the numbers have no gaps: with hand-over but no
    // body data the steps are 1 Download, 2 Export history, 3 Start using; without hand-over Start
    // using is 2.
    unsigned step = 1;
    steps.rows.emplace_back(Row::Download, numbered("RAZReportsAndExport %u Download Summit (FREE)", step++));
    if (canHandOver)
        steps.rows.emplace_back(Row::ExportHistory,
                                numbered("RAZReportsAndExport %u Export history", step++));
    if (canHandOver && hasBodyData())
        steps.rows.emplace_back(Row::ExportBody,
                                numbered("RAZReportsAndExport %u Export body tracker", step++));
    steps.rows.emplace_back(Row::StartUsing, numbered("RAZReportsAndExport %u Start using Summit", step++));
    m_tableData.push_back(std::move(steps));
    if (canHandOver) {
        // Taken before the push, so the size is the index the section is about to get: 2, after
        // the information and the steps.
        binaryExportSection = static_cast<int>(m_tableData.size());
        Section advanced{localized("RAZReportsAndExport Advanced Binary Export"), {}};
        advanced.rows.emplace_back(Row::AllStats, localized("RAZReportsAndExport All Stats"));
        advanced.rows.emplace_back(Row::StatsForPeriod, localized("RAZReportsAndExport Stats for period"));
        if (hasBodyData())
            advanced.rows.emplace_back(Row::BodyData, localized("RAZReportsAndExport Body tracker data"));
        m_tableData.push_back(std::move(advanced));
    }
    if (m_table)
        m_table->reloadData();
}

// Like the other data source methods, answers only for the screen's own table; another one is told
// it is empty.
int RAZReportsAndExport::numberOfSectionsInTableView(platform::TableView& table) {
    return &table == m_table ? static_cast<int>(m_tableData.size()) : 0;
}

int RAZReportsAndExport::numberOfRowsInSection(platform::TableView& table, int section) {
    if (&table != m_table || section < 0 || section >= static_cast<int>(m_tableData.size()))
        return 0;
    return static_cast<int>(m_tableData[static_cast<size_t>(section)].rows.size());
}

std::string RAZReportsAndExport::titleForHeaderInSection(platform::TableView& table, int section) {
    if (&table != m_table || section < 0 || section >= static_cast<int>(m_tableData.size()))
        return {};
    return m_tableData[static_cast<size_t>(section)].header;
}

std::unique_ptr<platform::Label> RAZReportsAndExport::viewForHeaderInSection(platform::TableView& table,
                                                                             int section) {
    if (&table != m_table || section < 0 || section >= static_cast<int>(m_tableData.size()))
        return nullptr;
    return themeGetTableSectionHeader(m_tableData[static_cast<size_t>(section)].header);
}

double RAZReportsAndExport::heightForHeaderInSection(platform::TableView& table, int) {
    return &table == m_table ? kHeaderHeight : 0.0;
}

// The pointer leads into m_tableData and is good only until refreshView() runs again. An index out
// of range, negative ones included, gives null.
const std::pair<RAZReportsAndExport::Row, std::string>*
RAZReportsAndExport::rowAt(const platform::TableView& table, platform::IndexPath indexPath) const {
    if (&table != m_table || indexPath.section < 0 ||
        indexPath.section >= static_cast<int>(m_tableData.size()))
        return nullptr;
    const Section& section = m_tableData[static_cast<size_t>(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(section.rows.size()))
        return nullptr;
    return &section.rows[static_cast<size_t>(indexPath.row)];
}

// The information row is the interface file's own cell (keptCellForRowAtIndexPath); the
// others are made on show.
std::unique_ptr<platform::TableViewCell>
RAZReportsAndExport::cellForRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) {
    const auto* row = rowAt(table, indexPath);
    if (!row || row->first == Row::Info)
        return nullptr;
    // The row's text comes from the model, so the cell needs nothing beyond its label and the
    // shared configuration.
    return getActionCell(config, row->second, nullptr, true);
}

platform::TableViewCell* RAZReportsAndExport::keptCellForRowAtIndexPath(platform::TableView& table,
                                                                        platform::IndexPath indexPath) {
    const auto* row = rowAt(table, indexPath);
    return row && row->first == Row::Info ? infoCell : nullptr;
}

// Measures the real cell: the kept one for the information row, otherwise one made for the purpose
// and thrown away on return. A height of 84.6 is floored to 84; with no cell at all the row gets
// 0.
double RAZReportsAndExport::heightForRowAtIndexPath(platform::TableView& table,
                                                    platform::IndexPath indexPath) {
    platform::TableViewCell* kept = keptCellForRowAtIndexPath(table, indexPath);
    auto made = kept ? nullptr : cellForRowAtIndexPath(table, indexPath);
    const platform::TableViewCell* cell = kept ? kept : made.get();
    return cell ? std::floor(cell->frame().height()) : 0.0;
}

// Finds the row by its meaning, as its position shifts with the optional rows, and sends the tap
// through the table itself. Gives false when the row is not in the present model, such as
// ExportBody without body data, or when no table is loaded.
bool RAZReportsAndExport::selectRow(Row row) {
    for (size_t s = 0; s < m_tableData.size(); ++s)
        for (size_t r = 0; r < m_tableData[s].rows.size(); ++r)
            if (m_tableData[s].rows[r].first == row) {
                return m_table && m_table->userSelectRow({static_cast<int>(s), static_cast<int>(r)});
            }
    return false;
}

// The day in progress is saved before the listing, so that what is read from storage reflects its
// present state. Callers take back() as the earliest day and front() as the latest, so they must
// first check that the list is not empty.
void RAZReportsAndExport::listStoredDays() {
    if (config.day)
        config.day->save();
    dayArchives = Day::readDaysArchivesFull();
}

void RAZReportsAndExport::didSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) {
    if (&table != m_table || indexPath.section >= static_cast<int>(m_tableData.size()))
        return;
    const Section& section = m_tableData[static_cast<size_t>(indexPath.section)];
    if (indexPath.row >= static_cast<int>(section.rows.size()))
        return;
    // Copied out of the model, so that the switch below needs no reference into m_tableData.
    const Row row = section.rows[static_cast<size_t>(indexPath.row)].first;
    platform::post(note::playClick);
    table.deselectRowAtIndexPath(indexPath, false);
    table.reloadData();
    switch (row) {
    case Row::Info:
    case Row::Download:
        platform::Application::shared().openURL(summitStoreAddress());
        break;
    case Row::ExportHistory:
        listStoredDays();
        if (dayArchives.empty()) {
            alert("RAZReportsAndExport Error", localized("RAZReportsAndExport Nothing to export yet"),
                  "RAZReportsAndExport Dismiss");
            break;
        }
        // The list runs from newest to oldest, so its last entry starts the range and its first
        // one ends it.
        binaryExportStart = dayArchives.back();
        binaryExportEnd = dayArchives.front();
        // Read by handOver() to choose its message when no application takes the file; it has no
        // effect on the archive itself.
        doExportToSummit = true;
        processBinaryExportWithDestination(kOtherApp);
        break;
    case Row::ExportBody:
        if (hasBodyData())
            processBodyExportWithDestination(kOtherApp);
        break;
    case Row::StartUsing:
        break;
    case Row::AllStats:
        listStoredDays();
        if (dayArchives.empty())
            break;
        // The same range as ExportHistory, but here the user is asked for the destination first;
        // the range waits in the two members until the sheet is dismissed.
        binaryExportStart = dayArchives.back();
        binaryExportEnd = dayArchives.front();
        showBinaryExportDestination();
        break;
    case Row::StatsForPeriod: {
        listStoredDays();
        if (dayArchives.empty())
            break;
        // Made once and kept; later taps reuse the picker, and configure() replaces its former
        // texts, bounds and callbacks.
        if (!dateRangePicker && makeDateRangePicker)
            dateRangePicker = makeDateRangePicker(config);
        if (!dateRangePicker)
            break;
        ExportRangeSetup setup;
        // Each pair holds a pointer to a string member of the setup and the key whose text goes
        // there, so a new text needs only a new line in kRangeTexts and its array size.
        for (const auto& [field, key] : kRangeTexts)
            setup.*field = localized(key);
        setup.action = [this] { binaryExportGenerate(); };
        setup.dismiss = [this] { binaryExportDismiss(); };
        // With stored days from Mar 1 to Mar 9 and Mar 10 in progress, the bounds are Mar 1 and
        // Mar 10, and the picker opens on that whole span.
        setup.min = dayArchives.back();
        setup.max = Day::inProgress();
        setup.startDate = setup.min;
        setup.endDate = setup.max;
        dateRangePicker->configure(std::move(setup));
        if (auto* host = modalHost())
            host->presentModalViewController(dateRangePicker->screen(), true);
        break;
    }
    case Row::BodyData:
        if (hasBodyData())
            showBodyExportDestination();
        break;
    }
}

// The picker's action. The dates are copied into the range members that the export reads later.
// The picker goes without animation because the destination sheet is shown straight after it, in
// the same host's view.
void RAZReportsAndExport::binaryExportGenerate() {
    if (!dateRangePicker)
        return;
    binaryExportStart = dateRangePicker->startDate();
    binaryExportEnd = dateRangePicker->endDate();
    if (auto* host = modalHost())
        host->dismissModalViewControllerAnimated(false);
    showBinaryExportDestination();
}

// The picker's cancel: the range members keep their earlier values and no export starts.
void RAZReportsAndExport::binaryExportDismiss() {
    if (auto* host = modalHost())
        host->dismissModalViewControllerAnimated(true);
}

namespace {

std::unique_ptr<platform::ActionSheet> destinationSheet(platform::ActionSheetDelegate* delegate) {
    auto sheet = std::make_unique<platform::ActionSheet>(
        localized("RAZReportsAndExport Choose exported file destination:"), delegate);
    // The order is part of the contract with didDismissWithButtonIndex(): E-Mail must be button 0
    // and Other App button 1. Cancel comes last and gets index 2, which is passed on as the cancel
    // index.
    sheet->addButtonWithTitle(localized("RAZReportsAndExport E-Mail"));
    sheet->addButtonWithTitle(localized("RAZReportsAndExport Other App"));
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(localized("RAZReportsAndExport Cancel")));
    sheet->setActionSheetStyle(platform::ActionSheet::Style::BlackTranslucent);
    return sheet;
}

} // namespace

void RAZReportsAndExport::showBinaryExportDestination() {
    // Kept in a member of its own, since the sheet's address later tells a day export from a body
    // export.
    binaryExportDestination = destinationSheet(this);
    binaryExportDestination->showInView(modalHost() ? modalHost()->view() : view());
}

void RAZReportsAndExport::showBodyExportDestination() {
    bodyExportDestination = destinationSheet(this);
    bodyExportDestination->showInView(modalHost() ? modalHost()->view() : view());
}

void RAZReportsAndExport::didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) {
    platform::post(note::playClick);
    // Button 0 becomes kEmail (1) and button 1 kOtherApp (2). Cancel, or another index, becomes 0,
    // which is no Destination value and ends the matter here.
    const int destination = buttonIndex == 0 ? kEmail : buttonIndex == 1 ? kOtherApp : 0;
    if (destination == 0) {
        if (m_table)
            m_table->reloadData();
        return;
    }
    if (&sheet == binaryExportDestination.get())
        processBinaryExportWithDestination(destination);
    else if (&sheet == bodyExportDestination.get())
        processBodyExportWithDestination(destination);
}

// The interface is given up only while the screen is out of sight; viewWillAppear() loads it
// again.
void RAZReportsAndExport::releaseMemory() {
    if (!isViewVisible)
        unloadNib();
}

// The order matters: the table is detached and the hosted view taken away while their objects
// still exist, then m_nib destroys them, and only then are the outlets cleared. Calling it twice
// does no harm, as each step tests or resets what it touches.
void RAZReportsAndExport::unloadNib() {
    if (m_table) {
        m_table->setDataSource(nullptr);
        m_table->setTableDelegate(nullptr);
    }
    // The screen's view goes with the interface; the next appearance loads both again.
    if (m_nib) {
        // Only a view that came from this interface is taken away; the comparison needs
        // m_rootView, so it must come before that is cleared.
        if (m_rootView && viewIfLoaded() == m_rootView)
            setHostedView(nullptr);
        m_nib.reset();
    }
    // These point into the objects m_nib owned and would dangle now. Null is what the rest of the
    // class tests for.
    m_rootView = nullptr;
    m_table = nullptr;
    infoCell = nullptr;
    iconImageView = nullptr;
    descLabel = nullptr;
    binaryExportDestination.reset();
    bodyExportDestination.reset();
    // Not a plain reset: an open menu's export folder has to be removed with it.
    dropHandOver(binaryInteractionController);
    dropHandOver(bodyInteractionController);
    isNibLoaded = false;
}
