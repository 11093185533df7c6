// The tab's life: the views built once behind the busy overlay, the engine's notifications before
// and after that, and the bar buttons of each edition.

#include "model/Config.h"
#include "model/Lap.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "screens/history/HistoryText.h"
#include "screens/workout/Graph.h"
#include "tests/screens/history/HistoryTest.h"

namespace {

// Drives a HistoryController through building, showing, notifications and teardown, and checks
// what each stage leaves behind. The fixture records the busy notifications in the order they
// arrive, which lets a test count builds without looking inside the controller. Most tests call
// the base's show(); the first one assembles the window and tab bar by hand, because it needs to
// act before the views exist. Building is deferred, so that test has to let the run loop turn
// before it looks at the result.
class HistoryLifecycleTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        auto& center = platform::NotificationCenter::defaultCenter();
        // The name is captured by value, as the loop variable is gone by the time a notification
        // arrives.
        for (auto name : {note::showBusyIndicator, note::hideBusyIndicator})
            m_tokens.push_back(
                center.addObserver(this, name, [this, name](auto&) { busy.emplace_back(name.text()); }));
    }
    void TearDown() override {
        // The tokens go before the base tears down, since their callbacks write to this fixture
        // and should not hear what the teardown posts.
        m_tokens.clear();
        HistoryTest::TearDown();
    }
    std::vector<std::string> busy;
    // Declared after the list the callbacks fill, so that it is destroyed first.
    std::vector<platform::ObserverToken> m_tokens;
};

TEST_F(HistoryLifecycleTest, theViewsAreBuiltOnceBehindTheBusyOverlay) {
    history = std::make_unique<HistoryController>(*config, twit.get());
    // The Today table has no title until the views are built, which give it its own.
    EXPECT_EQ(history->todayHistoryController.title(), "");
    // Before any view exists the engine's notifications find nothing to fill.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(note::statsUpdated);
    center.post(note::refreshTodaysLaps);
    center.post(note::daysArchiveChanged);
    EXPECT_FALSE(history->isNibLoaded);

    tabs = std::make_unique<platform::TabBarController>();
    // The tab bar gets plain pointers to both controllers, so this local must outlive it; the
    // resets at the end of the test see to that.
    platform::ViewController other;
    tabs->setViewControllers({history.get(), &other}, false);
    config->modalHook = OpaqueHandle::of<platform::ViewController>(tabs.get());
    window = std::make_unique<platform::Window>();
    window->setRootViewController(tabs.get());
    window->makeKeyAndVisible();
    // Away and back before the build has run: still one build.
    tabs->setSelectedIndex(1);
    tabs->setSelectedIndex(0);
    center.post(note::refreshTodaysLaps);
    // Gives the deferred build time to run. Until then the title is empty and isNibLoaded is
    // false.
    run(0.3);
    EXPECT_TRUE(history->isNibLoaded);
    EXPECT_EQ(history->todayHistoryController.title(), historyText("history__ Today"));
    // One show and one hide, although the tab appeared twice before the build: a second build
    // would add another pair.
    EXPECT_EQ(busy, (std::vector<std::string>{"showBusyIndicator", "hideBusyIndicator"}));
    Graph* graph = history->timeGraphs[HistoryController::TodayScope][HistoryController::Calories].graph;
    ASSERT_NE(graph, nullptr);
    // A repeated build could also add the graph to its holder again, so it must be found there
    // just once.
    EXPECT_EQ(std::count(graph->superview()->subviews().begin(), graph->superview()->subviews().end(), graph),
              1);
    tabs->setSelectedIndex(1);
    tabs->setSelectedIndex(0);
    // Coming back to a tab that is already built posts nothing more.
    EXPECT_EQ(busy.size(), 2u);
    // The controller is shut down first, then released from the outside in: the window shows the
    // tab bar, and the tab bar points at the controller.
    history->deInit();
    window.reset();
    tabs.reset();
    history.reset();
}

