// Sharing from the report: a tap on a row, a column or a cell shares what it shows; the sheet's
// answer posts exactly the text the sheet quoted. Also the tab's life cycle around it.

#include "ads/banner/RAZBannerView.h"
#include "model/NotificationNames.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Touch.h"
#include "tests/screens/body/BodyTest.h"

#include <cmath>

namespace {

// Drives the Body tab through scripted taps and checks what a tap on the report offers to share,
// what each answer of the sheet then does, and how the tab loads, frees and rebuilds its
// interface. A test usually fills the series in config, calls openReport(), taps an area, reads
// the quoted text back from the front panel's title and answers the sheet by button number. The
// quoted text is also compared with the message held by twit, which the sharing code and the tests
// have in common. Config must be set before show(), since that builds a new tab. A click counter
// fed by the playClick notification tells whether a tap was taken.
class BodyShareTest : public BodyTest {
protected:
    void SetUp() override {
        BodyTest::SetUp();
        m_clicks = platform::NotificationCenter::defaultCenter().addObserver(this, note::playClick,
                                                                             [this](auto&) { ++clicks; });
    }
    // A failed ASSERT_EQ ends only this helper, not the test that called it, so a test goes on to
    // its taps even when the report did not open.
    void openReport() {
        show();
        act("bar left");
        ASSERT_EQ(body->topViewController(), body->reportController);
    }
    // A touch at a point of a view's own coordinates.
    void tapAt(const platform::View& view, double x, double y) {
        const platform::Rect frame = view.frameInWindow();
        act("tap " + std::to_string(frame.origin.x + x) + " " + std::to_string(frame.origin.y + y));
    }
    // Cuts the quoted text out of a title shaped like "T\nMessage: 'ab'". The marker is 11
    // characters long and the closing quote is one more, hence the 12: here at is 1 and the size
    // 15, so substr(12, 2) gives "ab". With no panel on screen, or no marker in its title, the
    // result is empty. The quote must be the title's last character.
    std::string sheetMessage() const {
        const std::string title = frontPanelTitle();
        const size_t at = title.find("\nMessage: '");
        return at == std::string::npos ? std::string() : title.substr(at + 11, title.size() - at - 12);
    }

