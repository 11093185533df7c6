#pragma once

// The History tab on a visible window, driven the way a person drives it (the device's touch
// script): the model's temporary home and virtual clock at 2012-03-05 10:00, the repository's
// resources, default settings with a live today in edition 4, and stored days made to measure.

#include "model/Config.h"
#include "model/Day.h"
#include "platform/device/TouchScript.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "screens/history/HistoryController.h"
#include "screens/history/HistoryStore.h"
#include "screens/history/SampleDays.h"
#include "sharing/TwitMessage.h"
#include "tests/model/ModelTest.h"

#include <memory>
#include <sstream>

class HistoryTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        config = std::make_unique<Config>(false);
        config->day = std::make_unique<Day>();
        config->mode = 4;
        twit = std::make_unique<TwitMessage>(*config);
    }
    void TearDown() override {
        close();
        twit.reset();
        config.reset();
        ModelTest::TearDown();
    }

    static platform::Date date(int year, int month, int day) {
        return platform::Calendar::localDate(year, month, day);
    }

    // A stored day of one or more laps under its date.
    void store(platform::Date midnight, std::initializer_list<SampleLap> laps) {
        auto made = makeSampleDay(midnight, laps);
        ASSERT_TRUE(history::writeEditedDay(*made, midnight));
    }
    bool stored(platform::Date midnight) const {
        return platform::FileManager::fileExists(Day::getFilePath(midnight));
    }

    // Builds the tab, shows it and lets its views load.
    void show() {
        close();
        history = std::make_unique<HistoryController>(*config, twit.get());
        tabs = std::make_unique<platform::TabBarController>();
        tabs->setViewControllers({history.get()}, false);
        config->modalHook = OpaqueHandle::of<platform::ViewController>(tabs.get());
        window = std::make_unique<platform::Window>();
        window->setRootViewController(tabs.get());
        window->makeKeyAndVisible();
        script = std::make_unique<platform::TouchScript>(*window, output);
        run(0.3);
    }
    void close() {
        if (history)
            history->deInit();
        config->modalHook = {};
        script.reset();
        window.reset();
        tabs.reset();
        history.reset();
    }

    void run(double seconds) { platform::RunLoop::main().runFor(seconds); }
    void act(const std::string& line) {
        auto done = script->runLine(line, 1);
        ASSERT_TRUE(done.ok()) << line << ": " << done.error().message;
        run(0.3);
    }

    // The texts of one section's rows.
    std::vector<std::string> rows(HistoryTable& table, int section) {
        std::vector<std::string> texts;
        const int count = history->numberOfRowsInSection(*table.tableView, section);
        for (int row = 0; row < count; ++row)
            texts.push_back(
                history->cellForRowAtIndexPath(*table.tableView, {section, row})->textLabel().text());
        return texts;
    }
    std::vector<std::string> headers(HistoryTable& table) {
        std::vector<std::string> titles;
        for (int s = 0; s < history->numberOfSectionsInTableView(*table.tableView); ++s)
            titles.push_back(history->titleForHeaderInSection(*table.tableView, s));
        return titles;
    }
    platform::ViewController* top() { return history->topViewController(); }

    std::unique_ptr<Config> config;
    std::unique_ptr<TwitMessage> twit;
    std::unique_ptr<HistoryController> history;
    std::unique_ptr<platform::TabBarController> tabs;
    std::unique_ptr<platform::Window> window;
    std::ostringstream output;
    std::unique_ptr<platform::TouchScript> script;
};
