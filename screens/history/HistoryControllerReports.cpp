// Period reports and the CSV export of a range of days.

#include "model/Config.h"
#include "model/Converter.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/Label.h"
#include "screens/history/DaysCsv.h"
#include "screens/history/HistoryController.h"
#include "screens/history/HistoryText.h"
#include "screens/workout/DateRangePicker.h"
#include "screens/workout/Graph.h"
#include "screens/workout/LocalDates.h"
#include "sharing/TwitMessage.h"

#include <algorithm>

namespace {

// Turns a span of calendar dates into either on-screen report graphs or a CSV file attached to an
// email. Both paths run in two stages: the first settles the dates, posts the busy indicator and
// schedules the second 0.2 seconds later, and the second does the slow work and shows the result.
// The dates pass between the stages in members, reportStartDate and reportEndDate for reports and
// exportDates for exports. Reports and exports share one date range picker, so each use sets its
// texts, limits and callbacks afresh before showing it.
constexpr std::array<int, 4> kFixedPeriods{7, 30, 180, 360};
// Matched to kFixedPeriods by position: the row tapped indexes both arrays, so row 1 gives 30 days
// and the title for 30 days. A period added or moved in one must be added or moved in the other,
// and the tap handler lets through rows 0 to 3 only.
constexpr std::array<const char*, 4> kFixedTitles{"history__ Last 7 days", "history__ Last 30 days",
                                                  "history__ Last 180 days", "history__ Last 360 days"};

// The keys of the texts a date range picker shows for one use of it.
struct RangeTexts {
    const char* startDateComment;
    const char* endDateComment;
    const char* mainComment;
    const char* mainTitle;
};
constexpr RangeTexts kReportRange{"history__ Choose begin date for report",
                                  "history__ Choose end date for report",
                                  "history__ Choose date range to report", "history__ Report dates"};
constexpr RangeTexts kExportRange{"history__ Choose begin date to export",
                                  "history__ Choose end date to export",
                                  "history__ Choose date range to export", "history__ Export dates"};

// Titles the picker and spans it from the first stored day to today, both shown at first.
void setUpRangePicker(DateRangePicker& p, const RangeTexts& texts, CalendarDate firstDay) {
    p.startDateComment = historyText(texts.startDateComment);
    p.endDateComment = historyText(texts.endDateComment);
    p.startDateTitle = historyText("history__ Begin date");
    p.endDateTitle = historyText("history__ End date");
    p.mainComment = historyText(texts.mainComment);
    p.mainTitle = historyText(texts.mainTitle);
    p.actionButtonTitle = historyText("history__ Generate");
    p.dismissButtonTitle = historyText("history__ Cancel");
    // The limits are set before the dates because the start and end are read back from them.
    p.min = firstDay;
    p.max = Day::inProgress();
    p.startDate = *p.min;
    p.endDate = *p.max;
    p.setup();
}

} // namespace

// Creates the picker on first use and keeps it for later ones. Callbacks and dates from the
// previous use stay in it until they are overwritten.
DateRangePicker& HistoryController::picker() {
    if (!dateRangePicker)
        dateRangePicker = std::make_unique<DateRangePicker>(config);
    return *dateRangePicker;
}

void HistoryController::showFixedPeriod(int row) {
    if (row < 0 || row >= int(kFixedPeriods.size()))
        return;
    // N calendar days ending today, counted in days so a clock change cannot move the start.
    const auto [start, end] = PeriodReport::lastDays(kFixedPeriods[size_t(row)], platform::now());
    reportStartDate = CalendarDate::of(start);
    reportEndDate = CalendarDate::of(end);
    periodController.setTitle(historyText(kFixedTitles[size_t(row)]));
    // The work is put off rather than called directly, so that the indicator can appear before the
    // report occupies the program.
    platform::post(note::showBusyIndicator);
    m_later.performAfterDelay(0.2, [this] { periodReportGenerateBackground(); });
}