    int clicks = 0;

private:
    // Declared after clicks, so it is destroyed first and the counter outlives the token of the
    // observer that writes to it.
    platform::ObserverToken m_clicks;
};

TEST_F(BodyShareTest, eachAreaSharesWhatItShowsWithItsUnits) {
    struct Case {
        const char* name;
        bool metric;
        const char* target; // an outlet of the report
        const char* title;
        const char* message;
    };
    // The figures follow from the two entries filled in below. 0.98 m is 98.0 cm, or 98 / 2.54 =
    // 38.6 inches, and the change from 1.00 m is -2.0 cm. The weights differ by 0.544 kg, shown as
    // +0.5 kg or +1.2 lb. The older entry is ten days old, yet the 7-day change counts from it
    // too, so the 7, 30 and 90-day figures agree. Waist and hips get no entries and are expected
    // as a dash that keeps its unit.
    const Case cases[] = {
        {"a chest cell, metric", true, "reportChestValueNow", "Share current chest size",
         "My pedometer: Current chest size: 98.0 cm"},
        {"a chest cell, imperial: the inch mark follows at once", false, "reportChestValueNow",
         "Share current chest size", "My pedometer: Current chest size: 38.6''"},
        {"the weight row, imperial", false, "reportWeightLabel", "Share weight history",
         "My pedometer: Current weight:150.0 lb; Changes: 7 days:+1.2, 30 days:+1.2, 90 days:+1.2"},
        {"the 7-day column, metric", true, "report7daysLabel", "Share body shape changes for last 7 days",
         "My pedometer: Last 7 days body shape changes: Chest:-2.0 cm; Waist:- cm; Hips:- cm; Weight:+0.5 "
         "kg"},
        {"a weight cell, metric", true, "reportWeightValue90days", "Share weight changes for last 90 days",
         "My pedometer: Weight change in last 90 days: +0.5 kg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 2 selects metric units and 1 imperial. The stored series stay in metres and kilograms
        // either way; only the text changes.
        config->metricMode = c.metric ? 2 : 1;
        fill(config->chests, config->chestsDates, {{-10, 1.00f}, {0, 0.98f}});
        // 150.0 lb now and 1.2 lb more than ten days ago.
        fill(config->weights, config->weightsDates, {{-10, 67.49457f}, {0, 68.03887f}});
        openReport();
        // Reset after the report has opened, so that the count covers the tap on the area alone.
        clicks = 0;
        act(std::string("tap ") + c.target);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(frontPanelTitle(), std::string(c.title) + "\nMessage: '" + c.message + "'");
        EXPECT_EQ(twit->getMessage(), c.message);
        // Button 4 is the cancel answer, which reaches no network, so the case ends without
        // posting before the tab is torn down.
        act("sheet 4");
        close();
    }
}

TEST_F(BodyShareTest, theEmailAnswerPostsTheTextTheSheetQuoted) {
    fill(config->weights, config->weightsDates, {{0, 80.0f}});
    openReport();
    act("tap reportWeightValueNow");
    const std::string shown = sheetMessage();
    EXPECT_EQ(shown, "My pedometer: Current weight: 80.0 kg");
    // Another screen stores its own text while the sheet is up.
    twit->setMessage("something else");
    clicks = 0;
    // Button 3 is the mail answer. The composer must carry the text quoted when the sheet opened,
    // not the "something else" stored in twit since, so the answer cannot simply read the shared
    // message again.
    act("sheet 3");
    EXPECT_EQ(clicks, 1);
    auto* composer = platform::MailComposeViewController::front();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->message().body, shown);
    act("mail cancelled");
}

TEST_F(BodyShareTest, theSheetsButtonsReachTheNetworksInOrder) {
    struct Case {
        int button;
        std::vector<std::string> networks;
    };
    // Button 3 is left out because it opens the mail composer, which has its own test above. The
    // order of the names matters too: for button 0, Twitter's alert must come before Facebook's in
    // the list of visible panels.
    const Case cases[] = {
        {0, {"Twitter", "Facebook"}},
        {1, {"Facebook"}},
        {2, {"Twitter"}},
        {4, {}},
    };
    fill(config->weights, config->weightsDates, {{0, 80.0f}});
    openReport();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        act("tap reportWeightValueNow");
        clicks = 0;
        act("sheet " + std::to_string(c.button));
        EXPECT_EQ(clicks, 1);
        // Neither network is signed in here, so each one reached answers with its own alert.
        std::vector<std::string> networks;
        // The alerts are collected before any is answered, because an answer may change the list
        // of visible panels while it is being walked.
        std::vector<platform::AlertView*> shown;
        for (platform::ChoicePanel* panel : platform::ChoicePanel::visiblePanels())
            if (auto* alert = dynamic_cast<platform::AlertView*>(panel))
                shown.push_back(alert);
        for (platform::AlertView* alert : shown) {
            // The title and message are searched together, since the network's name may stand in
            // either of them.
            for (const char* network : {"Twitter", "Facebook"})
                if ((alert->title() + " " + alert->message()).find(network) != std::string::npos)
                    networks.push_back(network);
            // Each alert is answered so that none is left over to be counted in the next case.
            alert->answer(0);
        }
        EXPECT_EQ(networks, c.networks);
        EXPECT_EQ(platform::MailComposeViewController::front(), nullptr);
    }
    // Cancel leaves the stored message for the next share anywhere to replace.
    EXPECT_EQ(twit->getMessage(), "My pedometer: Current weight: 80.0 kg");
}

