// A new day while the meter's lap map, lap details or pulse timer is open: each keeps the old
// day's lap alive and goes on showing it, and an edit made after the day change lands in that
// day's file, never in the new day's.

#include "engine/RAZStatsManager.h"
#include "model/Day.h"
#include "model/DayRecords.h"
#include "model/Lap.h"
#include "model/NotificationNames.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "screens/workout/RAZLapDetailsController.h"
#include "screens/workout/RAZMap.h"
#include "screens/workout/RAZPulseTimerController.h"
#include "tests/screens/workout/MeterTest.h"
#include "tests/screens/workout/TrackSample.h"

#include <filesystem>
#include <functional>

namespace {

class DayChangeTest : public MeterTest {
protected:
    void SetUp() override {
        MeterTest::SetUp();
        config->metricMode = 2;
        // The morning's walk, already in its file, as the engine's autosave leaves it.
        config->day->addDistance(1200.0f);
        config->day->addSteps(1500);
        walkTrack(config->day->getCurrentLap(), {});
        config->day->save();
        showMeter();
        engine = std::make_unique<RAZStatsManager>(*config);
    }
    void TearDown() override {
        engine.reset();
        MeterTest::TearDown();
    }

    // The engine's own new day: the date's record, a new one when the user cleared the day in
    // progress, then its notifications.
    void startNewDay() {
        platform::NotificationCenter::defaultCenter().post(note::startNewDay);
        run(0.3);
    }
    std::unique_ptr<RAZStatsManager> engine;
    void passMidnight() { m_clock.setNow(platform::Calendar::localDate(2012, 3, 6, 0, 5)); }

    // Each opens its screen, and fails fatally when it did not open (so call it in
    // ASSERT_NO_FATAL_FAILURE).
    void openDetails() {
        meter->popToRootViewControllerAnimated(false);
        meter->newLapButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        ASSERT_NE(meter->newLapSheet, nullptr);
        ASSERT_TRUE(meter->newLapSheet->answer(1));
        run(0.3);
        ASSERT_NE(meter->lapDetailsController, nullptr);
    }
    void openPulse() {
        meter->popToRootViewControllerAnimated(false);
        meter->pulseButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        run(0.3);
        ASSERT_NE(meter->pulseTimerController, nullptr);
    }
    void openPulseFromDetails() {
        ASSERT_NO_FATAL_FAILURE(openDetails());
        meter->lapDetailsController->heartrateButton->sendActionsForControlEvents(
            platform::ControlEvent::TouchUpInside);
        run(0.3);
        ASSERT_NE(meter->lapDetailsController->heartRateController, nullptr);
    }

