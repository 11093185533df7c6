#pragma once

// The Body tab on a visible window (see TabScreenTest), beside another tab, and body series made
// to measure.

#include "platform/foundation/Clock.h"
#include "platform/ui/ChoicePanel.h"
#include "platform/ui/Label.h"
#include "screens/body/DareRadovur.h"
#include "tests/screens/TabScreenTest.h"

#include <memory>
#include <utility>
#include <vector>

class BodyTest : public TabScreenTest {
protected:
    void SetUp() override {
        TabScreenTest::SetUp();
        config->metricMode = 2;
    }
    void TearDown() override {
        close();
        TabScreenTest::TearDown();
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

    // Empties the four series, the dates they were entered for included.
    void clearSeries() {
        for (auto* values : {&config->chests, &config->waists, &config->hips, &config->weights})
            values->clear();
        for (auto* dates :
             {&config->chestsDates, &config->waistsDates, &config->hipsDates, &config->weightsDates})
            dates->clear();
        for (auto* days : {&config->chestsDays, &config->waistsDays, &config->hipsDays, &config->weightsDays})
            days->clear();
    }

    // Builds the tab, shows it and lets its interface load.
    void show() {
        close();
        body = std::make_unique<DareRadovur>(*config, twit.get());
        other = std::make_unique<platform::ViewController>();
        showTabs({body.get(), other.get()});
    }
    void close() {
        if (body)
            body->deInit();
        closeTabs();
        body.reset();
        other.reset();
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

    std::unique_ptr<DareRadovur> body;
    std::unique_ptr<platform::ViewController> other;
};