TEST_F(BodyShareTest, aLabelsEdgesCountAsInsideAndOnePointBeyondDoesNot) {
    openReport();
    const platform::Label& label = *body->reportValues[DareRadovur::Waist][DareRadovur::Days30];
    // The size comes from the label's own frame but the origin from frameInWindow(), because the
    // touches built below are in window coordinates.
    const double w = label.frame().size.width, h = label.frame().size.height;
    const platform::Rect frame = label.frameInWindow();
    struct Case {
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {0, 0, true},       {w, h, true},          {w / 2, 0, true},   {0, h / 2, true},
        {-1, h / 2, false}, {w + 1, h / 2, false}, {w / 2, -1, false}, {w / 2, h + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const platform::Touch touch({frame.origin.x + c.x, frame.origin.y + c.y}, nullptr);
        EXPECT_EQ(DareRadovur::checkTouchView(label, touch), c.inside);
    }
    // Any comparison with NaN is false, so the check has to ask whether the point lies within the
    // bounds. One that only ruled out points beyond an edge would accept this touch. The y given
    // is on the edge and would pass, which leaves x as the sole reason for the refusal.
    const platform::Touch lost(platform::Point{std::nan(""), frame.origin.y}, nullptr);
    EXPECT_FALSE(DareRadovur::checkTouchView(label, lost));
}

TEST_F(BodyShareTest, overlappingAreasOpenOneSheetForTheFirstOfThem) {
    fill(config->weights, config->weightsDates, {{0, 80.0f}});
    openReport();
    // A layout where the weight's Now cell lies over its row header: the header comes first.
    body->reportValues[DareRadovur::Weight][DareRadovur::Now]->setFrame(body->reportWeightLabel->frame());
    // Both labels now have the same frame, so this one tap falls in two areas at once.
    act("tap reportWeightLabel");
    EXPECT_EQ(platform::ChoicePanel::visiblePanels().size(), 1u);
    // The row's text and the cell's differ, which shows which area won: the cell would give
    // "Current weight: 80.0 kg" with no changes. With a single entry each change is 0.0, written
    // without a sign.
    EXPECT_EQ(sheetMessage(),
              "My pedometer: Current weight:80.0 kg; Changes: 7 days:0.0, 30 days:0.0, 90 days:0.0");
    // Had the cell been handled as well, its text would have replaced the row's in twit even with
    // one sheet on screen.
    EXPECT_EQ(twit->getMessage(), sheetMessage());
}

// An area is its label's rectangle, shown or not: a hidden cell still shares what it holds.
TEST_F(BodyShareTest, aHiddenLabelIsStillAnArea) {
    fill(config->weights, config->weightsDates, {{0, 80.0f}});
    openReport();
    platform::Label& cell = *body->reportValues[DareRadovur::Weight][DareRadovur::Now];
    cell.setHidden(true);
    const platform::Rect frame = cell.frameInWindow();
    clicks = 0;
    // The touch goes straight to the tab, so the result rests on its own area check and not on how
    // the script finds a hidden target.
    body->touchesEnded(platform::Touch(
        {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2}, nullptr));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sheetMessage(), "My pedometer: Current weight: 80.0 kg");
}

TEST_F(BodyShareTest, nothingIsSharedUnlessTheReportIsOnTop) {
    fill(config->weights, config->weightsDates, {{0, 80.0f}});
    show();
    clicks = 0;
    act("tap 160 420");
    act("tap bmiLabel");
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(platform::ChoicePanel::visiblePanels().empty());
    // The weight button puts another screen on top of the tab's first one, so the second half
    // covers a pushed screen that is not the report. The counter is cleared afterwards to leave
    // the button's own tap out.
    act("tap weightButton");
    clicks = 0;
    act("tap 160 200");
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(platform::ChoicePanel::visiblePanels().empty());
}

TEST_F(BodyShareTest, theInterfaceLoadsOnceBehindTheBusyOverlay) {
    // Declared before the two observer tokens, so the list they append to is destroyed after them.
    std::vector<std::string> posted;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto busy = center.addObserver(this, note::showBusyIndicator, [&](auto&) { posted.push_back("show"); });
    auto idle = center.addObserver(this, note::hideBusyIndicator, [&](auto&) { posted.push_back("hide"); });
    body = std::make_unique<DareRadovur>(*config, twit.get());
    body->viewWillAppear(false);
    // The second call arrives while the load is still waiting for the run loop. It must neither
    // start another load nor show the overlay again, hence the single "show" below.
    body->viewWillAppear(false);
    EXPECT_FALSE(body->isNibLoaded);
    EXPECT_EQ(posted, (std::vector<std::string>{"show"}));
    run(0.3);
    EXPECT_TRUE(body->isNibLoaded);
    EXPECT_EQ(posted, (std::vector<std::string>{"show", "hide"}));
    body->viewWillAppear(false);
    EXPECT_EQ(posted.size(), 2u);
    // With the tab gone, close() in TearDown has no body to call deInit() on.
    body.reset();
}