    static std::unique_ptr<Day> fileOf(int day) {
        const platform::Date date = platform::Calendar::localDate(2012, 3, day, 0, 0);
        if (!platform::FileManager::fileExists(Day::getFilePath(CalendarDate::of(date))))
            return nullptr;
        return Day::loadDay(CalendarDate::of(date));
    }
};

TEST_F(DayChangeTest, theLiveMapKeepsTheOldDaysLapUntilOpenedAgain) {
    meter->mapButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    run(0.3);
    ASSERT_NE(meter->mapController, nullptr);
    RAZMap& map = *meter->mapController;
    ASSERT_TRUE(map.isCurrentLap);
    const size_t fixes = map.annotations.size();
    ASSERT_GT(fixes, 0u);
    std::weak_ptr<Day> old = config->day;

    passMidnight();
    startNewDay();
    ASSERT_FALSE(old.expired()) << "the map holds the day it shows";
    EXPECT_FALSE(map.isCurrentLap);
    map.refresh();
    platform::NotificationCenter::defaultCenter().post(note::newGPSLocationAdded);
    EXPECT_EQ(map.annotations.size(), fixes) << "still the old lap's track";
    EXPECT_EQ(map.lap, old.lock()->laps.back());

    // Opened again, it shows the new day's lap and lets the old day go.
    meter->popToRootViewControllerAnimated(false);
    meter->mapButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    run(0.3);
    EXPECT_TRUE(map.isCurrentLap);
    EXPECT_TRUE(map.annotations.empty());
    EXPECT_TRUE(old.expired());
}

// Each screen edits the lap it shows; after midnight that is yesterday's lap, and the edit goes
// to yesterday's file. A record replaced by one of the same date was cleared: the edit stays in
// the screen's record and today's file is left to the new day.
TEST_F(DayChangeTest, editsAfterTheDayChangeReachTheShownDaysFile) {
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<void()> edit;
        std::function<bool(const Lap&)> edited;
    };
    const Case cases[] = {
        {"feeling in the lap details", [this] { openDetails(); },
         [this] { meter->lapDetailsController->feelingSelector->userSelect(2); },
         [](const Lap& l) { return l.feelingType == 3; }},
        {"notes in the lap details", [this] { openDetails(); },
         [this] { meter->lapDetailsController->notesTextView->typeText("Evening walk"); },
         [](const Lap& l) { return l.notes == "Evening walk"; }},
        {"pulse from the meter", [this] { openPulse(); },
         [this] { meter->pulseTimerController->heartrateField->typeText("80"); },
         [](const Lap& l) { return l.heartrates == std::vector<uint32_t>{80}; }},
        {"pulse from the lap details", [this] { openPulseFromDetails(); },
         [this] { meter->lapDetailsController->heartRateController->heartrateField->typeText("80"); },
         [](const Lap& l) { return l.heartrates == std::vector<uint32_t>{80}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool cleared : {false, true}) {
            SCOPED_TRACE(cleared ? "today cleared" : "past midnight");
            m_clock.setNow(platform::Calendar::localDate(2012, 3, 5, 10, 0));
            config->day = DayRecords::fresh(Day::inProgress());
            config->day->addDistance(1200.0f);
            config->day->save();
            ASSERT_NO_FATAL_FAILURE(c.open());
            std::weak_ptr<Day> old = config->day;
            if (cleared) {
                // In the order History clears today: the engine's new day stores what was pending
                // into the old record and saves it, and only then does its file go.
                startNewDay();
                Day::purgeDataFrom(CalendarDate::of(platform::Calendar::localDate(2012, 3, 5, 0, 0)),
                                   CalendarDate::of(platform::Calendar::localDate(2012, 3, 5, 0, 0)));
            } else {
                passMidnight();
                startNewDay();
            }
            ASSERT_FALSE(old.expired());
            c.edit();
            EXPECT_TRUE(c.edited(*old.lock()->laps.back())) << "the shown lap took the edit";
            EXPECT_FALSE(c.edited(config->day->getCurrentLap())) << "the new day's lap did not";
            auto yesterday = fileOf(5);
            if (cleared) {
                EXPECT_EQ(yesterday, nullptr) << "a cleared day is not brought back";
            } else {
                ASSERT_NE(yesterday, nullptr);
                EXPECT_TRUE(c.edited(*yesterday->laps.back()));
                EXPECT_FLOAT_EQ(yesterday->getDistance(), 1200.0f);
            }
            EXPECT_EQ(fileOf(6), nullptr) << "the new day has no file of the old one's";
            meter->popToRootViewControllerAnimated(false);
            std::filesystem::remove_all(documents());
        }
    }
}

// After midnight the lap details show yesterday's lap: "Save & New lap" would end the new day's
// lap, so the action goes, and a press already on its way starts no lap.
TEST_F(DayChangeTest, saveAndNewLapActsOnlyOnTheRunningLap) {
    int newLaps = 0;
    auto counted = platform::NotificationCenter::defaultCenter().addObserver(
        this, note::startNewLap, [&newLaps](auto&) { ++newLaps; });
    ASSERT_NO_FATAL_FAILURE(openDetails());
    RAZLapDetailsController& details = *meter->lapDetailsController;
    ASSERT_NE(details.saveAndStartNewButton, nullptr);
    EXPECT_EQ(details.navigationItem().rightBarButtonItem, details.saveAndStartNewButton);

    passMidnight();
    startNewDay();
    EXPECT_EQ(details.navigationItem().rightBarButtonItem, nullptr);
    details.saveAndStartNew();
    run(0.3);
    EXPECT_EQ(newLaps, 0);
    EXPECT_EQ(meter->topViewController(), &details) << "still on the lap it shows";

    // Opened again on the new day's running lap, it offers the action and starts the next lap.
    ASSERT_NO_FATAL_FAILURE(openDetails());
    ASSERT_EQ(meter->lapDetailsController.get(), &details) << "the meter reopens its one lap details";
    EXPECT_EQ(details.navigationItem().rightBarButtonItem, details.saveAndStartNewButton);
    details.saveAndStartNew();
    run(0.3);
    EXPECT_EQ(newLaps, 1);
    EXPECT_NE(meter->topViewController(), &details);
}

// "Clear whole today data" in History: the lap details, pulse timer or lap map on today's laps
// close, so nothing is left on the cleared laps to edit. An edit there after the next midnight
// would have written the cleared record over the file of the day that followed the clear.
TEST_F(DayChangeTest, clearingTodayClosesTheScreensOnItsLaps) {
    const std::pair<const char*, std::function<void()>> screens[] = {
        {"lap details", [this] { openDetails(); }},
        {"pulse timer", [this] { openPulse(); }},
        {"pulse timer over the lap details", [this] { openPulseFromDetails(); }},
        {"lap map",
         [this] {
             meter->popToRootViewControllerAnimated(false);
             meter->mapButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
             run(0.3);
         }},
    };
    for (const auto& [name, open] : screens) {
        SCOPED_TRACE(name);
        m_clock.setNow(platform::Calendar::localDate(2012, 3, 5, 10, 0));
        config->day = DayRecords::fresh(Day::inProgress());
        config->day->addDistance(1200.0f);
        config->day->save();
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_GT(meter->viewControllers().size(), 1u);

        // As History clears: the notice while the record is today's, the new day, the file gone.
        platform::NotificationCenter::defaultCenter().post(note::todayCleared);
        startNewDay();
        Day::purgeDataFrom(CalendarDate::of(platform::Calendar::localDate(2012, 3, 5, 0, 0)),
                           CalendarDate::of(platform::Calendar::localDate(2012, 3, 5, 0, 0)));
        EXPECT_EQ(meter->viewControllers().size(), 1u) << "back on the meter";

        // The rest of the day is walked and saved, then midnight.
        config->day->addDistance(300.0f);
        config->day->save();
        passMidnight();
        startNewDay();
        auto cleared = fileOf(5);
        ASSERT_NE(cleared, nullptr);
        EXPECT_FLOAT_EQ(cleared->getDistance(), 300.0f) << "the walk after the clear, not the cleared one";
        meter->popToRootViewControllerAnimated(false);
        std::filesystem::remove_all(documents());
    }
}

// Other screens on the meter's stack stay: only those on today's laps go with it.
TEST_F(DayChangeTest, clearingTodayLeavesTheOtherScreensOpen) {
    meter->stopwatchButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    run(0.3);
    const size_t open = meter->viewControllers().size();
    ASSERT_GT(open, 1u);
    platform::NotificationCenter::defaultCenter().post(note::todayCleared);
    startNewDay();
    EXPECT_EQ(meter->viewControllers().size(), open);
}

} // namespace
