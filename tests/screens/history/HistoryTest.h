#pragma once

// The History tab on a visible window (see TabScreenTest), with a live today, and stored days made
// to measure.

#include "model/Day.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "screens/history/HistoryController.h"
#include "screens/history/HistoryStore.h"
#include "screens/history/SampleDays.h"
#include "tests/screens/TabScreenTest.h"

#include <memory>

class HistoryTest : public TabScreenTest {
protected:
    void SetUp() override {
        TabScreenTest::SetUp();
        config->day = std::make_unique<Day>();
    }
    void TearDown() override {
        close();
        TabScreenTest::TearDown();
    }

    // A stored day of one or more laps under its date.
    void store(platform::Date midnight, std::initializer_list<SampleLap> laps) {
        auto made = makeSampleDay(midnight, laps);
        ASSERT_TRUE(history::writeEditedDay(*made));
    }
    bool stored(platform::Date midnight) const {
        return platform::FileManager::fileExists(Day::getFilePath(CalendarDate::of(midnight)));
    }

    // Builds the tab, shows it and lets its views load.
    void show() {
        close();
        history = std::make_unique<HistoryController>(*config, twit.get());
        showTabs({history.get()});
    }
    void close() {
        if (history)
            history->deInit();
        closeTabs();
        history.reset();
    }

    // The texts of one section's rows.
    std::vector<std::string> rows(HistoryTable& table, int section) {
        std::vector<std::string> texts;
        const int count = history->numberOfRowsInSection(*table.tableView, section);
        for (int row = 0; row < count; ++row) {
            // A row the screen shows with its own cell is asked for that cell first, as the table does.
            platform::TableViewCell* kept =
                history->keptCellForRowAtIndexPath(*table.tableView, {section, row});
            auto made = kept ? nullptr : history->cellForRowAtIndexPath(*table.tableView, {section, row});
            texts.push_back((kept ? kept : made.get())->textLabel().text());
        }
        return texts;
    }
    std::vector<std::string> headers(HistoryTable& table) {
        std::vector<std::string> titles;
        for (int s = 0; s < history->numberOfSectionsInTableView(*table.tableView); ++s)
            titles.push_back(history->titleForHeaderInSection(*table.tableView, s));
        return titles;
    }
    platform::ViewController* top() { return history->topViewController(); }

    std::unique_ptr<HistoryController> history;
};