// Each time graph fills its holder, which the row places beside the value labels; a period graph
// sits in its row's content itself.
TEST_F(HistoryLifecycleTest, eachTimeGraphFillsItsHolder) {
    show();
    struct Case {
        HistoryController::Scope scope;
        HistoryController::Kind kind;
        const char* holder;
        double height;
    };
    // The heart-rate graph is twice as high as the others because it carries eight gridline labels
    // instead of four, which keeps them 20 points apart (160 / 8 and 80 / 4).
    const Case cases[] = {
        {HistoryController::TodayScope, HistoryController::Calories, "todayGraphView", 80},
        {HistoryController::DayScope, HistoryController::Pace, "dayPaceGraphView", 80},
        {HistoryController::LapScope, HistoryController::Heartrate, "lapHeartrateGraphView", 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        const TimeGraphView& v = history->timeGraphs[size_t(c.scope)][size_t(c.kind)];
        ASSERT_NE(v.graph, nullptr);
        // The graph's frame is relative to its holder and so starts at (0, 0); the offset of (50,
        // 12) belongs to the holder.
        EXPECT_EQ(v.graph->frame(), (platform::Rect{{0, 0}, {262, c.height}}));
        ASSERT_NE(v.graph->superview(), nullptr);
        EXPECT_EQ(v.graph->superview()->accessibilityIdentifier(), c.holder);
        EXPECT_EQ(v.graph->superview()->frame(), (platform::Rect{{50, 12}, {262, c.height}}));
    }
    const Graph* period = history->periodGraphs[0].graph;
    EXPECT_EQ(period->frame(), (platform::Rect{{52, 12}, {240, 80}}));
    EXPECT_EQ(period->superview(), history->periodGraphs[0].holder.get());
}

TEST_F(HistoryLifecycleTest, editionsFiveAndSixShareNothingFromTheDayAndLapScreens) {
    for (int mode : {4, 5, 6}) {
        SCOPED_TRACE(mode);
        // Set before show(), so that the tab comes up in this edition. Today's share button is
        // expected in all three.
        config->mode = mode;
        show();
        const bool shares = mode == 4;
        EXPECT_EQ(history->dayHistoryController.navigationItem().rightBarButtonItem != nullptr, shares);
        EXPECT_EQ(history->lapHistoryController.navigationItem().rightBarButtonItem != nullptr, shares);
        EXPECT_EQ(history->todayHistoryController.navigationItem().rightBarButtonItem,
                  &history->todayShareButton);
    }
}

TEST_F(HistoryLifecycleTest, aShareWithoutItsRecordStoresNothingAndShowsNoSheet) {
    show();
    // A marker: had either button stored a message, this text would have been replaced. No day or
    // lap has been opened since show(), so both buttons lack their record.
    twit->setMessage("kept");
    history->buttonPressed(history->dayShareButton);
    history->buttonPressed(history->lapShareButton);
    EXPECT_EQ(twit->getMessage(), "kept");
    EXPECT_TRUE(platform::ChoicePanel::visiblePanels().empty());
}

TEST_F(HistoryLifecycleTest, todaysLapsAreListedLatestStartFirst) {
    const platform::Date midnight = Config::stripTimeFromDate(platform::now());
    config->day->laps.clear();
    // Neither rising nor falling, so the expected order can't come from keeping or reversing the
    // list. Index 0 is 08:00, 1 is 12:00 and 2 is 10:00.
    for (double hour : {8.0, 12.0, 10.0}) {
        auto lap = std::make_shared<Lap>();
        lap->start = midnight.addingTimeInterval(hour * 3600.0);
        config->day->laps.push_back(lap);
    }
    const auto& laps = config->day->laps;
    // A result of -1 puts the first argument ahead, here 12:00 before 08:00.
    EXPECT_EQ(HistoryController::compareLapsNewestFirst(laps[1].get(), laps[0].get()), -1);
    EXPECT_EQ(HistoryController::compareLapsNewestFirst(laps[0].get(), laps[1].get()), 1);
    // A separate lap with an equal start compares as 0, so the order rests on the start and not on
    // which object it is.
    Lap sameStart;
    sameStart.start = laps[2]->start;
    EXPECT_EQ(HistoryController::compareLapsNewestFirst(laps[2].get(), &sameStart), 0);
    show();
    // Expects 12:00, 10:00, 08:00. The indexes are read after show(), so this also requires the
    // day's own list to keep its order: sorting that list in place would break the match.
    EXPECT_EQ(history->todaysLaps, (std::vector<std::shared_ptr<Lap>>{laps[1], laps[2], laps[0]}));
}

// The stored-day list is read with the views and again at "daysArchiveChanged", which the engine
// posts at every change of date, the clock's and the zone's included; a clock or zone change by
// itself reads nothing.
TEST_F(HistoryLifecycleTest, theStoredDayListIsReadAgainAtTheEnginesWord) {
    store(date(2012, 3, 3), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    show();
    // A copy of the row texts, to compare with after the archive has changed. The size check keeps
    // two empty lists from passing as equal.
    const std::vector<std::string> listed = rows(history->moreController, 1);
    ASSERT_EQ(listed.size(), 1u);
    store(date(2012, 3, 2), {{9.0, 10, 100, 80.0f, 4.0f, false, 0, 0.0f, 0}});
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::Application::kSignificantTimeChange);
    // The second day is already stored, but the list still shows one row, as this notification
    // alone doesn't cause a read.
    EXPECT_EQ(rows(history->moreController, 1), listed);
    center.post(note::daysArchiveChanged);
    EXPECT_EQ(rows(history->moreController, 1).size(), 2u);
}

TEST_F(HistoryLifecycleTest, onlyThePortraitOrientationIsAccepted) {
    HistoryController controller(*config, twit.get());
    // 1 is the upright portrait orientation; 2 is portrait upside down, and it is refused along
    // with both landscapes.
    for (int orientation : {1, 2, 3, 4})
        EXPECT_EQ(controller.shouldAutorotateToInterfaceOrientation(orientation), orientation == 1)
            << orientation;
    // deInit() is called even though this controller was never shown, before it goes out of scope.
    controller.deInit();
}

} // namespace
