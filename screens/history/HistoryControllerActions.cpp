// Taps on rows and bar buttons, the answers to the History sheets, and the navigation refreshes.

#include "model/Config.h"
#include "model/Converter.h"
#include "model/CountingEvents.h"
#include "model/Day.h"
#include "model/DayRecords.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "screens/history/HistoryController.h"
#include "screens/history/HistoryStore.h"
#include "screens/history/HistoryText.h"
#include "screens/workout/DateRangePicker.h"
#include "screens/workout/LocalDates.h"
#include "screens/workout/RAZLapDetailsController.h"
#include "screens/workout/RAZLocation.h"
#include "screens/workout/RAZMap.h"
#include "screens/workout/RAZPulseTimerController.h"
#include "sharing/TwitMessage.h"

#include <algorithm>

using platform::IndexPath;
using platform::TableView;

namespace {

bool holdsLap(const Day& day, const std::shared_ptr<Lap>& lap) {
    return std::find(day.laps.begin(), day.laps.end(), lap) != day.laps.end();
}

} // namespace

void HistoryController::didSelectRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
    const Table table = tableOf(tableView);
    const int section = indexPath.section;
    const int row = indexPath.row;
    if (table == Table::Lap) {
        const int x = extraGraphs(table);
        if (section == x + 5 || section == x + 6) {
            openLapDetails(section == x + 6);
        } else if (section == x + 7) {
            askToClear(clearLapConfirm, "history__ Clear whole lap data?");
        } else if (section == x + 8 && lap && RAZLocation::checkForGPSData(lap->locations)) {
            // A usable fix, not merely some location: a map opened on a lap with none has no
            // region to fit and fails (a crash). The row is offered on the same test (hasTrack).
            platform::post(note::playClick);
            openMap(day, lap);
        }
        return;
    }
    if (table == Table::More) {
        platform::post(note::playClick);
        if (section == 0 && row >= 0 && row < 4)
            showFixedPeriod(row);
        else if (section == 0 && row == 4)
            openCustomPeriod();
        else if (section == 1 && row >= 0)
            showStoredDay(size_t(row));
        return;
    }
    if (table != Table::Today && table != Table::Day)
        return;
    const int part = section - extraGraphs(table);
    if (part == 5) {
        platform::post(note::playClick);
        if (table == Table::Today) {
            day.reset();
            dayDate.reset();
            showTodaysLap(size_t(std::max(row, 0)));
        } else if (day && !day->laps.empty()) {
            // A row past the end opens the day's last lap.
            lap = day->laps[std::min(size_t(std::max(row, 0)), day->laps.size() - 1)];
            pushViewController(lapHistoryController, true);
        }
    } else if (part == 6) {
        platform::post(note::playClick);
        if (table == Table::Today)
            askToClear(clearDayConfirm, "history__ Clear whole today data?");
        else
            askToClear(clearOtherDayConfirm, "history__ Clear whole day data?");
    } else if (part == 7) {
        platform::post(note::playClick);
        if (table == Table::Today) {
            openMap(config.day, nullptr);
        } else {
            openMap(day, nullptr);
        }
    }
}

void HistoryController::openLapDetails(bool goToNotes) {
    if (!lap)
        return;
    if (!lapDetailsController)
        lapDetailsController = std::make_unique<RAZLapDetailsController>(config);
    lapDetailsController->setData(lap, false, goToNotes);
    // Each edit reaches the file of the day that holds the lap as it is made: a stored day has no
    // autosave, and the details may be left by another tab or the end of the run, not only by Done.
    lapDetailsController->lapEdited = saverOfShownLap();
    // The lap details' own notes editor: there once its interface has loaded.
    notesTextView = lapDetailsController->notesTextView;
    lapDetailsController->navigationItem().leftBarButtonItem = &lapDetailsDoneButton;
    pushViewController(*lapDetailsController, true);
}

std::function<void()> HistoryController::saverOfShownLap() const {
    if (lap && day && dayDate && holdsLap(*day, lap))
        // A day cleared or removed since writes nothing: its file stays gone (Day::saveEdits).
        return [held = day] { history::writeEditedDay(*held); };
    return edits::saverOfTodaysLaps(config);
}

