// Clearing and editing from the History tab: what reaches the day files, for stored days, today
// and days that could not be read.

#include "model/DayRecords.h"
#include "model/NotificationNames.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "screens/history/HistoryStore.h"
#include "screens/workout/Graph.h"
#include "screens/workout/LocalDates.h"
#include "screens/workout/RAZLapDetailsController.h"
#include "screens/workout/RAZMap.h"
#include "screens/workout/RAZPulseTimerController.h"
#include "tests/screens/history/HistoryTest.h"

#include <filesystem>

namespace {

class HistoryEditsTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        config->day = makeSampleDay(date(2012, 3, 5), {{8.0, 30, 100, 80.0f, 4.0f, false, 0, 0.0f, 0},
                                                       {9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        config->day->save();
        auto& center = platform::NotificationCenter::defaultCenter();
        for (auto name : {note::resetCurrentLapStats, note::startNewDay})
            m_tokens.push_back(
                center.addObserver(this, name, [this, name](auto&) { posted.emplace_back(name.text()); }));
    }
    void TearDown() override {
        m_tokens.clear();
        HistoryTest::TearDown();
    }
    void openStoredDay(int row) {
        act("bar left");
        act("cell moreTable 1 " + std::to_string(row));
    }
    std::vector<std::string> posted;
    std::vector<platform::ObserverToken> m_tokens;
};

TEST_F(HistoryEditsTest, clearingAStoredDayRemovesThatDayOnly) {
    const platform::Date today = date(2012, 3, 5);
    struct Case {
        const char* name;
        bool readable;
    };
    for (const Case c : {Case{"a stored day", true}, Case{"a day that cannot be read", false}}) {
        SCOPED_TRACE(c.name);
        const platform::Date day = date(2012, 3, 3);
        if (c.readable)
            store(day, {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        else
            ASSERT_TRUE(platform::writeFileAtomically(Day::getFilePath(CalendarDate::of(day)),
                                                      std::string_view("garbage"))
                            .ok());
        store(date(2012, 3, 2), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        show();
        openStoredDay(0);
        ASSERT_EQ(top(), &history->dayHistoryController);
        act("cell dayTable 6 0");
        act("sheet 0");
        EXPECT_FALSE(stored(day));
        EXPECT_TRUE(stored(today));
        EXPECT_TRUE(stored(date(2012, 3, 2)));
        EXPECT_EQ(top(), &history->moreController);
        EXPECT_EQ(rows(history->moreController, 1), std::vector<std::string>{"Friday, 2 March 2012"});
        std::filesystem::remove_all(documents());
        config->day->save();
    }
}

// A day whose file could not be read opens empty under the date it was listed under: a rating
// chosen on its lap is that date's record's, and reaches that date's file at once.
TEST_F(HistoryEditsTest, aRatingOnADayThatCouldNotBeReadIsStoredUnderItsDate) {
    const platform::Date day = date(2012, 3, 3);
    ASSERT_TRUE(
        platform::writeFileAtomically(Day::getFilePath(CalendarDate::of(day)), std::string_view("garbage"))
            .ok());
    show();
    openStoredDay(0);
    act("cell dayTable 5 0");
    act("cell lapTable 5 0");
    act("segment feelingSelector 2");
    ASSERT_TRUE(stored(day));
    EXPECT_EQ(history::loadStoredDay(CalendarDate::of(day))->laps.at(0)->feelingType, 3);
}

// Clearing a stored day's laps one by one: while one is left the day stays listed; the last one
// cleared takes the file and the day off the list. A clear that cannot reach the file is told.
TEST_F(HistoryEditsTest, clearingTheLastLapsOfAStoredDayTakesItOffTheList) {
    store(date(2012, 3, 3),
          {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}, {11.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    store(date(2012, 3, 2),
          {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}, {11.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    show();
    openStoredDay(0);
    for (const size_t left : {1u, 0u}) {
        SCOPED_TRACE(left);
        act("cell dayTable 5 0");
        act("cell lapTable 7 0");
        act("sheet 0");
        EXPECT_EQ(stored(date(2012, 3, 3)), left != 0);
        const std::vector<std::string> listed =
            left != 0 ? std::vector<std::string>{"Saturday, 3 March 2012", "Friday, 2 March 2012"}
                      : std::vector<std::string>{"Friday, 2 March 2012"};
        EXPECT_EQ(rows(history->moreController, 1), listed);
    }
    EXPECT_TRUE(platform::ChoicePanel::visiblePanels().empty());

    // A file that cannot be replaced (here a folder in its place): the user is told.
    act("back");
    act("cell moreTable 1 0");
    const std::string path = Day::getFilePath(CalendarDate::of(date(2012, 3, 2)));
    std::filesystem::remove(path);
    std::filesystem::create_directories(path + "/kept");
    act("cell dayTable 5 0");
    act("cell lapTable 7 0");
    act("sheet 0");
    ASSERT_FALSE(platform::ChoicePanel::visiblePanels().empty());
    EXPECT_EQ(platform::ChoicePanel::visiblePanels().back()->title(), "Not cleared");
    act("alert 0");
}

TEST_F(HistoryEditsTest, cancellingAClearChangesNothing) {
    show();
    act("cell todayTable 6 0");
    act("sheet Cancel");
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(stored(date(2012, 3, 5)));
}

TEST_F(HistoryEditsTest, clearingTodayRemovesItsFileAndStartsANewDay) {
    show();
    act("cell todayTable 6 0");
    act("sheet 0");
    EXPECT_FALSE(stored(date(2012, 3, 5)));
    EXPECT_EQ(posted, std::vector<std::string>{"startNewDay"});
}

// West of the zone the day began in, the clock's date is the day before the day in progress:
// clearing today removes the day on show, never the stored day of the clock's date.
TEST_F(HistoryEditsTest, clearingTodayRemovesTheDayOnShowWhateverTheZone) {
    store(date(2012, 3, 4), {{8.0, 30, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    m_clock.setNow(platform::Calendar::localDate(2012, 3, 5, 2, 0));
    ScopedTimeZone west("America/New_York");
    show();
    act("cell todayTable 6 0");
    act("sheet 0");
    EXPECT_FALSE(stored(date(2012, 3, 5)));
    EXPECT_TRUE(stored(date(2012, 3, 4)));
}

// The list read in one zone, a day opened from it after a change of zone west: the row opens the
// date it names, and a clear or an edit there reaches that date's file and no other.
TEST_F(HistoryEditsTest, aStoredDayListedBeforeAZoneChangeWestIsTheDayOpened) {
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "cleared" : "edited");
        ScopedTimeZone east("Europe/Ljubljana");
        store(date(2012, 3, 3), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        store(date(2012, 3, 2), {{9.0, 20, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        show();
        act("bar left");
        ScopedTimeZone west("Europe/London");
        act("cell moreTable 1 0");
        EXPECT_EQ(history->dayHistoryController.title(),
                  formatLocalDate(platform::Calendar::localDate(2012, 3, 3), DateStyle::Short));
        if (clear) {
            act("cell dayTable 6 0");
            act("sheet 0");
            EXPECT_FALSE(stored(date(2012, 3, 3)));
        } else {
            act("cell dayTable 5 0");
            act("cell lapTable 5 0");
            act("segment feelingSelector 2");
            const auto edited = history::loadStoredDay({2012, 3, 3});
            ASSERT_TRUE(edited);
            EXPECT_EQ(edited->laps.at(0)->feelingType, 3);
        }
        ASSERT_TRUE(stored(date(2012, 3, 2)));
        const auto other = history::loadStoredDay({2012, 3, 2});
        ASSERT_TRUE(other);
        EXPECT_EQ(other->getSteps(), 2000u);
        act("tab 0");
        std::filesystem::remove_all(documents());
    }
}

// Steps counted but not yet stored when the user clears today: the engine stores them into the
// old record and saves it as it starts the new day. The file must still be gone after that, and
// the screens on today's laps hear of the clear while the record is still the cleared one.
TEST_F(HistoryEditsTest, clearingTodayWhileStepsArePendingLeavesNoFile) {
    std::vector<std::string> heard;
    const auto* cleared = config->day.get();
    auto& center = platform::NotificationCenter::defaultCenter();
    m_tokens.push_back(center.addObserver(this, note::todayCleared, [&](auto&) {
        heard.emplace_back(config->day.get() == cleared ? "cleared record" : "another record");
    }));
    m_tokens.push_back(center.addObserver(this, note::startNewDay, [this](auto&) {
        config->day->addSteps(12);
        config->day->save();
        config->day = std::make_shared<Day>();
    }));
    show();
    act("cell todayTable 6 0");
    act("sheet 0");
    EXPECT_FALSE(stored(date(2012, 3, 5)));
    EXPECT_EQ(heard, std::vector<std::string>{"cleared record"});
}

TEST_F(HistoryEditsTest, clearingALapOfTodayRemovesAFinishedLapAndZeroesTheRunningOne) {
    show();
    // Newest first: the running lap, then the finished one.
    act("cell todayTable 5 1");
    act("cell lapTable 7 0");
    act("sheet 0");
    ASSERT_EQ(config->day->laps.size(), 1u);
    EXPECT_EQ(top(), &history->todayHistoryController);

    config->day->newLap();
    config->day->getCurrentLap().distanceWalk = 50.0f;
    history->refresh();
    act("cell todayTable 5 0");
    act("cell lapTable 7 0");
    act("sheet 0");
    // Never removed: the finished lap must not become the running one again.
    EXPECT_EQ(config->day->laps.size(), 2u);
    EXPECT_EQ(posted, std::vector<std::string>{"resetCurrentLapStats"});
}

// The Day screen that comes back draws the day as it now is: its graphs no longer hold the
// cleared lap's minutes, without the day being opened again.
TEST_F(HistoryEditsTest, clearingALapOfAStoredDayReachesItsFile) {
    store(date(2012, 3, 3),
          {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}, {11.0, 5, 120, 120.0f, 6.0f, false, 0, 0.0f, 0}});
    show();
    openStoredDay(0);
    auto drawn = [this](HistoryController::Kind kind) {
        const Graph* graph = history->timeGraphs[HistoryController::DayScope][kind].graph;
        return graph && graph->values ? *graph->values : std::vector<float>{};
    };
    ASSERT_EQ(drawn(HistoryController::Calories).size(), 15u);
    act("cell dayTable 5 1");
    act("cell lapTable 7 0");
    act("sheet 0");
    EXPECT_EQ(top(), &history->dayHistoryController);
    const auto left = history::loadStoredDay(CalendarDate::of(date(2012, 3, 3)));
    ASSERT_EQ(left->laps.size(), 1u);
    const Lap& kept = *left->laps.front();
    EXPECT_EQ(drawn(HistoryController::Calories), kept.calories);
    EXPECT_EQ(drawn(HistoryController::Speed), kept.speeds);
    EXPECT_EQ(drawn(HistoryController::Pace).size(), kept.speeds.size());
    // The last lap with figures goes as well: nothing is left worth a file, nor drawn.
    act("cell dayTable 5 0");
    act("cell lapTable 7 0");
    act("sheet 0");
    EXPECT_FALSE(stored(date(2012, 3, 3)));
    for (const auto kind : {HistoryController::Calories, HistoryController::Speed, HistoryController::Pace}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(drawn(kind).empty());
    }
}

TEST_F(HistoryEditsTest, notesAreWrittenWhateverTheDaysDistance) {
    // A stored day that walked no distance at all: the store would never write it again.
    auto still = makeSampleDay(date(2012, 3, 3), {{9.0, 10, 100, 0.0f, 1.0f, false, 0, 0.0f, 0}});
    ASSERT_TRUE(history::writeEditedDay(*still));
    show();
    openStoredDay(0);
    act("cell dayTable 5 0");
    act("cell lapTable 6 0");
    act("type notesTextView Felt light");
    act("bar left");
    EXPECT_EQ(top(), &history->lapHistoryController);
    EXPECT_EQ(history::loadStoredDay(CalendarDate::of(date(2012, 3, 3)))->laps[0]->notes, "Felt light");

    // Emptied notes are removed, not stored as an empty text.
    act("cell lapTable 6 0");
    history->notesTextView->setText("");
    act("bar left");
    EXPECT_FALSE(history::loadStoredDay(CalendarDate::of(date(2012, 3, 3)))->laps[0]->notes.has_value());
}

// The lap details of a stored lap left for another tab, or the pulse timer over them: what was
// entered reaches the day's file.
TEST_F(HistoryEditsTest, lapDetailsOfAStoredDayLeftForAnotherTabAreWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> actions;
        int32_t feeling;
        std::optional<std::string> notes;
        std::vector<uint32_t> heartrates;
    };
    const Case cases[] = {
        {"the details on top", {"segment feelingSelector 2", "type notesTextView Windy"}, 3, "Windy", {}},
        {"the pulse timer on top", {"tap heartrateButton", "type heartrateField 80"}, 0, {}, {80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(date(2012, 3, 3), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        show();
        platform::ViewController other;
        tabs->setViewControllers({history.get(), &other}, false);
        run(0.3);
        openStoredDay(0);
        act("cell dayTable 5 0");
        act("cell lapTable 6 0");
        run(0.3);
        for (const std::string& action : c.actions)
            act(action);
        tabs->setSelectedIndex(1);
        run(0.3);
        auto stored = history::loadStoredDay(CalendarDate::of(date(2012, 3, 3)));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->laps[0]->feelingType, c.feeling);
        EXPECT_EQ(stored->laps[0]->notes, c.notes);
        EXPECT_EQ(stored->laps[0]->heartrates, c.heartrates);
        close();
    }
}

// A stored day on show whose date is removed elsewhere (More's removal of days): whichever of its
// screens is on top closes back to the list, and neither an edit typed before nor the application
// going away writes the removed day back.
TEST_F(HistoryEditsTest, aDayRemovedWhileOnShowClosesAndStaysRemoved) {
    const std::pair<const char*, std::vector<std::string>> screens[] = {
        {"the Day table", {}},
        {"the Lap table", {"cell dayTable 5 0"}},
        {"the lap details, rated", {"cell dayTable 5 0", "cell lapTable 6 0", "segment feelingSelector 2"}},
        {"the pulse timer over the details",
         {"cell dayTable 5 0", "cell lapTable 6 0", "tap heartrateButton", "type heartrateField 80"}},
    };
    const CalendarDate removed = CalendarDate::of(date(2012, 3, 3));
    for (const auto& [name, actions] : screens) {
        SCOPED_TRACE(name);
        store(date(2012, 3, 3), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        show();
        openStoredDay(0);
        for (const std::string& action : actions)
            act(action);
        run(0.3);
        EXPECT_EQ(DayRecords::remove(removed, removed), 0u);
        platform::NotificationCenter::defaultCenter().post(note::daysArchiveChanged);
        run(0.3);
        EXPECT_EQ(top(), &history->moreController);
        EXPECT_EQ(rows(history->moreController, 1), std::vector<std::string>{});
        for (auto name : {platform::Application::kDidEnterBackground, platform::Application::kWillTerminate})
            platform::NotificationCenter::defaultCenter().post(name);
        EXPECT_FALSE(stored(date(2012, 3, 3)));
        close();
    }
}

// The phone may end an application it has put in the background at any moment: what was entered
// on a stored lap is in its day's file by the time the application is away or ends, notes still
// being typed included, whichever screen is on top.
TEST_F(HistoryEditsTest, storedLapEditsReachTheFileWhenTheApplicationGoes) {
    struct Case {
        const char* name;
        std::vector<std::string> actions;
        const char* typing; // left in the notes editor, its edit not ended
        bool terminate;     // ended at once rather than put in the background
        int32_t feeling;
        std::optional<std::string> notes;
        std::vector<uint32_t> heartrates;
    };
    const Case cases[] = {
        {"a feeling and typed notes",
         {"cell lapTable 5 0", "segment feelingSelector 3", "type notesTextView Bad"},
         nullptr,
         false,
         4,
         "Bad",
         {}},
        {"a pulse under the pulse timer",
         {"cell lapTable 5 0", "tap heartrateButton", "type heartrateField 134"},
         nullptr,
         false,
         0,
         {},
         {134}},
        {"notes being typed", {"cell lapTable 6 0"}, "Head wind", false, 0, "Head wind", {}},
        {"notes being typed, then ended", {"cell lapTable 6 0"}, "Head wind", true, 0, "Head wind", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(date(2012, 3, 3), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        show();
        openStoredDay(0);
        act("cell dayTable 5 0");
        for (const std::string& action : c.actions)
            act(action);
        if (c.typing) {
            ASSERT_TRUE(history->lapDetailsController->notesTextView->isEditing());
            history->lapDetailsController->notesTextView->setText(c.typing);
        }
        if (c.terminate)
            platform::Application::shared().terminate();
        else
            platform::Application::shared().enterBackground();
        auto stored = history::loadStoredDay(CalendarDate::of(date(2012, 3, 3)));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->laps[0]->feelingType, c.feeling);
        EXPECT_EQ(stored->laps[0]->notes, c.notes);
        EXPECT_EQ(stored->laps[0]->heartrates, c.heartrates);
        platform::Application::shared().reset();
        close();
    }
}

TEST_F(HistoryEditsTest, anEditedDayIsRemovedOnlyWhenNoLapHoldsAnything) {
    // Laps with no recorded figures: only what the user set by hand tells a kept day from an
    // empty one.
    struct Case {
        const char* name;
        void (*edit)(Lap&);
        bool kept;
    };
    const Case cases[] = {
        {"nothing at all", [](Lap&) {}, false},
        {"empty notes", [](Lap& l) { l.notes = ""; }, false},
        {"heart-rate samples all zero",
         [](Lap& l) {
             l.heartrates = {0, 0};
         },
         false},
        {"notes", [](Lap& l) { l.notes = "Rest day"; }, true},
        {"a feeling", [](Lap& l) { l.feelingType = 3; }, true},
        {"a weather", [](Lap& l) { l.weatherType = 1; }, true},
        {"a terrain", [](Lap& l) { l.terrainType = 4; }, true},
        {"a pulse",
         [](Lap& l) {
             l.heartrates = {0, 64};
         },
         true},
        {"steps", [](Lap& l) { l.stepsWalk = 12; }, true},
    };
    const platform::Date day = date(2012, 3, 3);
    for (const Case& c : cases) {
        for (const bool onLaterLap : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onLaterLap ? ", on the second of two laps" : ""));
            store(day, {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
            ASSERT_TRUE(stored(day));
            Day edited(CalendarDate::of(day));
            if (onLaterLap)
                edited.newLap();
            c.edit(edited.getCurrentLap());
            EXPECT_TRUE(history::writeEditedDay(edited));
            EXPECT_EQ(stored(day), c.kept);
            if (c.kept) {
                auto back = history::loadStoredDay(CalendarDate::of(day));
                ASSERT_NE(back, nullptr);
                const Lap& lap = *back->laps.back();
                EXPECT_EQ(lap.notes, edited.getCurrentLap().notes);
                EXPECT_EQ(lap.feelingType, edited.getCurrentLap().feelingType);
                EXPECT_EQ(lap.weatherType, edited.getCurrentLap().weatherType);
                EXPECT_EQ(lap.terrainType, edited.getCurrentLap().terrainType);
                EXPECT_EQ(lap.heartrates, edited.getCurrentLap().heartrates);
            }
        }
    }
}

TEST_F(HistoryEditsTest, aLapLeftOpenAcrossMidnightIsLetGo) {
    show();
    act("cell todayTable 5 0");
    ASSERT_EQ(top(), &history->lapHistoryController);
    // The engine's new day: a new record, then "refreshTodaysLaps".
    config->day = std::make_unique<Day>();
    platform::NotificationCenter::defaultCenter().post(note::refreshTodaysLaps);
    run(0.3);
    EXPECT_EQ(history->lap, nullptr);
    EXPECT_EQ(top(), &history->todayHistoryController);
    EXPECT_EQ(history->todaysLaps.size(), 1u);
    platform::NotificationCenter::defaultCenter().post(note::statsUpdated);
}

// Today's "Lap maps" left open over a new day keep showing the old day's laps: paging, a tab
// switch and back, and a refresh read records the map holds, not freed ones.
TEST_F(HistoryEditsTest, todaysLapMapsKeepTheirDayAcrossANewDay) {
    for (const auto& l : config->day->laps)
        for (int i = 0; i < 20; ++i)
            l->locations.emplace_back(platform::Coordinate{47.37 + i * 0.0001, 8.54}, 400.0, 10.0, 10.0,
                                      *l->start);
    show();
    platform::ViewController other;
    tabs->setViewControllers({history.get(), &other}, false);
    run(0.3);
    act("cell todayTable 7 0");
    run(0.3);
    ASSERT_EQ(top(), history->mapController.get());
    RAZMap& map = *history->mapController;
    ASSERT_EQ(map.laps.size(), 2u);
    std::weak_ptr<Day> old = config->day;

    config->day = std::make_shared<Day>();
    for (auto name : {note::newLapStarted, note::refreshTodaysLaps, note::daysArchiveChanged})
        platform::NotificationCenter::defaultCenter().post(name);
    ASSERT_FALSE(old.expired());
    tabs->setSelectedIndex(1);
    run(0.3);
    tabs->setSelectedIndex(0);
    run(0.3);
    map.nextLapButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(map.lap, old.lock()->laps[1]);
    EXPECT_EQ(map.annotations.size(), 20u);
    map.prevLapButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(map.lap, old.lock()->laps[0]);
    EXPECT_FALSE(map.isCurrentLap);
}

// A stored day's lap looked at and left behind: today's lap maps opened afterwards stay open over
// a new day.
TEST_F(HistoryEditsTest, aStoredLapLeftBehindDoesNotCloseTodaysLapMapsAtANewDay) {
    for (const auto& l : config->day->laps)
        for (int i = 0; i < 20; ++i)
            l->locations.emplace_back(platform::Coordinate{47.37 + i * 0.0001, 8.54}, 400.0, 10.0, 10.0,
                                      *l->start);
    store(date(2012, 3, 3), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    show();
    openStoredDay(0);
    act("cell dayTable 5 0");
    ASSERT_EQ(top(), &history->lapHistoryController);
    for (int i = 0; i < 3; ++i)
        act("back");
    ASSERT_EQ(top(), &history->todayHistoryController);
    act("cell todayTable 7 0");
    ASSERT_EQ(top(), history->mapController.get());

    config->day = std::make_shared<Day>();
    for (auto name : {note::newLapStarted, note::refreshTodaysLaps, note::daysArchiveChanged})
        platform::NotificationCenter::defaultCenter().post(name);
    run(0.3);
    EXPECT_EQ(top(), history->mapController.get());
}

// Going back from a lap leaves `lap` as it was: only clearing a lap lets it go. A lap of the old
// today kept so does not close the More table or a report at a new day; only a Lap table still
// on the stack gives way to the new today.
TEST_F(HistoryEditsTest, aLapLeftKeepsNoScreenFromStayingOpenAtANewDay) {
    show();
    act("cell todayTable 5 0");
    ASSERT_EQ(top(), &history->lapHistoryController);
    const std::shared_ptr<Lap> looked = history->lap;
    act("back");
    ASSERT_EQ(top(), &history->todayHistoryController);
    EXPECT_EQ(history->lap, looked);
    for (const char* name : {"the More table", "a report"}) {
        SCOPED_TRACE(name);
        act("bar left");
        if (std::string(name) == "a report")
            act("cell moreTable 0 0");
        run(0.5);
        platform::ViewController* open = top();
        ASSERT_NE(open, &history->todayHistoryController);
        config->day = std::make_shared<Day>();
        platform::NotificationCenter::defaultCenter().post(note::refreshTodaysLaps);
        run(0.3);
        EXPECT_EQ(top(), open);
        history->popToRootViewControllerAnimated(false);
    }
}

// Today's lap maps leave the stored day last opened in `day`; its removal elsewhere closes only
// a Day table on the stack, not the maps.
TEST_F(HistoryEditsTest, todaysLapMapsKeepTheStoredDayAndStayOpenWhenItIsRemoved) {
    for (const auto& l : config->day->laps)
        l->locations.emplace_back(platform::Coordinate{47.37, 8.54}, 400.0, 10.0, 10.0, *l->start);
    store(date(2012, 3, 3), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    show();
    openStoredDay(0);
    ASSERT_EQ(top(), &history->dayHistoryController);
    const std::shared_ptr<Day> opened = history->day;
    act("back");
    act("back");
    act("cell todayTable 7 0");
    ASSERT_EQ(top(), history->mapController.get());
    EXPECT_EQ(history->day, opened);
    EXPECT_EQ(history->mapController->day, config->day);
    const CalendarDate removed = CalendarDate::of(date(2012, 3, 3));
    EXPECT_EQ(DayRecords::remove(removed, removed), 0u);
    platform::NotificationCenter::defaultCenter().post(note::daysArchiveChanged);
    run(0.3);
    EXPECT_EQ(top(), history->mapController.get());
}

class HistoryNotesTest : public HistoryEditsTest {
protected:
    // A stored day of two laps, each with notes of its own.
    void storeNotedDay() {
        auto made = makeSampleDay(kDay, {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0},
                                         {10.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        made->laps[0]->notes = "Hills";
        made->laps[1]->notes = "Flat";
        ASSERT_TRUE(history::writeEditedDay(*made));
    }
    std::vector<std::optional<std::string>> notesOnFile() {
        std::vector<std::optional<std::string>> notes;
        if (auto stored = history::loadStoredDay(CalendarDate::of(kDay)))
            for (const auto& lap : stored->laps)
                notes.push_back(lap->notes);
        return notes;
    }
    // The History tab beside another one, on the stored day's lap table.
    void showLapsOfTheDay() {
        show();
        tabs->setViewControllers({history.get(), &m_otherTab}, false);
        run(0.3);
        openStoredDay(0);
    }
    enum class Leave { Done, Background, Termination, OtherTab };
    void leave(Leave how) {
        switch (how) {
        case Leave::Done:
            ASSERT_TRUE(script->runLine("bar left", 1).ok());
            break;
        case Leave::Background:
            platform::Application::shared().enterBackground();
            break;
        case Leave::Termination:
            platform::Application::shared().terminate();
            break;
        case Leave::OtherTab:
            tabs->setSelectedIndex(1);
            break;
        }
    }
    const std::vector<std::optional<std::string>> kBoth{"Hills", "Flat"};
    const platform::Date kDay = date(2012, 3, 3);
    platform::ViewController m_otherTab;
};

// The notes row opens the editor on the lap's own notes, the first time and after another lap's
// notes were shown, and leaving keeps each lap's notes its own.
TEST_F(HistoryNotesTest, theNotesRowShowsAndKeepsEachLapsNotes) {
    struct Case {
        const char* name;
        Leave how;
    };
    const Case cases[] = {{"by Done", Leave::Done}, {"to the background", Leave::Background}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeNotedDay();
        showLapsOfTheDay();
        for (size_t lap : {0u, 1u}) {
            act("cell dayTable 5 " + std::to_string(lap));
            act("cell lapTable 6 0");
            ASSERT_EQ(top(), history->lapDetailsController.get());
            EXPECT_EQ(history->lapDetailsController->notesTextView->text(), *kBoth[lap]);
            leave(c.how);
            run(0.3);
            EXPECT_EQ(notesOnFile(), kBoth);
            platform::Application::shared().reset();
            if (top() == history->lapDetailsController.get())
                act("bar left");
            act("back");
        }
        close();
    }
}

// Left before the details' interface loaded, the lap keeps its notes, however it is left.
TEST_F(HistoryNotesTest, leavingTheNotesAtOnceKeepsThem) {
    struct Case {
        const char* name;
        Leave how;
    };
    const Case cases[] = {{"by Done", Leave::Done},
                          {"to the background", Leave::Background},
                          {"by termination", Leave::Termination},
                          {"for another tab", Leave::OtherTab}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeNotedDay();
        showLapsOfTheDay();
        act("cell dayTable 5 0");
        ASSERT_TRUE(script->runLine("cell lapTable 6 0", 1).ok());
        ASSERT_FALSE(history->lapDetailsController->isNibLoaded);
        leave(c.how);
        run(0.3);
        EXPECT_EQ(notesOnFile(), kBoth);
        platform::Application::shared().reset();
        close();
    }
}

// Each edit to a stored lap is in its day's file as it is made, before the user leaves.
TEST_F(HistoryNotesTest, anEditToAStoredLapReachesTheFileAsItIsMade) {
    struct Case {
        const char* name;
        std::vector<std::string> actions;
        std::optional<std::string> notes;
        int32_t feeling;
        std::vector<uint32_t> heartrates;
    };
    const Case cases[] = {
        {"notes", {"type notesTextView Windy"}, "Windy", 0, {}},
        {"a feeling", {"segment feelingSelector 1"}, "Hills", 2, {}},
        {"a pulse", {"tap heartrateButton", "type heartrateField 80"}, "Hills", 0, {80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeNotedDay();
        showLapsOfTheDay();
        act("cell dayTable 5 0");
        act("cell lapTable 5 0");
        for (const std::string& action : c.actions)
            act(action);
        auto stored = history::loadStoredDay(CalendarDate::of(kDay));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->laps[0]->notes, c.notes);
        EXPECT_EQ(stored->laps[0]->feelingType, c.feeling);
        EXPECT_EQ(stored->laps[0]->heartrates, c.heartrates);
        close();
    }
}

// An edit that cannot be encoded never reaches its file: that is kept as the file's failed write,
// as one the disk refused is, until a write of the file goes through.
TEST_F(HistoryEditsTest, anEditThatCannotBeEncodedIsAFailedWriteOfItsFile) {
    platform::forgetFailedWrites();
    const platform::Date day = date(2012, 3, 5);
    auto edited = history::loadStoredDay(CalendarDate::of(day));
    ASSERT_TRUE(edited);
    edited->laps[0]->notes = std::string("light\xff");
    EXPECT_FALSE(history::writeEditedDay(*edited));
    const std::string path = Day::getFilePath(CalendarDate::of(day));
    auto failed = platform::failedWrite(path);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->message.find(path), std::string::npos) << failed->message;
    edited->laps[0]->notes = std::string("light");
    EXPECT_TRUE(history::writeEditedDay(*edited));
    EXPECT_FALSE(platform::failedWrite(path));
}

// A clear of a stored day or of its last lap is the file's last word: it ends a failure an earlier
// write of that file noted, so the run does not fail over a day the user has cleared since.
TEST_F(HistoryEditsTest, aClearAfterAFailedWriteEndsTheFailure) {
    const std::pair<const char*, std::vector<std::string>> clears[] = {
        {"the stored day", {"cell dayTable 6 0", "sheet 0"}},
        {"its only lap", {"cell dayTable 5 0", "cell lapTable 7 0", "sheet 0"}},
    };
    const platform::Date day = date(2012, 3, 3);
    const std::string path = Day::getFilePath(CalendarDate::of(day));
    for (const auto& [name, actions] : clears) {
        SCOPED_TRACE(name);
        platform::forgetFailedWrites();
        store(day, {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
        show();
        openStoredDay(0);
        auto held = history::loadStoredDay(CalendarDate::of(day));
        ASSERT_TRUE(held);
        held->laps[0]->notes = std::string("light\xff");
        EXPECT_FALSE(history::writeEditedDay(*held));
        ASSERT_TRUE(platform::failedWrite(path));
        held->laps[0]->notes.reset();
        held.reset();
        for (const std::string& action : actions)
            act(action);
        EXPECT_FALSE(stored(day));
        EXPECT_FALSE(platform::failedWrite(path)) << "cleared at last: nothing left unsaved";
        close();
    }
}

} // namespace
