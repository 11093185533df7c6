// Clearing and editing from the History tab: what reaches the day files, for stored days, today
// and days that could not be read.

#include "model/NotificationNames.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/history/HistoryStore.h"
#include "tests/screens/history/HistoryTest.h"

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
            ASSERT_TRUE(
                platform::writeFileAtomically(Day::getFilePath(day), std::string_view("garbage")).ok());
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

TEST_F(HistoryEditsTest, clearingALapOfAStoredDayReachesItsFile) {
    store(date(2012, 3, 3),
          {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}, {11.0, 5, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    show();
    openStoredDay(0);
    act("cell dayTable 5 1");
    act("cell lapTable 7 0");
    act("sheet 0");
    EXPECT_EQ(top(), &history->dayHistoryController);
    EXPECT_EQ(history::loadStoredDay(date(2012, 3, 3))->laps.size(), 1u);
    // The last lap with figures goes as well: nothing is left worth a file.
    act("cell dayTable 5 0");
    act("cell lapTable 7 0");
    act("sheet 0");
    EXPECT_FALSE(stored(date(2012, 3, 3)));
}

TEST_F(HistoryEditsTest, notesAreWrittenWhateverTheDaysDistance) {
    // A stored day that walked no distance at all: the store would never write it again.
    auto still = makeSampleDay(date(2012, 3, 3), {{9.0, 10, 100, 0.0f, 1.0f, false, 0, 0.0f, 0}});
    ASSERT_TRUE(history::writeEditedDay(*still, date(2012, 3, 3)));
    show();
    openStoredDay(0);
    act("cell dayTable 5 0");
    act("cell lapTable 6 0");
    act("type notesTextView Felt light");
    act("bar left");
    EXPECT_EQ(top(), &history->lapHistoryController);
    EXPECT_EQ(history::loadStoredDay(date(2012, 3, 3))->laps[0]->notes, "Felt light");

    // Emptied notes are removed, not stored as an empty text.
    act("cell lapTable 6 0");
    history->notesTextView->setText("");
    act("bar left");
    EXPECT_FALSE(history::loadStoredDay(date(2012, 3, 3))->laps[0]->notes.has_value());
}

TEST_F(HistoryEditsTest, lapDetailsOfAStoredDayLeftForAnotherTabAreWritten) {
    store(date(2012, 3, 3), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    show();
    platform::ViewController other;
    tabs->setViewControllers({history.get(), &other}, false);
    run(0.3);
    openStoredDay(0);
    act("cell dayTable 5 0");
    act("cell lapTable 6 0");
    act("segment feelingSelector 2");
    act("type notesTextView Windy");
    tabs->setSelectedIndex(1);
    run(0.3);
    auto stored = history::loadStoredDay(date(2012, 3, 3));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->laps[0]->feelingType, history->lap->feelingType);
    EXPECT_NE(stored->laps[0]->feelingType, 0u);
    EXPECT_EQ(stored->laps[0]->notes, "Windy");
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
            Day edited;
            if (onLaterLap)
                edited.newLap();
            c.edit(edited.getCurrentLap());
            EXPECT_TRUE(history::writeEditedDay(edited, day));
            EXPECT_EQ(stored(day), c.kept);
            if (c.kept) {
                auto back = history::loadStoredDay(day);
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

} // namespace