void HistoryController::openCustomPeriod() {
    // With no stored day there is no first date to offer, and back() on an empty list is
    // undefined. The table is reloaded instead, and no picker opens.
    if (archives().empty()) {
        if (moreController.tableView)
            moreController.tableView->reloadData();
        return;
    }
    DateRangePicker& p = picker();
    p.action = [this] { customPeriodReportGenerate(); };
    p.dismiss = [this] { customPeriodReportDismiss(); };
    // The last entry is taken as the earliest day, so this relies on the archive list running from
    // newest to oldest.
    setUpRangePicker(p, kReportRange, archives().back());
    presentModalViewController(p, true);
}

// Copies the dates out of the picker before closing it, because the delayed report and the sharing
// of a report both read the members, not the picker.
void HistoryController::customPeriodReportGenerate() {
    if (!dateRangePicker)
        return;
    // The calendar dates shown, as the stored days are dated.
    reportStartDate = dateRangePicker->startDate;
    reportEndDate = dateRangePicker->endDate;
    dismissModalViewControllerAnimated(true);
    periodController.setTitle(platform::format("%@-%@",
                                               formatLocalDate(reportStartDate.midnight(), DateStyle::Short),
                                               formatLocalDate(reportEndDate.midnight(), DateStyle::Short)));
    platform::post(note::showBusyIndicator);
    m_later.performAfterDelay(0.2, [this] { periodReportGenerateBackground(); });
}

void HistoryController::customPeriodReportDismiss() {
    dismissModalViewControllerAnimated(true);
    if (moreController.tableView)
        moreController.tableView->reloadData();
}

// Reads the report dates when it runs, not when it was scheduled. The report is built before the
// graphs are prepared, since the loop hands them no values of its own.
void HistoryController::periodReportGenerateBackground() {
    const bool metric = config.isMetric();
    auto& graphs = periodGraphs;
    if (graphs[PeriodReport::Distance].caption)
        graphs[PeriodReport::Distance].caption->setText(
            historyText(metric ? "history__ (km)" : "history__ (ml)"));
    if (graphs[PeriodReport::AvgPace].caption)
        graphs[PeriodReport::AvgPace].caption->setText(
            historyText(metric ? "history__ (min/km)" : "history__ (min/ml)"));
    if (graphs[PeriodReport::AvgSpeed].caption)
        graphs[PeriodReport::AvgSpeed].caption->setText(
            historyText(metric ? "history__ (km/h)" : "history__ (ml/h)"));

    report.build(reportStartDate.midnight(), reportEndDate.midnight(), archives(), config.day.get());

    // One format per measure, in the order of the PeriodReport measures; the same index picks the
    // graph, so reordering the measures means reordering these.
    static constexpr std::array<const char*, PeriodReport::MeasureCount> kFormats{
        "%.0f", "%.1f", "%.0f", "%.0f", "%.1f", "%.1f", "%.1f", "%.0f"};
    for (size_t m = 0; m < graphs.size(); ++m) {
        TimeGraphView& v = graphs[m];
        if (!v.graph)
            continue;
        v.graph->prepareData(240.0f);
        v.graph->setNeedsDisplay();
        float top = v.graph->currentMax;
        float bottom = v.graph->currentMin;
        if (!metric && (m == PeriodReport::Distance || m == PeriodReport::AvgSpeed)) {
            top = Converter::kmsToMiles(top);
            bottom = Converter::kmsToMiles(bottom);
        } else if (!metric && m == PeriodReport::AvgPace) {
            // Pace converts the opposite way to distance and speed: a mile is longer than a
            // kilometre and takes more minutes, so 5 min/km becomes about 8 min/ml.
            top = Converter::milesToKms(top);
            bottom = Converter::milesToKms(bottom);
        }
        // Labels mark the top and the three quarter steps below it; the bottom gets none. With top
        // 20 and bottom 4 the step is 4, giving 20, 16, 12 and 8.
        const float q = (top - bottom) / 4.0f;
        const float values[] = {top, q * 3.0f + bottom, q + q + bottom, q + bottom};
        if (v.maxLabel)
            v.maxLabel->setText(platform::localizedFormat(kFormats[m], double(values[0])));
        // The limit of 3 keeps i + 1 inside the four values, however many labels the view has.
        for (size_t i = 0; i < v.midLabels.size() && i < 3; ++i)
            v.midLabels[i]->setText(platform::localizedFormat(kFormats[m], double(values[i + 1])));
    }
    if (auto* table = periodController.tableView) {
        table->reloadData();
        if (table->numberOfSections() > 0)
            table->scrollToRowAtIndexPath({0, 0}, false);
    }
    platform::post(note::hideBusyIndicator);
    // A second report finished while the period screen is already on the stack refreshes it in
    // place instead of pushing it twice.
    const auto& stack = viewControllers();
    if (std::find(stack.begin(), stack.end(), &periodController) == stack.end())
        pushViewController(periodController, true);
}