void HistoryController::openMap(std::shared_ptr<Day> forDay, std::shared_ptr<Lap> forLap) {
    if (!mapController)
        mapController = std::make_unique<RAZMap>(config, std::move(forDay), std::move(forLap));
    else
        mapController->setData(std::move(forDay), std::move(forLap));
    mapController->setIsLiveLap(false);
    pushViewController(*mapController, true);
}

void HistoryController::showSheet(std::unique_ptr<platform::ActionSheet>& field,
                                  std::unique_ptr<platform::ActionSheet> sheet) {
    field = std::move(sheet);
    field->setActionSheetStyle(platform::ActionSheet::Style::Default);
    auto* host = config.modalHook.as<platform::ViewController>();
    field->showInView(host ? host->view() : view());
}

void HistoryController::askToClear(std::unique_ptr<platform::ActionSheet>& field, const char* titleKey) {
    auto sheet = std::make_unique<platform::ActionSheet>(historyText(titleKey), this);
    sheet->addButtonWithTitle(historyText("history__ OK"));
    sheet->setDestructiveButtonIndex(0);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(historyText("history__ Cancel")));
    showSheet(field, std::move(sheet));
}

std::unique_ptr<platform::ActionSheet> HistoryController::shareSheet(const std::string& titleKey) {
    auto sheet = std::make_unique<platform::ActionSheet>(
        platform::format(historyText(titleKey), m_sheetMessage), this);
    for (const char* key : {"history__ On Twitter & Facebook", "history__ On Facebook",
                            "history__ On Twitter", "history__ To Email"})
        sheet->addButtonWithTitle(historyText(key));
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(historyText("history__ Cancel")));
    return sheet;
}

void HistoryController::buttonPressed(const platform::BarButtonItem& sender) {
    if (&sender == &lapDetailsDoneButton) {
        saveNotes();
        return;
    }
    if (&sender == &exportButton) {
        platform::post(note::playClick);
        openExportRange();
    } else if (&sender == &todayShareButton || &sender == &dayShareButton || &sender == &lapShareButton ||
               &sender == &reportShareButton) {
        platform::post(note::playClick);
        share(sender);
    } else if (&sender == &moreButton) {
        platform::post(note::playClick);
        pushViewController(moreController, true);
    }
}

void HistoryController::share(const platform::BarButtonItem& sender) {
    const bool metric = config.isMetric();
    auto distanceOf = [metric](float kilometres) {
        return double(metric ? kilometres : Converter::kmsToMiles(kilometres));
    };
    const char* unitKey = nullptr;
    std::string text;
    if (&sender == &todayShareButton && config.day) {
        const Day& today = *config.day;
        unitKey = metric ? "history__ My pedometer: Today covered %.1f km in %.0f min and burned %.0f Cals"
                         : "history__ My pedometer: Today covered %.1f ml in %.0f min and burned %.0f Cals";
        text = historyFormat(unitKey, distanceOf(today.getDistance() / 1000.0f),
                             double(float(today.getTime()) / 60.0f), double(today.getCalories()));
        m_sheetMessage = text;
        twitProcessor->setMessage(text);
        showSheet(todayShareAction, shareSheet("history__ Share your today's achievement\nMessage: '%@'"));
    } else if (&sender == &dayShareButton && day) {
        // A share without an open record leaves the stored text alone and shows nothing.
        const platform::Date date =
            dayDate ? dayDate->midnight() : day->laps.front()->start.value_or(platform::now());
        unitKey = metric ? "history__ My pedometer: On %@ covered %.1f km in %.0f min and burned %.0f Cals"
                         : "history__ My pedometer: On %@ covered %.1f ml in %.0f min and burned %.0f Cals";
        text = historyFormat(unitKey, formatLocalDate(date, DateStyle::Short),
                             distanceOf(day->getDistance() / 1000.0f), double(float(day->getTime()) / 60.0f),
                             double(day->getCalories()));
        m_sheetMessage = text;
        twitProcessor->setMessage(text);
        showSheet(dayShareAction, shareSheet("history__ Share this day achievement\nMessage: '%@'"));
    } else if (&sender == &lapShareButton && lap) {
        const platform::Date stop = lap->stop.value_or(platform::now());
        const bool today = Config::stripTimeFromDate(stop) == Config::stripTimeFromDate(platform::now());
        unitKey =
            metric ? "history__ My pedometer: In lap on %@ covered %.1f km in %.0f min and burned %.0f Cals"
                   : "history__ My pedometer: In lap on %@ covered %.1f ml in %.0f min and burned %.0f Cals";
        text = historyFormat(
            unitKey, formatLocalDate(stop, today ? DateStyle::None : DateStyle::Short, DateStyle::Short),
            distanceOf(lap->getDistance() / 1000.0f), double(float(lap->getTime()) / 60.0f),
            double(lap->getCalories()));
        m_sheetMessage = text;
        twitProcessor->setMessage(text);
        showSheet(lapShareAction, shareSheet("history__ Share this lap stats\nMessage: '%@'"));
    } else if (&sender == &reportShareButton) {
        unitKey =
            metric ? "history__ My pedometer: From %@ to %@ covered %.1f km in %.0f min and burned %.0f Cals"
                   : "history__ My pedometer: From %@ to %@ covered %.1f ml in %.0f min and burned %.0f Cals";
        text = historyFormat(unitKey, formatLocalDate(reportStartDate.midnight(), DateStyle::Short),
                             formatLocalDate(reportEndDate.midnight(), DateStyle::Short),
                             distanceOf(report.distance), double(report.time), double(report.cals));
        m_sheetMessage = text;
        twitProcessor->setMessage(text);
        showSheet(reportShareAction, shareSheet("history__ Share this report stats\nMessage: '%@'"));
    }
}