TEST_F(BodyShareTest, memoryIsReleasedOnlyWhileTheTabIsHidden) {
    struct Case {
        platform::NotificationName name;
        bool onScreen;
        bool keptLoaded;
    };
    const Case cases[] = {
        {platform::ApplicationNotifications::kDidReceiveMemoryWarning, true, true},
        {platform::ApplicationNotifications::kDidReceiveMemoryWarning, false, false},
        {platform::ApplicationNotifications::kDidEnterBackground, true, true},
        {platform::ApplicationNotifications::kDidEnterBackground, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.text()) + (c.onScreen ? " on screen" : " hidden"));
        show();
        // Opens the weight screen so there is something to release: a picker and a second
        // controller on the stack.
        act("tap weightButton");
        if (!c.onScreen)
            act("tab 1");
        platform::post(c.name);
        EXPECT_EQ(body->isNibLoaded, c.keptLoaded);
        // A release drops the picker and the graph and takes the stack back to its root, so no
        // pushed screen outlives the interface it belongs to.
        if (!c.keptLoaded) {
            EXPECT_EQ(body->weightPicker, nullptr);
            EXPECT_EQ(body->viewControllers().size(), 1u);
            EXPECT_EQ(body->chestGraph, nullptr);
        }
        // Coming back loads the interface again.
        act("tab 0");
        EXPECT_TRUE(body->isNibLoaded);
        EXPECT_NE(body->chestGraph, nullptr);
        close();
    }
}

TEST_F(BodyShareTest, aBannerHolderOnlyInTheEditionsThatShowOne) {
    // Modes 0 and 3 have the holder; the other values up to 7 must leave bannerView null.
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        config->mode = mode;
        show();
        const bool expected = mode == 0 || mode == 3;
        EXPECT_EQ(body->bannerView != nullptr, expected);
        if (body->bannerView) {
            EXPECT_EQ(body->bannerView->frame(), (platform::Rect{{0, 0}, {320, 50}}));
            EXPECT_EQ(body->bannerView->superview(), body->mainView);
        }
        close();
    }
}

TEST_F(BodyShareTest, leavingTheTabTakesTheBannerOutOfItsHolderOnly) {
    config->mode = 0;
    show();
    ASSERT_NE(body->bannerView, nullptr);
    RAZBannerView banner(*config);
    // Config holds only a handle to this local banner, so the handle has to be emptied before the
    // test returns.
    config->banner = OpaqueHandle::of(&banner);
    banner.attachTo(body->bannerView);
    act("tab 1");
    EXPECT_EQ(banner.superview(), nullptr);
    EXPECT_FALSE(banner.isActive());
    // Shown by another screen: leaving this tab leaves it there.
    act("tab 0");
    platform::View elsewhere({0, 0, 320, 50});
    banner.attachTo(&elsewhere);
    act("tab 1");
    EXPECT_EQ(banner.superview(), &elsewhere);
    // The view named elsewhere is declared after the banner and so is destroyed before it;
    // detaching first keeps the banner from pointing at a dead superview.
    banner.attachTo(nullptr);
    config->banner = OpaqueHandle();
    close();
}

TEST_F(BodyShareTest, theNewThemeBackground) {
    for (bool theme : {false, true}) {
        config->doUseNewTheme = theme;
        show();
        const auto& image = body->bg->image();
        // Without the new theme, either no image or one of another name passes.
        EXPECT_EQ(image && image->name() == "raz_stridebar_body_background.png", theme);
        close();
    }
}

} // namespace
