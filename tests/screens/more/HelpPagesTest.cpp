// The help and tips pages: the bundled pages named by the strings table (a name holding a path
// never leaves the html folder), the More tab's four help pages and the calibration tips, each
// loaded once and pushed once; the About page's suggestions line by the preferred language; the
// background-mode legend's highlight by state, and the GPS tips. Each screen is drawn to a PNG
// and checked for overlapping texts.

#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "screens/more/BundledPage.h"
#include "screens/more/GMPGPSTips.h"
#include "screens/more/MoreController.h"
#include "screens/more/RAZAccelSettingsController.h"
#include "screens/more/RAZBgModeController.h"
#include "sharing/TwitMessage.h"
#include "tests/engine/EngineTest.h"
#include "tests/screens/workout/ScreenCheck.h"

namespace {

// Adds a key window to the engine fixture, because the pages here are pushed or presented through
// a root controller and drawn from that window. Mode 4 is only the starting edition: a test that
// compares editions writes config->mode before it builds its controllers.
class HelpPagesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        config->mode = 4;
        window = std::make_unique<platform::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window is released before the base class takes down its state, the reverse of the
        // order in SetUp, so that nothing on screen is left standing on a config that has gone.
        window.reset();
        EngineTest::TearDown();
    }
    // Runs the main loop for half a second so that delayed work, such as page loads, is done
    // before a check. A check placed straight after a push, without this call, could see the state
    // from before that work ran.
    static void settle() { platform::RunLoop::main().runFor(0.5); }
    // Every visible label shows a text of the table, not a key that the table lacks.
    static void expectTextsOfTheTable(platform::View& root) {
        // The labels are gathered first and then tested against the three prefixes. A key that the
        // table lacks reads as itself, so a label that still begins with more__ shows that its
        // entry is missing. Keys with other prefixes would pass unnoticed.
        std::vector<platform::Label*> labels;
        collectVisibleLabels(root, labels);
        for (platform::Label* label : labels)
            for (const char* prefix : {"meter__", "first_time_tips__", "more__"})
                EXPECT_FALSE(label->text().starts_with(prefix)) << label->text();
    }
    std::unique_ptr<platform::Window> window;
};