void HistoryController::didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) {
    platform::post(note::playClick);
    if (&sheet == clearOtherDayConfirm.get()) {
        if (buttonIndex == 0)
            clearStoredDay();
        else if (buttonIndex == 1 && dayHistoryController.tableView)
            dayHistoryController.tableView->reloadData();
        return;
    }
    if (&sheet == clearLapConfirm.get()) {
        if (buttonIndex == 0)
            clearLap();
        else if (buttonIndex == 1 && lapHistoryController.tableView)
            lapHistoryController.tableView->reloadData();
        return;
    }
    if (&sheet == clearDayConfirm.get()) {
        if (buttonIndex == 0)
            clearToday();
        else if (buttonIndex == 1 && todayHistoryController.tableView)
            todayHistoryController.tableView->reloadData();
        return;
    }
    const bool isShare = &sheet == todayShareAction.get() || &sheet == dayShareAction.get() ||
                         &sheet == lapShareAction.get() || &sheet == reportShareAction.get();
    if (!isShare || buttonIndex < 0 || buttonIndex > 3)
        return;
    // What is posted is what the sheet quoted, whatever another screen stored since.
    twitProcessor->setMessage(m_sheetMessage);
    if (buttonIndex == 0 || buttonIndex == 2)
        twitProcessor->updateTwitter(twitProcessor->getMessage());
    if (buttonIndex == 0 || buttonIndex == 1)
        twitProcessor->updateFacebook(twitProcessor->getMessage());
    if (buttonIndex == 3)
        twitProcessor->updateEmail(twitProcessor->getMessage());
}

void HistoryController::clearStoredDay() {
    // A stored day that has become the day in progress is the engine's record now: it is cleared
    // as today is, or the next autosave would bring it back.
    if (day && day == config.day) {
        clearToday();
        day.reset();
        dayDate.reset();
        lap = nullptr;
        rereadStoredDays();
        popViewControllerAnimated(true);
        return;
    }
    // By the date the day was opened from: an unreadable day's laps carry today's date.
    const bool cleared = !dayDate || history::removeStoredDay(*dayDate);
    if (dayDate && day && cleared)
        counting::tellStepsCleared(*dayDate, day->getSteps());
    if (dayDate)
        DayRecords::forget(*dayDate);
    day.reset();
    dayDate.reset();
    lap = nullptr;
    rereadStoredDays();
    popViewControllerAnimated(true);
    if (!cleared)
        tellNotCleared();
}

void HistoryController::rereadStoredDays() {
    dayArchives = Day::readDaysArchives();
    if (moreController.tableView)
        moreController.tableView->reloadData();
}

void HistoryController::tellNotCleared() {
    platform::warn("History: a stored day could not be cleared");
    notClearedAlert = std::make_unique<platform::AlertView>(
        historyText("history__ Not cleared"), historyText("history__ The day's file could not be changed"),
        this, historyText("history__ Dismiss"));
    notClearedAlert->show();
}