void HistoryController::openExportRange() {
    DateRangePicker& p = picker();
    // Without stored days the picker only carries today's date as both ends and is never shown;
    // the export goes ahead at once with the day in progress.
    if (archives().empty()) {
        p.startDate = Day::inProgress();
        p.endDate = Day::inProgress();
        exportGenerate();
        return;
    }
    p.action = [this] { exportGenerate(); };
    p.dismiss = [this] { exportDismiss(); };
    setUpRangePicker(p, kExportRange, archives().back());
    presentModalViewController(p, true);
}

// Serves both the picker's button and the direct call for an empty archive. The dates are copied
// because the shared picker may be set up for another use before the delayed stage runs.
void HistoryController::exportGenerate() {
    if (dateRangePicker)
        exportDates = {dateRangePicker->startDate, dateRangePicker->endDate};
    platform::post(note::showBusyIndicator);
    // Nothing happens when no picker is on show (an export without stored days shows none).
    dismissModalViewControllerAnimated(false);
    m_later.performAfterDelay(0.2, [this] { exportGenerateBackground(); });
}

void HistoryController::exportDismiss() {
    dismissModalViewControllerAnimated(true);
}

void HistoryController::exportGenerateBackground() {
    if (!exportDates)
        return;
    const platform::Date start = exportDates->first.midnight();
    const platform::Date end = exportDates->second.midnight();
    const std::string csv =
        buildDaysCsv(start, end, archives(), config.day.get(), {config.getCSVSeparator(), config.isMetric()});
    const std::string body = platform::format(
        historyText("history__ Attached file contain exported pedometer data for dates: '%@' - "
                    "'%@'\nYou can open this file in Microsoft Excel, Apple Numbers\nor any other "
                    "application that support CSV-formatted data.\nSee "
                    "http://en.wikipedia.org/wiki/Comma-separated_values for details."),
        formatLocalDate(start, DateStyle::Long), formatLocalDate(end, DateStyle::Long));
    // Hidden before the mail check, so that both the alert and the composer appear without it.
    platform::post(note::hideBusyIndicator);
    if (!platform::MailComposeViewController::canSendMail()) {
        // Kept in a member so that the alert outlives this call; the same holds for the composer
        // below.
        noMailAlert = std::make_unique<platform::AlertView>(
            historyText("history__ Your device can not send email"),
            historyText("history__ Please setup email in your device and try again"), this,
            historyText("history__ Dismiss"));
        noMailAlert->show();
        return;
    }
    mailComposer = std::make_unique<platform::MailComposeViewController>();
    mailComposer->setSubject(historyText("history__ Exported data from my pedometer"));
    // The false marks the body as plain text, not HTML, so its line breaks stay as written.
    mailComposer->setMessageBody(body, false);
    if (const auto to = config.exportRecipient())
        mailComposer->setToRecipients({*to});
    mailComposer->addAttachmentData(platform::Data(csv.begin(), csv.end()), "text/csv", "ExportedDays.csv");
    // The outcome of the mail is reported to twitProcessor, not to this controller.
    mailComposer->mailComposeDelegate = twitProcessor;
    presentModalViewController(*mailComposer, true);
}