TEST_F(HelpPagesTest, onlyAPlainNameOfTheHtmlFolderIsAPage) {
    struct Case {
        const char* name;
        bool found;
    };
    // Only a bare file name resolves. The name ../html/faq would lead back to a page that does
    // exist, so its refusal shows that the path part itself is turned down and not just a missing
    // file. The same holds for html/faq.
    const Case cases[] = {
        {"faq", true},           {"calibration_tips", true}, {"", false},
        {"no_such_page", false}, {"../html/faq", false},     {"..", false},
        {"html/faq", false},     {"/etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = bundledpage::pathForName(c.name);
        // pathForName answers with an empty string for a name it refuses, so emptiness stands for
        // not found. For faq the answer has to end in /html/faq.html.
        EXPECT_EQ(!path.empty(), c.found) << path;
        if (c.found) {
            EXPECT_TRUE(path.ends_with(std::string("/html/") + c.name + ".html")) << path;
        }
    }
}

TEST_F(HelpPagesTest, aNameThatIsNoPageShowsTheFallbackAndAPageLoadsOnce) {
    // A key the table lacks reads as itself: a path, then a plain name of no page.
    for (const char* key : {"../interfaces/raz_More", "more__ no_such_page"}) {
        SCOPED_TRACE(key);
        platform::WebView web;
        bundledpage::loadOnce(web, key);
        settle();
        // The fallback reaches the view as a string of HTML and not as a file, so the source kind
        // already tells it from a bundled page before the wording is compared.
        EXPECT_EQ(web.sourceKind(), platform::WebView::Source::HTMLString);
        EXPECT_NE(web.html().find(
                      platform::Bundle::main().localizedStringForKey("more__ The page is not available")),
                  std::string::npos);
    }
    platform::WebView web;
    bundledpage::loadOnce(web, "more__ faq");
    settle();
    EXPECT_TRUE(web.currentURL().ends_with("/html/faq.html")) << web.currentURL();
    // Content put in by hand stands for a link the user has followed. The next loadOnce finds a
    // page already in the view and has to leave it; a reload would bring faq.html back and lose
    // the user's place.
    web.loadHTMLString("<p>followed a link</p>");
    bundledpage::loadOnce(web, "more__ faq");
    settle();
    EXPECT_EQ(web.html(), "<p>followed a link</p>") << "a page in the view is kept";
}

TEST_F(HelpPagesTest, eachHelpPageOfTheMoreTabShowsItsBundledPageOnce) {
    using Page = MoreController::HelpPage;
    TwitMessage twit(*config);
    MoreController more(*config, &twit);
    window->setRootViewController(&more);
    struct Case {
        Page page;
        const char* title;
        const char* file;
        const char* picture;
        // These are pointers to members because the controller and the web view are made by
        // showHelpPage. The loop reads the fields only after that call, when they are set.
        platform::ViewController* MoreController::*controller;
        platform::WebView* MoreController::*web;
    };
    const Case cases[] = {
        {Page::LoosingWeightTips, "Loosing weight tips", "loosing_weight_tips", "more_help_weight",
         &MoreController::loosingWeightTipsController, &MoreController::loosingWeightTipsWebView},
        {Page::UserManual, "User manual", "user_manual", "more_help_manual",
         &MoreController::userManualController, &MoreController::userManualWebView},
        {Page::DevicePlacementTips, "Device placement tips", "device_placement_tips", "more_help_placement",
         &MoreController::devicePlacementTipsController, &MoreController::devicePlacementTipsWebView},
        {Page::Faq, "Frequently Asked Questions", "faq", "more_help_faq", &MoreController::faqController,
         &MoreController::faqWebView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        more.showHelpPage(c.page);
        // The second call comes before the run loop has turned, as a double tap would. The stack
        // must then hold the root and one page, which makes 2 controllers and not 3.
        more.showHelpPage(c.page);
        settle();
        ASSERT_NE(more.*c.controller, nullptr);
        ASSERT_NE(more.*c.web, nullptr);
        EXPECT_EQ(more.viewControllers().size(), 2u) << "a second call pushes nothing";
        EXPECT_EQ(more.topViewController(), more.*c.controller);
        EXPECT_EQ((more.*c.controller)->title(), c.title);
        EXPECT_TRUE((more.*c.web)->currentURL().ends_with(std::string("/html/") + c.file + ".html"))
            << (more.*c.web)->currentURL();
        EXPECT_NE((more.*c.web)->html().find(std::string("<title>") + c.title + "</title>"),
                  std::string::npos);
        std::string dump = writeScreen(*window, c.picture);
        EXPECT_NE(dump.find(c.title), std::string::npos) << dump;
        expectNoOverlappingLabels(*window);
        // Going back to the root gives the next page a stack of one again, so the expected count
        // of 2 holds in each round.
        more.popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(HelpPagesTest, theSuggestionsLineShowsForLanguagesOtherThanRussianAndEnglish) {
    struct Case {
        std::vector<const char*> languages;
        bool shown;
    };
    // Only the first language decides: ru before de hides the line, while de before en shows it.
    // The code is compared whole, so en-GB is not taken for en and the line shows.
    const Case cases[] = {
        {{"en"}, false}, {{"ru", "de"}, false}, {{"de", "en"}, true}, {{"fr"}, true}, {{"en-GB"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.front());
        platform::Array languages;
        for (const char* language : c.languages)
            languages.emplace_back(std::string(language));
        // The list is stored before the controller is built, and a new controller is made in each
        // round, so the line is judged by this round's languages whenever the controller reads
        // them.
        platform::UserDefaults::standard().setObject("AppleLanguages", platform::Value(std::move(languages)));
        TwitMessage twit(*config);
        MoreController more(*config, &twit);
        window->setRootViewController(&more);
        more.popToAbout();
        settle();
        ASSERT_NE(more.suggestionsLabel, nullptr);
        EXPECT_EQ(!more.suggestionsLabel->isHidden(), c.shown);
        if (c.shown) {
            EXPECT_EQ(more.suggestionsLabel->text(),
                      "Please send us your suggestions\nand interface translation corrections");
            writeScreen(*window, "more_about_suggestions");
            expectNoOverlappingLabels(*window);
        }
        // The controller is a local of this round, so the window has to let go of it before it is
        // destroyed.
        window->setRootViewController(nullptr);
    }
}

TEST_F(HelpPagesTest, theCalibrationTipsOpenFromTheCalibrationPageOfTheFullEditions) {
    // Mode 4 stands for a full edition and 0 for one without the tips. The calibration page opens
    // in both; in mode 0 the help button is hidden and the round ends after the layout check.
    for (int32_t mode : {4, 0}) {
        SCOPED_TRACE(mode);
        config->mode = mode;
        platform::NavigationController stack;
        RAZAccelSettingsController accel(*config);
        window->setRootViewController(&stack);
        stack.pushViewController(accel, false);
        settle();
        accel.openCalibration();
        settle();
        ASSERT_NE(accel.calibrationHelpButton, nullptr);
        const bool full = mode == 4;
        EXPECT_EQ(!accel.calibrationHelpButton->isHidden(), full);
        // What shows between the navigation bar and the tab bar of the phone's screen.
        for (platform::View* control : accel.calibrationController->view().subviews())
            EXPECT_LE(control->frame().maxY(), 480.0 - 20.0 - 44.0 - 49.0)
                << control->accessibilityIdentifier();
        if (!full) {
            window->setRootViewController(nullptr);
            continue;
        }
        PostRecorder clicks({note::playClick});
        // Two taps in a row must push the tips once. The stack then holds three controllers: the
        // settings page at the bottom, the calibration page and the tips.
        accel.calibrationHelpButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        accel.calibrationHelpButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        settle();
        EXPECT_EQ(clicks.count(note::playClick), 0u) << "the help button has no click cue";
        ASSERT_NE(accel.calibrationTipsController, nullptr);
        EXPECT_EQ(stack.topViewController(), accel.calibrationTipsController);
        EXPECT_EQ(stack.viewControllers().size(), 3u);
        EXPECT_EQ(accel.calibrationTipsController->title(), "Calibration tips");
        EXPECT_TRUE(accel.calibrationTipsWebView->currentURL().ends_with("/html/calibration_tips.html"));
        writeScreen(*window, "more_calibration_tips");
        accel.calibrationTipsWebView->loadHTMLString("<p>elsewhere</p>");
        stack.popViewControllerAnimated(false);
        accel.calibrationHelpButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        settle();
        EXPECT_EQ(accel.calibrationTipsWebView->html(), "<p>elsewhere</p>") << "loaded once and kept";
        window->setRootViewController(nullptr);
    }
}

TEST_F(HelpPagesTest, theLegendHighlightsTheRowOfTheBackgroundState) {
    using Row = RAZBgModeController::Row;
    // RowCount lies one past the last row, so as an expected value it matches no row and each part
    // has to stay at 0.5. Statuses 3, 6, 8 and 9 are of that kind.
    const Row none = RAZBgModeController::RowCount;
    // bgStatus -> the row at full opacity
    const Row expected[] = {Row::Grey,  Row::Grey, Row::Red,  none, Row::Yellow,
                            Row::Green, none,      Row::Grey, none, none};
    platform::ViewController host;
    window->setRootViewController(&host);
    RAZBgModeController legend(*config);
    for (uint32_t status = 0; status < std::size(expected); ++status) {
        SCOPED_TRACE(status);
        config->bgStatus = status;
        // One legend object is presented again for each status, so the highlight has to be worked
        // out at each showing. With status 5 the Green row goes to 1.0, and the Grey row lit by
        // status 0 must have gone back to 0.5.
        host.presentModalViewController(legend, false);
        settle();
        for (int row = Row::Grey; row < none; ++row)
            for (platform::View* part : legend.rowViews(Row(row))) {
                ASSERT_NE(part, nullptr);
                EXPECT_EQ(part->alpha(), row == expected[status] ? 1.0 : 0.5) << "row " << row;
            }
        if (status == 5) {
            writeScreen(*window, "bg_mode_legend");
            expectNoOverlappingLabels(legend.view());
            expectTextsOfTheTable(legend.view());
        }
        ASSERT_NE(legend.dismissButton, nullptr);
        legend.dismissButton->tap();
        settle();
        EXPECT_EQ(host.modalViewController(), nullptr);
    }
    // Unloaded, the legend keeps its page but no row: a later showing highlights nothing.
    platform::View* greyLabel = legend.bgIndicatorGreyLabel;
    // The label's address was taken above because unloadNib clears the controller's fields. The
    // views themselves stay in the page, so the kept pointer still leads to a label below
    // legend.view().
    legend.deInit();
    legend.unloadNib();
    for (int row = Row::Grey; row < none; ++row)
        for (platform::View* part : legend.rowViews(Row(row)))
            EXPECT_EQ(part, nullptr);
    EXPECT_EQ(legend.bgWarningLabel, nullptr);
    EXPECT_EQ(legend.navBar, nullptr);
    ASSERT_NE(greyLabel, nullptr);
    EXPECT_TRUE(greyLabel->isDescendantOf(legend.view()));
    // Status 7 lights the Grey row while the rows are bound. The label was left at 0.5 by status
    // 9, and it has to stay there now, as no field leads to it any more.
    config->bgStatus = 7;
    host.presentModalViewController(legend, false);
    settle();
    EXPECT_EQ(greyLabel->alpha(), 0.5);
}

TEST_F(HelpPagesTest, theLegendAndTheGPSTipsTakeTheNewThemesBackgroundOnlyWithIt) {
    for (bool theme : {false, true}) {
        SCOPED_TRACE(theme);
        // The theme is set first and both controllers are built anew for each value, so neither
        // can carry over an image from the round before.
        config->doUseNewTheme = theme;
        RAZBgModeController legend(*config);
        GMPGPSTips tips(*config);
        ASSERT_NE(legend.bg, nullptr);
        ASSERT_NE(tips.bg, nullptr);
        if (!theme) {
            EXPECT_EQ(legend.bg->image(), nullptr);
            EXPECT_EQ(tips.bg->image(), nullptr);
            continue;
        }
        ASSERT_NE(legend.bg->image(), nullptr);
        ASSERT_NE(tips.bg->image(), nullptr);
        EXPECT_EQ(legend.bg->image()->name(), "raz_stridebar_body_background.png");
        EXPECT_EQ(tips.bg->image()->name(), "raz_stridebar_full_background.png");
    }
}

TEST_F(HelpPagesTest, theGPSTipsCloseOnlyByTheirDismissButton) {
    platform::ViewController host;
    window->setRootViewController(&host);
    GMPGPSTips tips(*config);
    host.presentModalViewController(tips, false);
    settle();
    writeScreen(*window, "gps_tips");
    expectNoOverlappingLabels(tips.view());
    expectTextsOfTheTable(tips.view());
    ASSERT_NE(tips.powerLabel, nullptr);
    EXPECT_EQ(tips.powerLabel->text(), "GPS consumes a lot\nof power");
    platform::BarButtonItem other("Other");
    // A sender that is not the page's own button goes through the handler and must leave the tips
    // up. The tap on dismissTap below is what takes them away.
    tips.buttonPressed(other);
    settle();
    EXPECT_EQ(host.modalViewController(), &tips);
    ASSERT_NE(tips.dismissTap, nullptr);
    tips.dismissTap->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(host.modalViewController(), nullptr);
}

} // namespace