void HistoryController::clearLap() {
    // A stored day that has become the day in progress is the engine's record: its running lap is
    // zeroed as today's is, never removed.
    if (lap && day && dayDate && holdsLap(*day, lap) && day != config.day) {
        const bool written = history::clearLapOfStoredDay(*day, *lap);
        if (written)
            counting::tellStepsCleared(*dayDate, lap->getSteps());
        // The last laps cleared take the day's file with them, and the day off the list.
        rereadStoredDays();
        if (!written)
            tellNotCleared();
    } else if (lap && config.day && holdsLap(*config.day, lap)) {
        Day& today = *config.day;
        if (lap.get() == &today.getCurrentLap()) {
            // The running lap is zeroed, never removed: removing it would make a finished lap
            // current again and let the engine add to it.
            platform::post(note::resetCurrentLapStats);
            if (today.laps.size() > 1)
                history::writeEditedDay(today);
        } else {
            today.removeLap(lap.get());
            counting::tellStepsCleared(today.date(), lap->getSteps());
        }
        refresh();
    }
    lap = nullptr;
    // The Day screen comes back with the day as it now is: its graphs as well as its table, or the
    // graphs would still draw the cleared lap.
    if (day) {
        fillScope(DayScope, *day);
        if (dayHistoryController.tableView)
            dayHistoryController.tableView->reloadData();
    }
    popViewControllerAnimated(true);
}

void HistoryController::clearToday() {
    // The day on show: the record the engine keeps, whatever date the clock shows this instant.
    // Just after midnight, before the engine starts the new day, the clock's date names no file
    // yet, and clearing by it would leave the day on show in place.
    const CalendarDate today = config.day ? config.day->date() : Day::inProgress();
    const std::shared_ptr<Day> cleared = config.day;
    platform::post(note::todayCleared);
    // The new day first: the engine stores the steps still pending into the old record and saves
    // it, and only then may its file go.
    platform::post(note::startNewDay);
    // A file that cannot be removed is noted as a failed save: it would bring the day back.
    if (Day::purgeDataFrom(today, today) != 0)
        tellNotCleared();
    else if (cleared)
        counting::tellStepsCleared(today, cleared->getSteps());
}

std::shared_ptr<Lap> HistoryController::takeNotes() {
    notesTextView = lapDetailsController ? lapDetailsController->notesTextView : nullptr;
    // Left before their interface loaded, the details showed no editor: the notes stay as they are.
    if (!notesTextView)
        return lap;
    const std::string text = notesTextView->text();
    if (lap) {
        if (text.empty())
            lap->notes.reset();
        else
            lap->notes = text;
    }
    return lap;
}

bool HistoryController::writeStoredDayHolding(const std::shared_ptr<Lap>& edited) {
    if (!(edited && day && dayDate && holdsLap(*day, edited)))
        return false;
    history::writeEditedDay(*day);
    return true;
}

void HistoryController::saveNotes() {
    // The editor's own end of editing first, so that what follows is the last word on the notes.
    if (lapDetailsController)
        lapDetailsController->setNotesEditing(false);
    std::shared_ptr<Lap> edited = takeNotes();
    popViewControllerAnimated(true);
    // The edit is written whatever the day's distance, into the file of the day that holds the lap.
    if (edited && !writeStoredDayHolding(edited) && config.day && holdsLap(*config.day, edited))
        history::writeEditedDay(*config.day);
}

void HistoryController::saveLapDetailsLeftOpen() {
    // The pulse timer opened from the details edits the same lap.
    if (!lapDetailsController || (topViewController() != lapDetailsController.get() &&
                                  topViewController() != lapDetailsController->heartRateController.get()))
        return;
    // Today's day reaches its file through the autosave; a stored day has no other way there.
    writeStoredDayHolding(takeNotes());
}

void HistoryController::willShowViewController(platform::NavigationController&,
                                               platform::ViewController& controller, bool) {
    if (&controller == &todayHistoryController) {
        refresh();
    } else if (&controller == &dayHistoryController) {
        if (auto* table = dayHistoryController.tableView) {
            table->reloadData();
            if (table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0)
                table->scrollToRowAtIndexPath({0, 0}, false);
        }
    } else if (&controller == &lapHistoryController) {
        fillLapView();
    }
}
