#pragma once

// The Body tab on a visible window, driven the way a person drives it (the device's touch
// script): the model's temporary home and virtual clock at 2012-03-05 10:00, the repository's
// resources, default settings in edition 4, and body series made to measure.

#include "model/Config.h"
#include "platform/device/TouchScript.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ChoicePanel.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "screens/body/DareRadovur.h"
#include "sharing/TwitMessage.h"
#include "tests/model/ModelTest.h"

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

class BodyTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        config = std::make_unique<Config>(false);
        config->mode = 4;
        config->metricMode = 2;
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
    // Today's local midnight moved by whole calendar days.
    static platform::Date daysFromToday(int days) {
        return platform::Calendar::addingDays(Config::stripTimeFromDate(platform::now()), days);
    }
    // A series of (days from today, value) pairs, oldest first.
    using Entries = std::vector<std::pair<int, float>>;
    static void fill(std::vector<float>& values, std::vector<platform::Date>& dates, const Entries& entries) {
        values.clear();
        dates.clear();
        for (auto [day, value] : entries) {
            values.push_back(value);
            dates.push_back(daysFromToday(day));
        }
    }

    // Builds the tab, shows it and lets its interface load.
    void show() {
        close();
        body = std::make_unique<DareRadovur>(*config, twit.get());
        other = std::make_unique<platform::ViewController>();

        tabs = std::make_unique<platform::TabBarController>();
        tabs->setViewControllers({body.get(), other.get()}, false);
        config->modalHook = OpaqueHandle::of<platform::ViewController>(tabs.get());
        window = std::make_unique<platform::Window>();
        window->setRootViewController(tabs.get());
        window->makeKeyAndVisible();
        script = std::make_unique<platform::TouchScript>(*window, output);
        run(0.3);
    }
    void close() {
        if (body)
            body->deInit();
        config->modalHook = {};
        script.reset();
        window.reset();
        tabs.reset();
        body.reset();
        other.reset();
    }

    void run(double seconds) { platform::RunLoop::main().runFor(seconds); }
    void act(const std::string& line) {
        auto done = script->runLine(line, 1);
        ASSERT_TRUE(done.ok()) << line << ": " << done.error().message;
        run(0.3);
    }
    std::string frontPanelTitle() const {
        const auto& panels = platform::ChoicePanel::visiblePanels();
        return panels.empty() ? std::string() : panels.back()->title();
    }
    // The report row of one series: now, 7, 30 and 90 days.
    std::vector<std::string> reportRow(DareRadovur::Series series) const {
        std::vector<std::string> texts;
        for (auto* label : body->reportValues[size_t(series)])
            texts.push_back(label ? label->text() : "(none)");
        return texts;
    }

    std::unique_ptr<Config> config;
    std::unique_ptr<TwitMessage> twit;
    std::unique_ptr<DareRadovur> body;
    std::unique_ptr<platform::ViewController> other;
    std::unique_ptr<platform::TabBarController> tabs;
    std::unique_ptr<platform::Window> window;
    std::ostringstream output;
    std::unique_ptr<platform::TouchScript> script;
};
