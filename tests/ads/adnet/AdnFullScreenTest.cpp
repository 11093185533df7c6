/*
 * Drives the ads' full-screen screens, the canvas and the in-app browser, through a visible
 * window, a loopback server and a simulated device. A test hands a screen to
 * ADNViewController::present, which takes ownership, keeps a raw pointer to look at it, and later
 * gives it up with relinquishScreen(); the run loop must turn before the result is complete, which
 * is what settle() and runFor() are for. Further fixtures build on the first one for interstitials
 * shown at launch and for clicks on ads, and a separate group checks how delegate events are
 * passed on. Application, device, orientation and stored defaults are shared by the process, so
 * tests put back what they change.
 */
#include "AdnLoaderSupport.h"
#include "ads/adnet/ADNBrowserController.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNInterstitial.h"
#include "ads/adnet/ADNPrivateUtilities.h"
#include "ads/adnet/ADNWebAppViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace {

// Notes the order of a banner's screen events. A screen reports through the delegate manager, so a
// test sees them only after it has set m_manager.bannerDelegate to this recorder.
struct Recorder : ADNBannerViewDelegate {
    std::vector<std::string> events;
    void adViewWillPresentScreen(ADNBannerView*) override { events.push_back("willPresent"); }
    void adViewWillDismissScreen(ADNBannerView*) override { events.push_back("willDismiss"); }
    void adViewDidDismissScreen(ADNBannerView*) override { events.push_back("didDismiss"); }
};

// Notes an interstitial's events in order. A failure goes into both lists, so that events shows
// when it came between the others and errors shows its code.
struct InterstitialListener : ADNInterstitialDelegate {
    std::vector<std::string> events;
    std::vector<int> errors;
    void interstitialDidReceiveAd(ADNInterstitial*) override { events.push_back("received"); }
    void interstitialDidFailToReceiveAdWithError(ADNInterstitial*, const ADNRequestError& error) override {
        events.push_back("failed");
        errors.push_back(error.code());
    }
    void interstitialWillPresentScreen(ADNInterstitial*) override { events.push_back("willPresent"); }
    void interstitialWillDismissScreen(ADNInterstitial*) override { events.push_back("willDismiss"); }
    void interstitialDidDismissScreen(ADNInterstitial*) override { events.push_back("didDismiss"); }
};

// Base of the full-screen tests, also used by the launch and click fixtures further down. Screens
// given to present() keep a pointer to m_manager, and the manager points to m_recorder once a test
// connects them, so all screens have to be gone before these members are destroyed.
class AdnFullScreenTest : public AdnLoaderTest {
protected:
    // Screens appear only in a visible window.
    void SetUp() override {
        AdnLoaderTest::SetUp();
        m_window.setRootViewController(&m_controller);
        m_window.makeKeyAndVisible();
    }
    void TearDown() override {
        // The screens go first, while the window, the manager and the recorder they may still
        // report to exist. Giving up a screen finishes on a later turn of the loop, so settle()
        // has to come before the window lets go of its controller.
        ADNViewController::relinquishAll();
        settle();
        m_window.setRootViewController(nullptr);
        AdnLoaderTest::TearDown();
    }
    // Presents a screen the way the ads do and waits until it is up. The manager is set before
    // presenting because willPresent is reported during the presentation. Ownership passes on with
    // the move, so a caller that needs the screen afterwards takes a raw pointer first or asks
    // top(). With a null presenter the screen is dropped.
    void present(std::unique_ptr<ADNViewController> screen, platform::ViewController* over) {
        screen->setDelegateManager(&m_manager);
        ADNViewController::present(std::move(screen), over);
        settle();
    }
    // Makes either kind of screen for tables that run the same steps on both.
    static std::unique_ptr<ADNViewController> fullScreen(bool browser) {
        if (browser)
            return std::make_unique<ADNBrowserController>();
        return std::make_unique<ADNWebAppViewController>();
    }
    // The screen presented last, or null when none is up. The pointer is borrowed: it holds until
    // the screen has been given up and the loop has turned.
    ADNViewController* top() const {
        size_t count = ADNViewController::presentedCount();
        return count ? ADNViewController::presentedAt(count - 1) : nullptr;
    }

    platform::Window m_window;
    ADNDelegateManager m_manager;
    Recorder m_recorder;
};

TEST_F(AdnFullScreenTest, aStackedScreenLeavesTheDelegateAndIdleTimerToTheFirst) {
    m_manager.bannerDelegate = &m_recorder;
    // Set to true on purpose: a screen that simply switched the timer back on when closing would
    // pass with the default, but here the application's own value must come back.
    platform::Application::shared().setIdleTimerDisabled(true); // the application keeps the device awake
    present(std::make_unique<ADNWebAppViewController>(), &m_controller);
    ADNViewController* canvas = top();
    ASSERT_TRUE(canvas && canvas->isFirstADNViewController());
    present(std::make_unique<ADNBrowserController>(), canvas);
    ADNViewController* browser = top();
    ASSERT_TRUE(browser && !browser->isFirstADNViewController());
    EXPECT_EQ(m_recorder.events, std::vector<std::string>{"willPresent"});
    // The stacked browser goes without a word to the delegate and without touching the idle timer,
    // because the canvas under it is still up. Only the canvas, the first screen, reports the
    // dismissal below.
    browser->relinquishScreen();
    settle();
    EXPECT_EQ(m_recorder.events, std::vector<std::string>{"willPresent"});
    EXPECT_TRUE(platform::Application::shared().isIdleTimerDisabled());
    canvas->relinquishScreen();
    settle();
    EXPECT_EQ(m_recorder.events, (std::vector<std::string>{"willPresent", "willDismiss", "didDismiss"}));
    EXPECT_TRUE(platform::Application::shared().isIdleTimerDisabled()); // as the application had it
}

// The controller's state is a record in the private-object registry, of the class the screen
// makes, gone with the controller. A screen dropped without being presented tells the delegate
// nothing; a presented one names its presenter as parent.
TEST_F(AdnFullScreenTest, theStateIsARegistryRecordAndOnlyAShownScreenReportsItsEnd) {
    // A class of its own, so that the dynamic_cast below proves that the record came from the
    // screen's createPrivateData() and not from the base class.
    struct Record : ADNViewControllerPrivate {};
    struct Screen : ADNViewController {
        // A virtual call made in the base constructor would not reach this override. The record is
        // therefore made only after construction, when something first needs it, and an override
        // can rely on a fully built screen.
        std::shared_ptr<ADNViewControllerPrivate> createPrivateData() const override {
            return std::make_shared<Record>();
        }
    };
    m_manager.bannerDelegate = &m_recorder;
    auto screen = std::make_unique<Screen>();
    screen->setSupportedOrientations(3);
    screen->setDelegateManager(&m_manager);
    // The registry is asked with the controller's address as the key. The setters above write into
    // this same record, so changed values can be read from it directly.
    auto record = ADNPrivateUtilities::privateObjectForKey<ADNViewControllerPrivate>(screen.get());
    ASSERT_TRUE(dynamic_cast<Record*>(record.get()));
    EXPECT_EQ(record->supportedOrientations, 3);
    EXPECT_EQ(record->delegateManager, &m_manager);
    EXPECT_FALSE(screen->parent());
    EXPECT_TRUE(screen->isFirstADNViewController());
    // The test's own strong reference would keep the record alive, so only a weak one is kept
    // while the screen is destroyed. It expires only if the registry holds no reference of its own
    // past the controller's end.
    std::weak_ptr<ADNViewControllerPrivate> held = record;
    record.reset();
    screen.reset();
    EXPECT_TRUE(held.expired()); // the registry let it go with the controller
    {
        platform::LogCapture capture;
        present(std::make_unique<ADNWebAppViewController>(), nullptr); // dropped: nothing to present from
        EXPECT_TRUE(capture.contains("<AdNet> No UIViewController supplied to the ad.  Cannot continue."));
    }
    settle();
    // Covers both screens so far, the one destroyed unpresented and the one dropped for want of a
    // presenter: neither may report a beginning or an end.
    EXPECT_TRUE(m_recorder.events.empty());

    present(std::make_unique<ADNWebAppViewController>(), &m_controller);
    ADNViewController* canvas = top();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->parent(), &m_controller);
    // The browser is presented from the canvas, so its parent is the canvas and not the window's
    // controller, and it no longer counts as first.
    present(std::make_unique<ADNBrowserController>(), canvas);
    EXPECT_EQ(top()->parent(), canvas);
    EXPECT_FALSE(top()->isFirstADNViewController());
}

// The first screen hides the status bar while it is up and gives it back as it found it; a screen
// stacked on it leaves the bar alone.
TEST_F(AdnFullScreenTest, theFirstScreenHidesTheStatusBarAndGivesItBackAsItFoundIt) {
    auto& application = platform::Application::shared();
    // Both starting states are needed: a screen that just showed the bar on closing would pass
    // with false and fail with true.
    for (bool hiddenBefore : {false, true}) {
        SCOPED_TRACE(hiddenBefore);
        application.setStatusBarHidden(hiddenBefore);
        present(std::make_unique<ADNWebAppViewController>(), &m_controller);
        EXPECT_TRUE(application.isStatusBarHidden());
        top()->relinquishScreen();
        settle();
        EXPECT_EQ(application.isStatusBarHidden(), hiddenBefore);
    }

    present(std::make_unique<ADNWebAppViewController>(), &m_controller);
    ADNViewController* canvas = top();
    application.setStatusBarHidden(false); // the application shows it meanwhile
    // The bar is visible at this point by the application's choice. The stacked browser neither
    // hides it when it comes up nor changes it when it goes.
    present(std::make_unique<ADNBrowserController>(), canvas);
    EXPECT_FALSE(application.isStatusBarHidden());
    top()->relinquishScreen();
    settle();
    EXPECT_FALSE(application.isStatusBarHidden());
    canvas->relinquishScreen();
    settle();

    // A screen that stays when the application comes back from the background hides it again.
    struct StayingCanvas : ADNWebAppViewController {
        bool shouldDismissOnAppClose() override { return false; }
    };
    present(std::make_unique<StayingCanvas>(), &m_controller);
    application.enterBackground();
    // The application shows the bar while it is in the background, so the hidden bar found after
    // coming back is the canvas's doing. When the canvas closes, the bar returns to the visible
    // state it had before the canvas came up.
    application.setStatusBarHidden(false);
    application.enterForeground();
    settle();
    ASSERT_EQ(ADNViewController::presentedCount(), 1u);
    EXPECT_TRUE(application.isStatusBarHidden());
    top()->relinquishScreen();
    settle();
    EXPECT_FALSE(application.isStatusBarHidden());
}

TEST_F(AdnFullScreenTest, aScreenOverAControllerOffScreenTakesTouchesAfterItsAppearanceTime) {
    // In no window, so the presentation is not reported as finished and the screen has to enable
    // touches by time.
    platform::ViewController offScreen;
    // Called directly and not through the fixture's helper, whose settle() would run the loop
    // before the measuring starts.
    ADNViewController::present(std::make_unique<ADNWebAppViewController>(), &offScreen);
    ASSERT_TRUE(top());
    // The two runs fall on either side of the delay: 0.1 s before it touches are still off, and
    // 0.1 s after it they are on.
    runFor(ADNViewController::kAppearanceDelay - 0.1);
    EXPECT_FALSE(top()->view().isUserInteractionEnabled());
    runFor(0.2);
    EXPECT_TRUE(top()->view().isUserInteractionEnabled());
    top()->relinquishScreen();
    settle();
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
}

TEST_F(AdnFullScreenTest, onASystemWithoutBackgroundComingToTheForegroundClosesNoScreen) {
    std::string saved = platform::Device::current().systemVersion;
    platform::Device::current().systemVersion = "3.1.3";
    present(std::make_unique<ADNWebAppViewController>(), &m_controller);
    // The old version is in force only while the screen is presented; it is put back before the
    // notification is posted. What the screen takes from the version it must take during its
    // presentation, not when the notification arrives.
    platform::Device::current().systemVersion = saved;
    platform::NotificationCenter::defaultCenter().post(platform::Application::kWillEnterForeground,
                                                       &platform::Application::shared());
    settle();
    EXPECT_EQ(ADNViewController::presentedCount(), 1u);
}

TEST_F(AdnFullScreenTest, screensPauseEveryLoadersRefresh) {
    m_server.reply("/ad", {200, "<p>a</p>", "text/html", {{"X-Afma-Refresh-Rate", "30"}}});
    showAd();
    present(std::make_unique<ADNWebAppViewController>(), &m_controller);
    EXPECT_FALSE(loader().isReloadScheduled());
    // More than three of the 30-second refresh periods. An unchanged state shows that no reload
    // began while the screen was up, and the check after closing shows that the refresh was only
    // suspended.
    runFor(100);
    EXPECT_EQ(loader().state(), 6);
    top()->relinquishScreen();
    settle();
    EXPECT_TRUE(loader().isReloadScheduled());
}

TEST_F(AdnFullScreenTest, withoutAPresenterNothingIsShown) {
    platform::LogCapture capture;
    // Presents without the helper and with no manager set. The refusal does not depend on a
    // delegate: it goes to the log, and the screen is destroyed because its ownership had already
    // been passed on.
    ADNViewController::present(std::make_unique<ADNBrowserController>(), nullptr);
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
    EXPECT_TRUE(capture.contains("No UIViewController supplied to the ad"));
}

TEST(AdnViewControllerOrientation, namesAndRotation) {
    EXPECT_EQ(ADNViewController::orientationFromString("landscape"), 3);
    EXPECT_EQ(ADNViewController::orientationFromString("portrait"), 2);
    EXPECT_EQ(ADNViewController::orientationFromString("any"), 1);
    EXPECT_EQ(ADNViewController::orientationFromString("sideways"), 0);
    // Not presented: the answer depends only on the supported value and the orientation asked
    // about. Landscape refuses upright (1) and takes 4.
    ADNWebAppViewController canvas;
    canvas.setSupportedOrientations(3);
    EXPECT_FALSE(canvas.shouldAutorotateToInterfaceOrientation(1));
    EXPECT_TRUE(canvas.shouldAutorotateToInterfaceOrientation(4));
    // Zero is also what an unknown name such as "sideways" gives, so passing such a result on does
    // not overwrite the value set before. Portrait (2), set next, takes upright but not upside
    // down.
    canvas.setSupportedOrientations(0); // ignored
    canvas.setSupportedOrientations(2);
    EXPECT_TRUE(canvas.shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(canvas.shouldAutorotateToInterfaceOrientation(2));
}

// The page of a presented screen hears each turn the screen takes (as the angle its script reads
// from window.orientation), the canvas's also the way it appeared.
TEST_F(AdnFullScreenTest, aScreensPageHearsEachTurnTheScreenTakes) {
    platform::DeviceOrientation& phone = platform::DeviceOrientation::shared();
    struct Case {
        const char* name;
        bool browser;
        int supported; // 1 any, 2 portrait, 3 landscape
        int heldAtFirst;
        // The turns 3, 4, 2 and 1 are heard as 90, -90, 180 and 0, and lying flat (5) is not
        // heard. The canvas first hears how it appeared, the browser does not. Turns outside the
        // supported ones are left out: for portrait only, that leaves just the initial 0.
        std::vector<int> heard;
    };
    // After the screen is up, the phone turns: landscape left, flat, landscape right, upside
    // down, upright.
    const Case cases[] = {
        {"canvas, any way", false, 1, 1, {0, 90, -90, 180, 0}},
        {"canvas, portrait only", false, 2, 1, {0}},
        {"canvas, landscape only", false, 3, 1, {0, 90, -90}},
        {"canvas shown on a turned phone", false, 1, 4, {-90, 90, -90, 180, 0}},
        {"browser, any way", true, 1, 1, {90, -90, 180, 0}},
        {"browser, landscape only", true, 3, 1, {90, -90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phone.turn(c.heldAtFirst);
        std::unique_ptr<ADNViewController> screen = fullScreen(c.browser);
        screen->setSupportedOrientations(c.supported);
        present(std::move(screen), &m_controller);
        ADNViewController* shown = top();
        ASSERT_TRUE(shown);
        // The two screen types give their page differently, one as a pointer and one as a
        // reference. The page belongs to the screen, so this reference must not be used once the
        // screen is destroyed.
        ADNWebView& page = c.browser ? *static_cast<ADNBrowserController*>(shown)->webView()
                                     : static_cast<ADNWebAppViewController*>(shown)->webView();
        for (int turn : {3, 5, 4, 2, 1})
            phone.turn(turn);
        std::vector<int> heard;
        // The angle is read out of the script's own text: 7 is the length of "return ", and
        // std::stoi takes the sign and digits and stops at the next other character, so "return
        // -90;" yields -90.
        for (const std::string& script : page.evaluatedScripts())
            if (script.find("orientationchange") != std::string::npos)
                heard.push_back(std::stoi(script.substr(script.find("return ") + 7)));
        EXPECT_EQ(heard, c.heard);
        // A screen given up hears no more.
        shown->relinquishScreen();
        // Counted after giving up the screen but before settle(). The screen and its page still
        // exist until the loop turns, so the page can be asked, yet it has to be deaf to this turn
        // already.
        const size_t scripts = page.evaluatedScripts().size();
        phone.turn(3);
        EXPECT_EQ(page.evaluatedScripts().size(), scripts);
        settle();
        // Back to upright, so that the next row starts from a known position before it sets its
        // own.
        phone.turn(1);
    }
}

// A turned screen is laid out in the sides of the screen as the user holds it and drawn turned to
// stand upright for the user: it covers the screen, its controls are where the user sees them, and
// a tap there reaches them; so whether the phone turned before or after the screen came up.
TEST_F(AdnFullScreenTest, aTurnedScreenStandsUprightAndATapReachesItsControlsWhereTheyAreSeen) {
    platform::DeviceOrientation& phone = platform::DeviceOrientation::shared();
    struct Case {
        const char* name;
        bool browser;
        bool turnedFirst;
        int turn;
        // The size as the user sees it: 320 x 480 upright or upside down, with the sides exchanged
        // when held sideways.
        platform::Size laidOut;
        // Given in window coordinates, which do not turn. Sideways with 3, the done button is laid
        // out at x = 480 - 8 - 64 = 408 and y = 320 - 30 + 1 = 291, 64 x 28 in size. Turned, its
        // window x is 320 - 291 - 28 = 1 and its y is 408, so the frame is {1, 408, 28, 64}.
        platform::Rect control; // the canvas's close button or the browser's done button, on the screen
    };
    const Case cases[] = {
        {"canvas upright", false, false, 1, {320, 480}, {0, 0, 32, 32}},
        {"canvas, home button right", false, false, 3, {480, 320}, {288, 0, 32, 32}},
        {"canvas, home button left", false, false, 4, {480, 320}, {0, 448, 32, 32}},
        {"canvas upside down", false, false, 2, {320, 480}, {288, 448, 32, 32}},
        {"canvas shown on a turned phone", false, true, 3, {480, 320}, {288, 0, 32, 32}},
        {"browser upright", true, false, 1, {320, 480}, {248, 444, 64, 28}},
        {"browser, home button right", true, false, 3, {480, 320}, {1, 408, 28, 64}},
        {"browser, home button left", true, false, 4, {480, 320}, {291, 8, 28, 64}},
        {"browser upside down", true, false, 2, {320, 480}, {8, 8, 64, 28}},
        {"browser shown on a turned phone", true, true, 4, {480, 320}, {291, 8, 28, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turned before the screen exists, it must come up turned. The same turn further down then
        // changes nothing for these rows, while for the others it is the one that turns the
        // screen.
        if (c.turnedFirst)
            phone.turn(c.turn);
        present(fullScreen(c.browser), &m_controller);
        ADNViewController* screen = top();
        ASSERT_TRUE(screen);
        phone.turn(c.turn);
        EXPECT_EQ(screen->view().bounds().size, c.laidOut);
        // The layout size has its sides exchanged, but after turning the view must cover the fixed
        // 320 x 480 of the window without a gap.
        EXPECT_EQ(screen->view().frameInWindow(), (platform::Rect{{0, 0}, platform::Window::kScreenSize}));
        // The hit test starts from the window at the place where the control should be seen. It
        // finds the button only if touches are converted back through the same turn as the
        // drawing.
        auto* control = dynamic_cast<platform::Button*>(m_window.hitTest(c.control.center()));
        ASSERT_TRUE(control);
        EXPECT_EQ(control->accessibilityLabel(), c.browser ? "Done" : "Close");
        EXPECT_EQ(control->frameInWindow(), c.control);
        // Sent to the button that was found, so that closing the screen proves it is the working
        // control and not just one with the right label.
        control->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        settle();
        EXPECT_EQ(ADNViewController::presentedCount(), 0u);
        phone.turn(1);
    }
}

// Every toolbar item but "Done" is a picture 27 points wide, with no word drawn over it.
TEST_F(AdnFullScreenTest, theBrowsersItemsButDoneArePictures) {
    auto made = std::make_unique<ADNBrowserController>();
    ADNBrowserController* browser = made.get();
    present(std::move(made), &m_controller);
    // The arrows are the ads' own images and the other two come from the system; the picture's
    // name tells them apart.
    const struct {
        platform::Button* item;
        const char* picture;
    } cases[] = {
        {browser->backButton(), "adnet-button"},
        {browser->forwardButton(), "adnet-button"},
        {browser->reloadButton(), "system-refresh"},
        {browser->safariButton(), "system-action"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.item);
        SCOPED_TRACE(c.item->accessibilityLabel());
        auto picture = c.item->imageForState(platform::ControlState::Normal);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->name(), c.picture);
        EXPECT_EQ(c.item->frame().width(), 27);
        // The item keeps its title, but in a fully transparent colour, so the word is not drawn
        // across the picture.
        EXPECT_EQ(c.item->titleLabel().textColor().alpha, 0);
    }
    browser->relinquishScreen();
    settle();
}

// The browser's toolbar is lower on a phone held sideways, and higher again when the phone is
// turned back; its items stay on it, side by side.
TEST_F(AdnFullScreenTest, theBrowsersToolbarIsLowerOnAPhoneHeldSideways) {
    platform::DeviceOrientation& phone = platform::DeviceOrientation::shared();
    // A shared record: the idiom must be set before the browser is made, and it is put back after
    // the loop.
    ADNScreenFacts& device = ADNIdentifierUtilities::sharedInstance().screen;
    struct Case {
        const char* name;
        bool phoneIdiom;
        int turn;
        double height;
    };
    const Case cases[] = {
        {"phone upright", true, 1, 44},           {"phone, home button right", true, 3, 30},
        {"phone, home button left", true, 4, 30}, {"phone upside down", true, 2, 44},
        {"tablet sideways", false, 3, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.phoneIdiom = c.phoneIdiom;
        auto made = std::make_unique<ADNBrowserController>();
        ADNBrowserController* browser = made.get();
        present(std::move(made), &m_controller);
        // The second turn brings the phone upright again, so a bar that became lower must also
        // grow back. In the rows that start upright both passes expect 44.
        for (int turn : {c.turn, 1}) {
            phone.turn(turn);
            const double height = turn == 1 ? 44 : c.height;
            const platform::Rect area = browser->view().bounds();
            const platform::Rect bar = browser->toolbar()->frame();
            // The bar sits at the bottom and the page takes the rest. On a phone held sideways the
            // area is 480 x 320, so the bar is {0, 290, 480, 30} and the page {0, 0, 480, 290},
            // with neither overlap nor gap.
            EXPECT_EQ(bar, (platform::Rect{0, area.height() - height, area.width(), height}));
            EXPECT_EQ(browser->webView()->frame(),
                      (platform::Rect{0, 0, area.width(), area.height() - height}));
            // The right edge of the item before. An item may start there or further right but not
            // sooner, which also requires that the subviews are stored from left to right.
            double left = 0;
            for (const platform::View* item : browser->toolbar()->subviews()) {
                if (item == browser->spinner())
                    continue; // in the reload item's place
                const platform::Rect r = item->frame();
                EXPECT_GE(r.x(), left) << item->accessibilityLabel();
                EXPECT_GE(r.y(), 0) << item->accessibilityLabel();
                EXPECT_LE(r.maxY(), height) << item->accessibilityLabel();
                left = r.maxX();
            }
            EXPECT_LE(left, area.width());
        }
        browser->relinquishScreen();
        settle();
    }
    device.phoneIdiom = true;
}

TEST_F(AdnFullScreenTest, thePageHearsOnShowOnceWhenBothItAndTheScreenAreReady) {
    auto canvas = std::make_unique<ADNWebAppViewController>();
    ADNWebAppViewController* screen = canvas.get();
    screen->loadHTML("<p>full</p>", "https://ads.example.com/");
    present(std::move(canvas), &m_controller); // loaded before it appeared
    // The page was loaded before the screen came up, so it was told nothing until the appearance
    // completed the pair. The second page loaded into the same canvas gets no onshow of its own.
    EXPECT_EQ(countOf(screen->webView().evaluatedScripts(), "\"onshow\""), 1u);
    screen->webView().loadHTMLString("<p>next</p>", "https://ads.example.com/");
    settle();
    EXPECT_EQ(countOf(screen->webView().evaluatedScripts(), "\"onshow\""), 1u);
    screen->relinquishScreen();
    // Read without settle(): the page is told at the moment the screen is given up, while it still
    // exists to hear it.
    EXPECT_EQ(countOf(screen->webView().evaluatedScripts(), "\"onhide\""), 1u);
}

TEST_F(AdnFullScreenTest, aPageMessageClosesTheCanvasButOpensNothing) {
    auto canvas = std::make_unique<ADNWebAppViewController>();
    ADNWebAppViewController* screen = canvas.get();
    screen->loadHTML("<p>full</p>", "https://ads.example.com/");
    present(std::move(canvas), &m_controller);
    // No touch has been set on this page, and neither the message asking for the browser nor the
    // sms link may do anything: one screen stays up and no address is opened. The close message
    // needs no touch.
    screen->webView().pageNavigates("gmsg://x/open?a=browser&u=http%3A%2F%2Fexample.com%2F");
    screen->webView().pageNavigates("sms:123");
    settle();
    EXPECT_EQ(ADNViewController::presentedCount(), 1u);
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    screen->webView().pageNavigates("gmsg:///close");
    settle();
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
}

TEST_F(AdnFullScreenTest, theBrowsersToolbarFollowsThePage) {
    m_server.reply("/one", {200, "<a href='/two'>two</a>", "text/html", {}});
    m_server.reply("/two", {200, "<p>two</p>", "text/html", {}});
    auto browser = std::make_unique<ADNBrowserController>();
    ADNBrowserController* screen = browser.get();
    // The second argument is the address the user came from. Only its host goes into the Referer
    // header, without scheme, path or query, as checked below.
    screen->load(m_server.address() + "/one", "http://ads.example.com/ad/page?x=1");
    present(std::move(browser), &m_controller);
    ASSERT_TRUE(screen->backButton());
    EXPECT_FALSE(screen->backButton()->isEnabled());
    EXPECT_TRUE(screen->safariButton()->isEnabled());
    // Items that cannot be pressed are drawn dimmed.
    EXPECT_LT(screen->backButton()->alpha(), 0.5);
    EXPECT_LT(screen->forwardButton()->alpha(), 0.5);
    EXPECT_EQ(screen->safariButton()->alpha(), 1.0);
    EXPECT_TRUE(screen->spinner()->isHidden());
    // A tap starts loading at once, so the state in between can be checked before settle() lets
    // the answer arrive. During it the spinner stands in for the reload item, and the page cannot
    // be opened outside.
    screen->webView()->tapLink(m_server.address() + "/two");
    EXPECT_FALSE(screen->spinner()->isHidden()); // loading: spinner instead of reload
    EXPECT_TRUE(screen->reloadButton()->isHidden());
    EXPECT_FALSE(screen->safariButton()->isEnabled());
    settle();
    EXPECT_TRUE(screen->backButton()->isEnabled());
    EXPECT_EQ(screen->backButton()->alpha(), 1.0);
    // The ad referred the user to the first page only.
    auto requests = m_server.requests();
    // Counted from the end, because the server may have had other requests before. The last two
    // have to be the loaded page and then the tapped link.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].path, "/one");
    EXPECT_EQ(requests[requests.size() - 2].headers["Referer"], "ads.example.com");
    EXPECT_EQ(requests.back().path, "/two");
    EXPECT_EQ(requests.back().headers.count("Referer"), 0u);
    EXPECT_EQ(ADNStatistics::sharedStatistics().parameters().at("plpnc"), platform::Value(1));
    screen->safariButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    settle();
    // The address that leaves is the page now shown, not the one the browser was opened with.
    EXPECT_EQ(platform::Application::shared().openedURLs(),
              std::vector<std::string>{m_server.address() + "/two"});
}

// A bar given before the browser shows gets the items; one given later takes them over in the
// old bar's place. A new page takes the old one's place and keeps the bar current.
TEST_F(AdnFullScreenTest, theBrowsersPageAndBarCanBeReplaced) {
    m_server.reply("/one", {200, "<a href='/two'>two</a>", "text/html", {}});
    m_server.reply("/two", {200, "<p>two</p>", "text/html", {}});
    auto browser = std::make_unique<ADNBrowserController>();
    ADNBrowserController* screen = browser.get();
    auto first = std::make_unique<platform::View>();
    platform::View* firstBar = first.get();
    // Handed over before the browser has built its view. The bar is kept and filled once the
    // screen appears, so it needs neither a frame nor items of its own.
    screen->setToolbar(std::move(first));
    present(std::move(browser), &m_controller);
    ASSERT_EQ(screen->toolbar(), firstBar);
    EXPECT_EQ(screen->backButton()->superview(), firstBar);

    // Copied before the exchange: setToolbar() takes over the browser's ownership of the bar, so
    // firstBar is not used after the next bar has been set.
    const platform::Rect place = firstBar->frame();
    auto second = std::make_unique<platform::View>();
    platform::View* secondBar = second.get();
    screen->setToolbar(std::move(second));
    EXPECT_EQ(screen->toolbar(), secondBar);
    EXPECT_EQ(secondBar->superview(), &screen->view());
    EXPECT_EQ(secondBar->frame(), place);
    // The casts give the list one element type; buttons and spinner would otherwise not fit into
    // the same braced list.
    for (platform::View* item : {static_cast<platform::View*>(screen->backButton()),
                                 static_cast<platform::View*>(screen->safariButton()),
                                 static_cast<platform::View*>(screen->spinner())})
        EXPECT_EQ(item->superview(), secondBar);
    EXPECT_EQ(std::count(screen->view().subviews().begin(), screen->view().subviews().end(), secondBar), 1);
    EXPECT_EQ(screen->view().subviews().size(), 3u); // page, bar and failure page

    // Made with a frame of its own that the browser has to overrule: the page gets the full width
    // and reaches down to the bar's top edge, which is place.y().
    auto page = std::make_unique<ADNWebView>(platform::Rect{0, 0, 10, 10});
    ADNWebView* fresh = page.get();
    screen->setWebView(std::move(page));
    EXPECT_EQ(screen->webView(), fresh);
    EXPECT_EQ(fresh->superview(), &screen->view());
    EXPECT_EQ(fresh->frame(), platform::Rect(0, 0, place.width(), place.y()));
    // First among the subviews means behind the others, so the bar and the failure page stay in
    // front of the new page.
    EXPECT_EQ(screen->view().subviews().front(), fresh);
    // Going back needs two pages in the new view's history. That the back item becomes enabled
    // shows that the browser listens to this view and not to the replaced one.
    fresh->loadRequest(m_server.address() + "/one");
    settle();
    fresh->tapLink(m_server.address() + "/two");
    settle();
    EXPECT_TRUE(screen->backButton()->isEnabled());
    screen->relinquishScreen();
    settle();
}

// Opening the page outside waits for the ad's pings like any leaving, from the browser too.
TEST_F(AdnFullScreenTest, theBrowserLeavesForTheOutsideAfterThePingsHadTheirWait) {
    m_server.reply("/one", {200, "<p>one</p>", "text/html", {}});
    auto& application = platform::Application::shared();
    // Without background tasks a ping could not be finished after leaving, so the browser has to
    // wait before it opens the address.
    application.setOffersBackgroundTasks(false);
    ADNClickTracker ping;
    // The tracker must live for the whole test: its unanswered request is what the browser waits
    // for.
    ASSERT_TRUE(ping.trackURL(m_server.address() + "/never")); // a ping that never answers
    auto browser = std::make_unique<ADNBrowserController>();
    ADNBrowserController* screen = browser.get();
    screen->load(m_server.address() + "/one");
    present(std::move(browser), &m_controller);
    ASSERT_EQ(screen->webView()->html(), "<p>one</p>");
    screen->openInSafari();
    // The wait is limited. After half a second the address is still held back, and by the end of a
    // full second the browser has left although the ping got no answer.
    runFor(0.5);
    EXPECT_TRUE(application.openedURLs().empty());
    runFor(0.5);
    EXPECT_EQ(application.openedURLs(), std::vector<std::string>{m_server.address() + "/one"});
}

TEST_F(AdnFullScreenTest, anInterstitialShowsOnceInTheCanvas) {
    InterstitialListener listener;
    ADNInterstitial interstitial;
    interstitial.setAdUnitID("full-1");
    interstitial.setDelegate(&listener);
    m_server.reply("/full", {200,
                             "<p>full screen</p>",
                             "text/html",
                             {{"X-Afma-Tracking-Urls", m_server.address() + "/fullimp"}}});
    // Too early, before anything was requested. This refusal reaches no listener: the list of
    // events at the end begins with "received".
    interstitial.presentFromRootViewController(&m_controller); // not ready: refused
    interstitial.loadRequest(nullptr);
    settle();
    ASSERT_TRUE(interstitial.loader().buildAdWebView());
    EXPECT_NE(interstitial.loader().buildAdWebView()->html().find("interstitial_mb"), std::string::npos);
    // Plays the part of the request page, which answers by naming the address to load the ad from.
    // That address is a value inside another query, so it is encoded; otherwise its own special
    // characters would cut the message apart.
    interstitial.loader().buildAdWebView()->pageNavigates(
        "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(m_server.address() + "/full"));
    settle();
    ASSERT_TRUE(interstitial.isReady());
    runFor(1.0);
    EXPECT_EQ(m_server.countFor("/fullimp"), 0u); // pinged when shown, not when loaded
    {
        // Nothing to present from: the ad is neither shown, counted nor used up.
        platform::LogCapture capture;
        interstitial.presentFromRootViewController(nullptr);
        runFor(1.0);
        EXPECT_TRUE(capture.contains("<AdNet> No UIViewController supplied to the ad.  Cannot continue."));
        EXPECT_EQ(m_server.countFor("/fullimp"), 0u);
        EXPECT_FALSE(interstitial.hasBeenUsed());
        EXPECT_TRUE(interstitial.isReady());
        EXPECT_EQ(ADNViewController::presentedCount(), 0u);
    }
    interstitial.presentFromRootViewController(&m_controller);
    runFor(1.0);
    EXPECT_EQ(m_server.countFor("/fullimp"), 1u);
    EXPECT_TRUE(interstitial.hasBeenUsed());
    // The impressions are sent, not taken from the loader: the used-up interstitial presents no
    // second time, so they are not sent again.
    EXPECT_EQ(interstitial.loader().pendingTrackingURLs(),
              std::vector<std::string>{m_server.address() + "/fullimp"});
    auto* canvas = dynamic_cast<ADNWebAppViewController*>(top());
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->webView().html(), "<p>full screen</p>");
    // The second attempt on a used interstitial. It adds the "failed" that stands between
    // "willPresent" and "willDismiss" and leaves the impression count and the screen alone.
    interstitial.presentFromRootViewController(&m_controller);
    runFor(1.0);
    EXPECT_EQ(m_server.countFor("/fullimp"), 1u);
    EXPECT_EQ(ADNViewController::presentedCount(), 1u);
    canvas->relinquishScreen();
    settle();
    // A used interstitial cannot be loaded again either. The refusal comes at once, without
    // settle(), and adds the last "failed" with code 6 like the one before.
    interstitial.loadRequest(nullptr);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"received", "willPresent", "failed", "willDismiss",
                                                         "didDismiss", "failed"}));
    EXPECT_EQ(listener.errors, (std::vector<int>{6, 6}));
    EXPECT_EQ(interstitial.loader().state(), 7);
}

} // namespace

#include "platform/foundation/Thread.h"

#include <algorithm>
#include <thread>

namespace {

// Notes for each received ad whether it was reported on the main thread, so the list gives both
// the number of calls and the thread they came on.
struct ThreadRecorder : ADNBannerViewDelegate {
    std::vector<bool> onMain;
    void adViewDidReceiveAd(ADNBannerView*) override { onMain.push_back(platform::Thread::isMainThread()); }
};

class AdnDelegateManagerTest : public AdNetTest {};

TEST_F(AdnDelegateManagerTest, eventsFromAWorkerArriveOnTheMainThreadWithoutBlockingIt) {
    ADNDelegateManager manager;
    ThreadRecorder listener;
    manager.bannerDelegate = &listener;
    // The worker is joined before the list is read, so the two threads do not touch it at the same
    // time. The empty list then shows that the event is waiting for the main loop and was not
    // delivered from the worker.
    std::thread worker([&] { manager.didReceiveAd(); });
    worker.join(); // returned without waiting for the main thread
    EXPECT_TRUE(listener.onMain.empty());
    // A run of zero seconds handles what is already queued; a few turns allow for an event that
    // takes more than one. The list must still hold exactly one entry.
    for (int i = 0; i < 3; ++i)
        platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(listener.onMain, std::vector<bool>{true});
    // No delegate has been set on this manager, and an event without a listener has to pass
    // quietly.
    ADNDelegateManager silent;
    silent.didFailToReceiveAdWithError(ADNRequestError::errorWithCode(1, nullptr)); // nobody listens
}

// Each listener is read when its turn comes: one that clears, replaces or drops the later ones
// during its call decides what is asked next.
struct TurnListener : ADNBannerViewDelegate, ADNInterstitialDelegate {
    std::string name;
    // One list shared by all listeners of a case, so that it shows the order across them.
    std::vector<std::string>* heard = nullptr;
    // Runs in the middle of the manager's round, after this listener was asked and before the next
    // one is. It is left empty for listeners that only take notes.
    std::function<void()> during;
    void adViewDidReceiveAd(ADNBannerView*) override { hear(); }
    void interstitialDidReceiveAd(ADNInterstitial*) override { hear(); }
    void hear() {
        // The name goes in first, because the callback may destroy the manager that is making this
        // call.
        heard->push_back(name);
        if (during)
            during();
    }
};

TEST_F(AdnDelegateManagerTest, eachListenerIsAskedFromTheManagerWhenItsTurnComes) {
    struct Case {
        const char* name;
        // The change is made by the banner's listener, the first in line. The SDK's listener,
        // second, is still asked after a change to the application's, which comes third; so
        // "cleared" hears banner and sdk, and "replaced" hears the new listener after those two.
        int action; // 0 clears the application's listener, 1 replaces it, 2 drops the manager
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"cleared", 0, {"banner", "sdk"}},
        {"replaced", 1, {"banner", "sdk", "replacement"}},
        {"manager gone", 2, {"banner"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> heard;
        TurnListener banner, sdk, app, replacement;
        for (auto [listener, name] :
             {std::pair{&banner, "banner"}, {&sdk, "sdk"}, {&app, "app"}, {&replacement, "replacement"}}) {
            listener->name = name;
            listener->heard = &heard;
        }
        auto manager = std::make_unique<ADNDelegateManager>();
        manager->bannerDelegate = &banner;
        manager->sdkInterstitialDelegate = &sdk;
        manager->interstitialDelegate = &app;
        // Used for the calls made while the unique_ptr may be emptied. With action 2 the manager
        // is destroyed while its didReceiveAd() is still running, so after a listener returns the
        // manager must find out whether it still exists before it reads a member.
        ADNDelegateManager* raw = manager.get();
        banner.during = [&, action = c.action] {
            if (action == 0)
                raw->interstitialDelegate = nullptr;
            if (action == 1)
                raw->interstitialDelegate = &replacement;
            if (action == 2)
                manager.reset();
        };
        raw->didReceiveAd();
        EXPECT_EQ(heard, c.heard);
    }
}

// A loader that goes before the main loop delivers a worker's event takes its manager with it:
// the event is dropped (under ASan a use of the freed manager would be reported).
TEST_F(AdnDelegateManagerTest, anEventOutlivingItsManagerIsDropped) {
    ThreadRecorder listener;
    auto manager = std::make_unique<ADNDelegateManager>();
    manager->bannerDelegate = &listener;
    std::thread worker([&] { manager->didReceiveAd(); });
    // Joined before the reset, so the worker has finished its call when the manager is destroyed.
    // Only the event queued for the main loop is left behind, and it has to notice that its
    // manager is gone.
    worker.join();
    manager.reset();
    for (int i = 0; i < 3; ++i)
        platform::RunLoop::main().runFor(0.0);
    EXPECT_TRUE(listener.onMain.empty());
}

} // namespace

#include "ads/adnet/ADNInterstitialAppController.h"
#include "ads/adnet/ADNMAdUnits.h"
#include "ads/adnet/ADNMAdapterAdNetAds.h"
#include "ads/adnet/ADNMConnector.h"
#include "ads/adnet/ADNMToADNGlue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"

namespace {

// Fixture for interstitials that cover the window while an application starts. It gives the window
// content of its own, remembers the order of the views and answers the ad request by hand, so a
// test chooses between an ad, no ad and silence.
class AdnAppOpenTest : public AdnFullScreenTest {
protected:
    void SetUp() override {
        AdnFullScreenTest::SetUp();
        m_label = m_window.addSubview(std::make_unique<platform::Label>(platform::Rect{0, 0, 10, 10}));
        // Taken after the root controller's view and the label are in the window, and before a
        // cover takes their place.
        m_before = m_window.subviews();
        // Nothing but blanks in the page: the tests use this answer as "no ad".
        m_server.reply("/empty", {200, "  ", "text/html", {}});
        m_server.reply("/full", {200, "<p>welcome</p>", "text/html", {}});
    }
    void TearDown() override {
        // The controller shares the interstitial, so resetting m_interstitial alone would leave
        // both alive with the cover still in the window. The controller has to let go first, and
        // settle() lets it disappear before the window is taken down.
        closeTheCover();
        m_interstitial.reset();
        settle();
        AdnFullScreenTest::TearDown();
    }
    // Begins a launch interstitial with the given time-out. The time is read from the stored
    // defaults, so it has to be written before the request. On return the request is under way,
    // and unless it was refused the window is covered.
    void start(double storedTimeout, std::shared_ptr<const platform::Image> image = nullptr) {
        platform::UserDefaults::standard().setDouble("applicationTimeout", storedTimeout);
        m_interstitial = std::make_shared<ADNInterstitial>();
        m_interstitial->setDelegate(&m_listener);
        m_interstitial->loadAndDisplayRequest(nullptr, m_window, std::move(image));
        settle();
    }
    // Gives the interstitial the address of its ad in place of the request page. A failed check in
    // here leaves only this helper, not the test that called it.
    void answer(const std::string& path) {
        ASSERT_TRUE(m_interstitial->loader().buildAdWebView());
        m_interstitial->loader().buildAdWebView()->pageNavigates(
            "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(m_server.address() + path));
        settle();
    }
    ADNInterstitialAppController* controller() const {
        // The controller is reachable only through the listener place it takes in the
        // interstitial's manager. The result is null once it has given that place up, even if the
        // object itself lives until the next turn of the loop.
        return dynamic_cast<ADNInterstitialAppController*>(
            m_interstitial->loader().delegateManager().sdkInterstitialDelegate);
    }
    // Compares the same views in the same order, so views given back in another order still count
    // as covered.
    bool covered() const { return m_window.subviews() != m_before; }
    // As the time-out would: the controller, which shares the interstitial, lets it go.
    void closeTheCover() {
        // Without an interstitial, or with the controller already gone, there is nothing to close;
        // the teardown relies on this after tests that ended the cover themselves.
        if (m_interstitial && controller())
            controller()->interstitialWillDismissScreen(m_interstitial.get());
    }
    // The ad comes, is shown from the controller over its cover and is closed: nothing of the ad or
    // of the cover stays behind and the controller is gone.
    void showAndCloseTheAd() {
        ADNInterstitialAppController* opening = controller();
        ASSERT_TRUE(opening);
        answer("/full");
        ASSERT_EQ(ADNViewController::presentedCount(), 1u);
        ADNViewController* ad = ADNViewController::presentedAt(0);
        ASSERT_EQ(ad->presentingViewController(), opening); // alive while it presents
        EXPECT_EQ(opening->modalViewController(), ad);
        // The application's views are out of the window for as long as the ad is up. The ad comes
        // last, that is, in front of the cover.
        EXPECT_EQ(m_window.subviews(), (std::vector<platform::View*>{&opening->view(), &ad->view()}));
        // Longer than the 5 seconds its callers start with, so a time-out left running would have
        // closed the cover by now.
        runFor(10.0); // the time-out no longer applies
        EXPECT_TRUE(ad->view().window());
        ad->relinquishScreen();
        EXPECT_EQ(ad->view().window(), nullptr) << "dismissed by the controller it was presented from";
        settle();
        EXPECT_EQ(m_window.subviews(), m_before);
        EXPECT_EQ(ADNViewController::presentedCount(), 0u);
        EXPECT_EQ(ADNInterstitialAppController::activeCount(), 0u);
    }

    platform::Label* m_label = nullptr;
    // The application's views in their order before the cover. A test that changes the window
    // itself has to take this list again before it starts.
    std::vector<platform::View*> m_before;
    std::shared_ptr<ADNInterstitial> m_interstitial;
    InterstitialListener m_listener;
};

TEST_F(AdnAppOpenTest, theCoverIsTheControllersWindowSizedViewHoldingTheLaunchPicture) {
    // A window away from the origin and not of screen size. The cover must take its size from the
    // window and start at {0, 0}, since its frame is in the window's own coordinates.
    m_window.setFrame({10, 20, 300, 400});
    platform::Bitmap bitmap({4, 4}, 1.0);
    auto launch = platform::Image::fromBitmap(bitmap, "Default");
    start(5.0, launch);
    ADNInterstitialAppController* opening = controller();
    ASSERT_TRUE(opening);
    ASSERT_EQ(m_window.subviews(), std::vector<platform::View*>{&opening->view()});
    EXPECT_EQ(opening->view().frame(), (platform::Rect{0, 0, 300, 400}));
    ASSERT_TRUE(opening->imageView());
    EXPECT_EQ(opening->view().subviews(), std::vector<platform::View*>{opening->imageView()});
    EXPECT_EQ(opening->imageView()->image(), launch);
}

TEST_F(AdnAppOpenTest, turnsOnlyToPortrait) {
    start(5.0);
    ASSERT_TRUE(controller());
    // Stricter than the portrait setting's name suggests: upside down (2) is refused as well as
    // both sideways positions.
    const std::pair<int, bool> cases[] = {{1, true}, {2, false}, {3, false}, {4, false}};
    for (auto [orientation, turns] : cases)
        EXPECT_EQ(controller()->shouldAutorotateToInterfaceOrientation(orientation), turns) << orientation;
}

TEST_F(AdnAppOpenTest, noAnswerInTimeGivesTheWindowBackInItsOrder) {
    auto& application = platform::Application::shared();
    application.setStatusBarHidden(false);
    start(3.0);
    EXPECT_TRUE(covered());
    EXPECT_TRUE(application.isStatusBarHidden());
    EXPECT_EQ(m_window.subviews().size(), 1u); // the cover alone
    // Two runs around the 3 seconds: 2.9 s is still covered and 3.1 s is not.
    runFor(2.9);
    EXPECT_TRUE(covered());
    platform::LogCapture capture;
    runFor(0.2);
    EXPECT_FALSE(covered());
    EXPECT_FALSE(application.isStatusBarHidden());
    EXPECT_TRUE(capture.contains("Interstitial request timed out."));
    EXPECT_EQ(ADNStatistics::sharedStatistics().parameters().at("aoi_timedout"), platform::Value(1));
    // The interstitial is still held by the test, so its ad can arrive after the time-out. With
    // the controller gone nobody presents it, and the window must not be covered again.
    answer("/full"); // late: the window stays the application's
    EXPECT_FALSE(covered());
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
    EXPECT_EQ(ADNInterstitialAppController::activeCount(), 0u);
}

TEST_F(AdnAppOpenTest, aServersTinyTimeoutStillLeavesASecond) {
    start(0.5);
    // The stored half second is raised to one second: after 0.9 s the cover is still there, and
    // after 1.1 s it is gone.
    runFor(0.9);
    EXPECT_TRUE(covered());
    runFor(0.2);
    EXPECT_FALSE(covered());
}

TEST_F(AdnAppOpenTest, noFillRestoresAtOnceAndSaysSo) {
    start(5.0);
    // No time passes beyond settle(), far from the 5 seconds, so it is the empty answer that
    // removes the cover. The application hears error 1, and the statistics count a missing ad and
    // no time-out.
    answer("/empty");
    EXPECT_FALSE(covered());
    EXPECT_EQ(m_listener.errors, std::vector<int>{1});
    auto snapshot = ADNStatistics::sharedStatistics().parameters();
    EXPECT_EQ(snapshot.at("aoi_nofill"), platform::Value(1));
    EXPECT_FALSE(snapshot.count("aoi_timedout"));
}

TEST_F(AdnAppOpenTest, anAdInTimeIsShownFromTheControllerAndItsCloseGivesTheWindowBack) {
    platform::Application::shared().setStatusBarHidden(true); // hidden before: it stays so
    start(5.0);
    showAndCloseTheAd();
    // The ad was presented from the launch controller, so the application's own controller has
    // nothing modal on it.
    EXPECT_EQ(m_controller.modalViewController(), nullptr);
    EXPECT_TRUE(platform::Application::shared().isStatusBarHidden());
    // The SDK's own listener hears first and presents at once, so the application hears of the
    // presentation before it hears of the ad.
    EXPECT_EQ(m_listener.events,
              (std::vector<std::string>{"willPresent", "received", "willDismiss", "didDismiss"}));
}

// The controller presents from itself: the application's window needs no controller of its own.
TEST_F(AdnAppOpenTest, anAdIsShownEvenInAWindowWithoutARootViewController) {
    auto& application = platform::Application::shared();
    application.setStatusBarHidden(false);
    // This also takes the controller's view out of the window, hence the new list of views on the
    // next line.
    m_window.setRootViewController(nullptr);
    m_before = m_window.subviews(); // the application's label alone
    start(5.0);
    showAndCloseTheAd();
    EXPECT_FALSE(application.isStatusBarHidden());
}

TEST_F(AdnAppOpenTest, aReceivedAdWithNothingToShowGivesTheWindowBack) {
    auto& application = platform::Application::shared();
    application.setStatusBarHidden(false);
    start(5.0);
    ADNInterstitialAppController* opening = controller();
    ASSERT_TRUE(opening);
    platform::LogCapture capture;
    // Calls the listener as if an ad had come while the loader has none. Presenting is refused,
    // and the controller has to take that as the end instead of waiting for a dismissal that will
    // not come.
    opening->interstitialDidReceiveAd(m_interstitial.get()); // nothing loaded yet
    EXPECT_TRUE(capture.contains("Cannot present interstitial.  It is not ready."));
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
    EXPECT_FALSE(application.isStatusBarHidden());
    EXPECT_EQ(controller(), nullptr);
    // The launch picture goes at once; the controller and its emptied view once this turn is over.
    EXPECT_EQ(opening->imageView()->superview(), nullptr);
    // The state in between: the application's views are back in their order, with the controller's
    // emptied view still in front of them. After settle() that view is gone too. The pointer to
    // the controller may be used only until then.
    std::vector<platform::View*> restored = m_before;
    restored.push_back(&opening->view());
    EXPECT_EQ(m_window.subviews(), restored);
    settle();
    EXPECT_FALSE(covered());
    EXPECT_EQ(ADNInterstitialAppController::activeCount(), 0u);
}

// The controller shares the interstitial: an application that lets go of it at once still gets
// its ad, and the interstitial goes with the controller.
TEST_F(AdnAppOpenTest, anInterstitialTheApplicationLetsGoOfStillShowsItsAd) {
    start(5.0);
    EXPECT_TRUE(covered());
    // Fetched while the test can still reach the interstitial. It stays valid after the reset
    // below only because the controller holds the interstitial that owns the loader.
    ADNObjectPrivate& loader = m_interstitial->loader();
    std::weak_ptr<ADNInterstitial> held = m_interstitial;
    m_interstitial.reset();
    settle();
    ASSERT_FALSE(held.expired());
    EXPECT_TRUE(covered());
    ASSERT_TRUE(loader.buildAdWebView());
    loader.buildAdWebView()->pageNavigates("gmsg://x/loadAdURL?url=" +
                                           ADNNetworkUtilities::encodeURL(m_server.address() + "/full"));
    settle();
    ASSERT_EQ(ADNViewController::presentedCount(), 1u);
    ADNViewController* ad = ADNViewController::presentedAt(0);
    EXPECT_EQ(m_window.subviews().back(), &ad->view());
    EXPECT_FALSE(held.expired());
    ad->relinquishScreen();
    settle();
    EXPECT_EQ(m_window.subviews(), m_before);
    EXPECT_EQ(ADNInterstitialAppController::activeCount(), 0u);
    // The weak pointer proves the other half: once the ad is closed and the controller has gone,
    // nothing else keeps the interstitial alive.
    EXPECT_TRUE(held.expired());
}

// Sharing needs a std::shared_ptr: an interstitial held any other way covers nothing and asks
// for nothing.
TEST_F(AdnAppOpenTest, anInterstitialNotHeldByASharedPointerIsNotDisplayed) {
    platform::UserDefaults::standard().setDouble("applicationTimeout", 5.0);
    // Lives on the stack, so no shared pointer exists that the controller could share. The refusal
    // comes before any request, which the loader's untouched state 0 shows.
    ADNInterstitial interstitial;
    platform::LogCapture capture;
    interstitial.loadAndDisplayRequest(nullptr, m_window, nullptr);
    settle();
    EXPECT_TRUE(capture.contains("must be held by a std::shared_ptr"));
    EXPECT_FALSE(covered());
    EXPECT_EQ(interstitial.loader().state(), 0);
    EXPECT_EQ(ADNInterstitialAppController::activeCount(), 0u);
}

// The ad stays up over the cover until it is closed, though the application let go of the
// interstitial; only then do the application's views come back and the controller go.
TEST_F(AdnAppOpenTest, anInterstitialLetGoWhileItsAdIsUpLeavesTheAdToItsClose) {
    start(5.0);
    ADNInterstitialAppController* opening = controller();
    ASSERT_TRUE(opening);
    answer("/full");
    ASSERT_EQ(ADNViewController::presentedCount(), 1u);
    ADNViewController* ad = ADNViewController::presentedAt(0);
    // Here the ad is already up when the last outside reference goes. The controller still counts
    // as active, and the cover and the ad stay in the window until the ad itself is given up.
    m_interstitial.reset();
    settle();
    EXPECT_EQ(m_window.subviews(), (std::vector<platform::View*>{&opening->view(), &ad->view()}));
    EXPECT_EQ(ADNInterstitialAppController::activeCount(), 1u);
    ad->relinquishScreen();
    settle();
    EXPECT_EQ(m_window.subviews(), m_before);
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
    EXPECT_EQ(ADNInterstitialAppController::activeCount(), 0u);
}

// A mediated ad is shown by its network's adapter, from the controller too; it is waited for
// the same way.
TEST_F(AdnAppOpenTest, aMediatedAdShownFromTheControllerIsWaitedFor) {
    // The answer names the adapter class to use for the ad, and "&type=gwhirl" in the message
    // below has the loader treat it as a mediation answer and not as a page to show.
    m_server.reply("/mediation",
                   {200,
                    R"({"ad_networks":[{"id":1,"data":"pub","adapters":["ADNMAdapterAdNetAds"]}],)"
                    R"("ad_type":"interstitial","qdata":"Q","settings":{"refresh":"0"}})",
                    "application/json",
                    {}});
    start(5.0);
    ASSERT_TRUE(m_interstitial->loader().buildAdWebView());
    m_interstitial->loader().buildAdWebView()->pageNavigates(
        "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(m_server.address() + "/mediation") +
        "&type=gwhirl");
    settle();
    ASSERT_TRUE(m_interstitial->loader().isMediating());
    // Follows the chain from the loader to the adapter at work. The adapter has an interstitial of
    // its own, with a loader and a request page of its own, and this inner one has to be answered
    // before an ad can appear.
    auto* connector = m_interstitial->loader().adMediationGlue()->gadmAdUnit()->adManager().currConnector();
    auto* adapter = connector ? dynamic_cast<ADNMAdapterAdNetAds*>(connector->adapter()) : nullptr;
    ASSERT_TRUE(adapter && adapter->interstitial() && adapter->interstitial()->loader().buildAdWebView());
    // Taken before the ad is shown, to compare it with the presenter afterwards: the adapter must
    // present from the launch controller and not from the application's.
    ADNInterstitialAppController* opening = controller();
    adapter->interstitial()->loader().buildAdWebView()->pageNavigates(
        "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(m_server.address() + "/full"));
    runFor(1.0);
    ASSERT_EQ(ADNViewController::presentedCount(), 1u);
    ADNViewController* ad = ADNViewController::presentedAt(0);
    ASSERT_EQ(ad->presentingViewController(), opening);
    m_interstitial.reset(); // the controller still holds it; its ad stays up
    settle();
    EXPECT_EQ(m_window.subviews().back(), &ad->view());
    EXPECT_EQ(ADNInterstitialAppController::activeCount(), 1u);
    ad->relinquishScreen();
    settle();
    EXPECT_EQ(m_window.subviews(), m_before);
    EXPECT_EQ(ADNInterstitialAppController::activeCount(), 0u);
}

TEST_F(AdnAppOpenTest, withoutATimeNothingIsRequested) {
    platform::UserDefaults::standard().setDouble("applicationTimeout", 0.0);
    ADNInterstitial interstitial;
    platform::LogCapture capture;
    interstitial.loadAndDisplayRequest(nullptr, m_window, nullptr);
    // This interstitial is not held by a shared pointer either, yet the zero time is what gets
    // reported. Nothing is covered and the loader stays in its first state.
    EXPECT_TRUE(capture.contains("Interstitial has zero timeout."));
    EXPECT_FALSE(covered());
    EXPECT_EQ(interstitial.loader().state(), 0);
}

// The server's time-out comes with an interstitial's reply and decides the next launch
// interstitial: 0 or less switches it off, a time is kept within 1 and 10 s with its fractions.
TEST_F(AdnAppOpenTest, theServersTimeoutDecidesWhetherTheNextLaunchInterstitialShows) {
    const struct {
        const char* name;
        const char* header; // nullptr: none
        // The value expected in the defaults after the reply. "60" is cut to 10, "-4" and a text
        // that is no number become 0, and without a header the 4 seconds written beforehand stay.
        double stored;
        bool shown;
    } cases[] = {
        {"three seconds", "3", 3.0, true}, {"a fraction", "2.5", 2.5, true}, {"too long", "60", 10.0, true},
        {"zero", "0", 0.0, false},         {"negative", "-4", 0.0, false},   {"no number", "off", 0.0, false},
        {"none", nullptr, 4.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same known value before each row, so that a changed one must come from the header
        // and an unchanged one shows that no header leaves it alone.
        platform::UserDefaults::standard().setDouble("applicationTimeout", 4.0);
        std::vector<std::pair<std::string, std::string>> headers;
        if (c.header)
            headers.emplace_back("X-Afma-Interstitial-Timeout", c.header);
        m_server.reply("/timed", {200, "<p>x</p>", "text/html", headers});
        {
            // Only loaded and not shown, so it needs no shared pointer. Its scope ends before the
            // launch interstitial is made, and what passes from one to the other is the stored
            // time alone.
            ADNInterstitial earlier;
            earlier.loadRequest(nullptr);
            settle();
            ASSERT_TRUE(earlier.loader().buildAdWebView());
            earlier.loader().buildAdWebView()->pageNavigates(
                "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(m_server.address() + "/timed"));
            settle();
            ASSERT_EQ(earlier.loader().state(), 6);
        }
        EXPECT_EQ(platform::UserDefaults::standard().doubleForKey("applicationTimeout"), c.stored);
        platform::LogCapture capture;
        m_interstitial = std::make_shared<ADNInterstitial>();
        m_interstitial->loadAndDisplayRequest(nullptr, m_window, nullptr);
        settle();
        EXPECT_EQ(capture.contains("Interstitial has zero timeout.  Not displaying."), !c.shown);
        EXPECT_EQ(covered(), c.shown);
        // State 3 with the request under way and still unanswered, and 0 when none was made.
        EXPECT_EQ(m_interstitial->loader().state(), c.shown ? 3 : 0);
        // The next row needs an uncovered window. The controller lets go first, then the test's
        // own reference is dropped, and the loop turns once more to finish it.
        closeTheCover();
        m_interstitial.reset();
        settle();
        EXPECT_FALSE(covered());
    }
}

} // namespace

namespace {

TEST_F(AdnFullScreenTest, anExpandedAdGoesBackIntoItsBannerWithItsDelegate) {
    m_window.addHostedSubview(banner());
    showAd();
    runFor(1.0);
    ADNWebView* ad = loader().webView();
    // The delegate and the frame are noted before the page moves into the canvas, to check later
    // that the banner gets them back.
    auto* bannerDelegate = ad->navigationDelegate;
    platform::Rect bannerFrame = ad->frame();
    // The expand message counts only with a touch of the user on the ad.
    ad->setTouched(true);
    ad->pageNavigates("gmsg://x/open?a=expand");
    settle();
    ASSERT_EQ(ADNViewController::presentedCount(), 1u);
    auto* canvas = dynamic_cast<ADNWebAppViewController*>(top());
    ASSERT_TRUE(canvas && canvas->isExpandable());
    // The page itself moves; it is neither copied nor loaded again. While it is in the canvas the
    // banner has to do without it.
    EXPECT_EQ(&canvas->webView(), ad);
    EXPECT_NE(ad->superview(), &banner());
    EXPECT_EQ(countOf(ad->evaluatedScripts(), "\"expanding\""), 1u);
    EXPECT_EQ(countOf(ad->evaluatedScripts(), "\"onshow\""), 1u);
    // The banner keeps a still picture of the page where the page was.
    auto pictures = [this] {
        // Collected anew on each call, because the banner's subviews change when the canvas opens
        // and when it closes.
        std::vector<platform::ImageView*> found;
        for (platform::View* child : banner().subviews())
            if (child->accessibilityIdentifier() == "adnetBannerPicture")
                found.push_back(dynamic_cast<platform::ImageView*>(child));
        return found;
    };
    ASSERT_EQ(pictures().size(), 1u);
    platform::ImageView* picture = pictures().front();
    ASSERT_TRUE(picture && picture->image());
    EXPECT_EQ(picture->frame(), bannerFrame);
    EXPECT_EQ(picture->image()->size(), bannerFrame.size);
    canvas->relinquishScreen();
    settle();
    // The canvas only borrowed the page, so it has to put it back before it is destroyed.
    EXPECT_EQ(ad->superview(), &banner());
    // The picture goes with the canvas.
    EXPECT_TRUE(pictures().empty());
    EXPECT_EQ(ad->navigationDelegate, bannerDelegate);
    EXPECT_EQ(ad->frame().size.height, bannerFrame.size.height);
    EXPECT_EQ(countOf(ad->evaluatedScripts(), "\"onhide\""), 1u);
    EXPECT_EQ(countOf(ad->evaluatedScripts(), "\"collapsed\""), 1u);
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
}

TEST_F(AdnFullScreenTest, aBannerThatGoesWhileExpandedClosesItsCanvas) {
    showAd();
    runFor(1.0);
    loader().webView()->setTouched(true);
    loader().webView()->pageNavigates("gmsg://x/open?a=expand");
    settle();
    ASSERT_EQ(ADNViewController::presentedCount(), 1u);
    // The banner goes while its page is in the canvas. There is no place left for the page to
    // return to, so the canvas has to close by itself, without anyone calling relinquishScreen().
    m_banner.reset();
    settle();
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
}

} // namespace

namespace {

TEST_F(AdnFullScreenTest, aBannerThatGoesWhileItsBrowserIsUpLeavesTheBrowserSilent) {
    m_server.reply("/landing", {200, "<p>offer</p>", "text/html", {}});
    showAd();
    runFor(1.0);
    loader().webView()->tapLink(m_server.address() + "/landing");
    settle();
    ASSERT_EQ(ADNViewController::presentedCount(), 1u);
    // The delegate manager goes with the banner, so the browser is left without anyone to report
    // to. It can still be closed, and the listener hears neither of the two dismissal events.
    m_banner.reset();
    ADNViewController::relinquishAll();
    settle();
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
    EXPECT_EQ(m_listener.events, (std::vector<std::string>{"received", "willPresent"}));
}

} // namespace

#include "platform/device/Vibrator.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/mail/MessageComposeViewController.h"
#include "platform/ui/AlertView.h"

#include <functional>

namespace {

// Fixture for what happens after a click, with one helper for each way an ad's own page gets into
// the canvas. The helpers are public because a test takes pointers to them by this class's name,
// and C++ does not let a derived class do that with a protected member.
class AdnClickThroughTest : public AdnFullScreenTest {
public:
    // An interstitial's ad in the canvas, from the loopback server.
    ADNWebAppViewController* showInterstitial() {
        // Kept in a member because the interstitial must outlast this call while its canvas is up.
        // A second call replaces the one before, so callers close the old canvas first.
        m_interstitial = std::make_unique<ADNInterstitial>();
        m_interstitial->setAdUnitID("full-1");
        m_server.reply("/full", {200, "<p>Run Club: join us</p>", "text/html", {}});
        m_interstitial->loadRequest(nullptr);
        settle();
        // A plain helper that returns a value cannot use ASSERT_TRUE, so it returns null and the
        // caller checks it.
        if (!m_interstitial->loader().buildAdWebView())
            return nullptr;
        m_interstitial->loader().buildAdWebView()->pageNavigates(
            "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(m_server.address() + "/full"));
        runFor(1.0);
        m_interstitial->presentFromRootViewController(&m_controller);
        settle();
        return dynamic_cast<ADNWebAppViewController*>(top());
    }
    // The banner's ad grown into the canvas.
    ADNWebAppViewController* expandBanner() {
        m_window.addHostedSubview(banner());
        showAd();
        runFor(1.0);
        // The expand message needs this touch. It belongs to the banner's ad and does not carry
        // over as a touch in the canvas.
        loader().webView()->setTouched(true);
        loader().webView()->pageNavigates("gmsg://x/open?a=expand");
        settle();
        return dynamic_cast<ADNWebAppViewController*>(top());
    }

protected:
    static platform::AlertView* frontAlert() {
        // The panel shown last is the front one. The result is null both when no panel is up and
        // when the front one is not an alert.
        const auto& panels = platform::ChoicePanel::visiblePanels();
        return panels.empty() ? nullptr : dynamic_cast<platform::AlertView*>(panels.back());
    }

    std::unique_ptr<ADNInterstitial> m_interstitial;
};

TEST_F(AdnClickThroughTest, aClickWithClickTrackingOpensItsLandingPageInTheCanvas) {
    m_server.reply("/ad", {200,
                           "<a href='/landing'>go</a>",
                           "text/html",
                           {{"X-Afma-Click-Tracking-Urls", m_server.address() + "/c"}}});
    m_server.reply("/landing", {200, "<p>Spring sale</p>", "text/html", {}});
    showAd();
    runFor(1.0);
    loader().webView()->tapLink(m_server.address() + "/landing");
    runFor(1.0);
    auto* canvas = dynamic_cast<ADNWebAppViewController*>(top());
    ASSERT_TRUE(canvas);
    EXPECT_FALSE(canvas->isExpandable());
    EXPECT_EQ(canvas->webView().html(), "<p>Spring sale</p>");
    // The canvas takes the landing page with a single request, so the site does not count a click
    // twice, and the tracking address is pinged once.
    EXPECT_EQ(m_server.countFor("/landing"), 1u);
    EXPECT_EQ(m_server.countFor("/c"), 1u);
}

TEST_F(AdnClickThroughTest, theAdsOwnPageInTheCanvasActsOnTheUsersTouchOnly) {
    struct Kind {
        const char* name;
        ADNWebAppViewController* (AdnClickThroughTest::*show)();
    } kinds[] = {{"interstitial", &AdnClickThroughTest::showInterstitial},
                 {"expanded banner", &AdnClickThroughTest::expandBanner}};
    m_server.reply("/clk", {200, "", "text/plain", {}});
    m_server.reply("/landing", {200, "<p>landing</p>", "text/html", {}});
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ADNViewController::relinquishAll();
        settle();
        platform::Application::shared().reset();
        platform::Vibrator::reset();
        // The server goes on counting through both rows, so later checks compare with this number
        // and not with zero.
        size_t clicks = m_server.countFor("/clk");
        ADNWebAppViewController* canvas = (this->*kind.show)();
        ASSERT_TRUE(canvas);
        ASSERT_TRUE(canvas->showsAdPage());
        ADNWebView& page = canvas->webView();
        const std::string click =
            "gmsg://x/click?u=" + ADNNetworkUtilities::encodeURL(m_server.address() + "/clk");
        // The touch that opened the canvas does not count, nor does the page by itself.
        page.pageNavigates(click);
        page.pageNavigates("tel:5550100");
        runFor(1.0);
        EXPECT_EQ(m_server.countFor("/clk"), clicks);
        EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
        // The user's touch on the ad in the canvas.
        page.setTouched(true);
        page.pageNavigates(click);
        page.pageNavigates("tel:5550100");
        page.pageNavigates("gmsg://x/vibrate");
        runFor(1.0);
        EXPECT_EQ(m_server.countFor("/clk"), clicks + 1);
        EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{"tel:5550100"});
        EXPECT_EQ(platform::Vibrator::buzzes(), 1);
        page.pageNavigates("gmsg://x/open?a=browser&u=" +
                           ADNNetworkUtilities::encodeURL(m_server.address() + "/landing"));
        runFor(1.0);
        auto* browser = dynamic_cast<ADNBrowserController*>(top());
        ASSERT_TRUE(browser);
        EXPECT_EQ(browser->webView()->html(), "<p>landing</p>");
        browser->relinquishScreen();
        settle();
        // A link of the ad loads in the canvas; from there on it shows a landing page.
        page.tapLink(m_server.address() + "/landing");
        runFor(1.0);
        EXPECT_EQ(page.html(), "<p>landing</p>");
        EXPECT_FALSE(canvas->showsAdPage());
        page.pageNavigates(click);
        runFor(1.0);
        EXPECT_EQ(m_server.countFor("/clk"), clicks + 1);
    }
    platform::Vibrator::reset();
}

TEST_F(AdnClickThroughTest, thePageFillsTheCanvasUnderTheCloseButton) {
    ADNWebAppViewController* canvas = showInterstitial();
    ASSERT_TRUE(canvas);
    // The page takes the whole canvas and not just the space beside the button, which lies over
    // it. The clear background lets the canvas show through where the page draws nothing.
    EXPECT_EQ(canvas->webView().frame(), canvas->view().bounds());
    EXPECT_FALSE(canvas->webView().isOpaque());
    EXPECT_EQ(canvas->webView().backgroundColor(), platform::Color::clearColor());
    // The centre of the 32 x 32 button in the upper left corner. Finding the button here means
    // that it is in front of the page.
    auto* close = dynamic_cast<platform::Button*>(canvas->view().hitTest({16, 16}));
    ASSERT_TRUE(close);
    // The button glows while a finger is on it, and only then.
    platform::RecordingContext idle;
    // Drawn into a context that only records the calls, so the glow can be recognised by its arc
    // without comparing pixels.
    close->drawRect(idle, close->bounds());
    EXPECT_TRUE(idle.callsNamed("addArc").empty());
    close->setHighlighted(true);
    platform::RecordingContext touched;
    close->drawRect(touched, close->bounds());
    EXPECT_FALSE(touched.callsNamed("addArc").empty());
}

TEST_F(AdnClickThroughTest, theBrowserFetchesItsPageWithoutHoldingTheMainLoop) {
    auto browser = std::make_unique<ADNBrowserController>();
    ADNBrowserController* screen = browser.get();
    screen->load(m_server.address() + "/never"); // a page that never answers
    present(std::move(browser), &m_controller);
    bool ticked = false;
    // Due halfway through the run. If fetching the page held the main loop, the timer could not
    // fire and ticked would stay false.
    platform::Timer tick = platform::Timer::scheduled(0.5, false, [&] { ticked = true; });
    runFor(1.0);
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(screen->webView()->isLoading());
    EXPECT_FALSE(screen->spinner()->isHidden());
    EXPECT_TRUE(screen->spinner()->isAnimating());
    EXPECT_TRUE(screen->reloadButton()->isHidden());
    EXPECT_TRUE(screen->webView()->html().empty());
    // The wheel keeps its 20 points, centred where the reload item stands.
    const platform::Rect wheel = screen->spinner()->frame();
    const platform::Rect reload = screen->reloadButton()->frame();
    EXPECT_EQ(wheel.size, (platform::Size{20, 20}));
    // The wheel is smaller than the bar is high, so it is compared by its centre: across, with the
    // reload item, and down, with the middle of the bar, which for a bar of 44 is 22 and puts the
    // wheel's top at 12.
    EXPECT_DOUBLE_EQ(wheel.x() + wheel.width() / 2, reload.x() + reload.width() / 2);
    EXPECT_DOUBLE_EQ(wheel.y() + wheel.height() / 2, screen->toolbar()->bounds().height() / 2);
    // Stopping must undo all of the loading state at once: no spinner, and the reload item back in
    // its place. The unanswered request must not keep the next page from loading either.
    screen->stop();
    EXPECT_FALSE(screen->webView()->isLoading());
    EXPECT_FALSE(screen->spinner()->isAnimating());
    EXPECT_TRUE(screen->spinner()->isHidden());
    EXPECT_FALSE(screen->reloadButton()->isHidden());
    // Another page replaces the one that never came.
    m_server.reply("/one", {200, "<p>one</p>", "text/html", {}});
    screen->webView()->tapLink(m_server.address() + "/one");
    runFor(1.0);
    EXPECT_FALSE(screen->webView()->isLoading());
    EXPECT_EQ(screen->webView()->html(), "<p>one</p>");
    EXPECT_TRUE(screen->spinner()->isHidden());
}

// A landing page's mail, text and store links leave at once for the user's tap, which is the
// user's consent, in the browser and in the canvas alike; the same links followed by the page
// itself leave nothing.
TEST_F(AdnClickThroughTest, aLandingPagesTappedMailTextAndStoreLinksLeaveAtOnce) {
    struct Case {
        bool inCanvas; // else the in-app browser
        const char* link;
        const char* leaves; // "mail", "text" or "opened"
    } cases[] = {
        {false, "mailto:team@example.com?subject=Hi", "mail"},
        {false, "sms:5550100", "text"},
        {false, "itms-apps://itunes.example.com/app/id1", "opened"},
        {true, "mailto:team@example.com?subject=Hi", "mail"},
        {true, "sms:5550100", "text"},
        {true, "itms-apps://itunes.example.com/app/id1", "opened"},
    };
    m_server.reply("/one", {200, "<p>one</p>", "text/html", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inCanvas ? "canvas " : "browser ") + c.link);
        // Rows share the application, so an old screen or an address opened by an earlier row
        // would spoil the checks on openedURLs() below.
        ADNViewController::relinquishAll();
        settle();
        platform::Application::shared().reset();
        platform::ViewController* screen = nullptr;
        ADNWebView* page = nullptr;
        if (c.inCanvas) {
            ADNWebAppViewController* canvas = showInterstitial();
            ASSERT_TRUE(canvas);
            // The interstitial starts with the ad's own page, which has other rights. Only after
            // following a link does the canvas show a landing page as the browser does.
            canvas->webView().tapLink(m_server.address() + "/one"); // from here on a landing page
            runFor(1.0);
            ASSERT_FALSE(canvas->showsAdPage());
            screen = canvas;
            page = &canvas->webView();
        } else {
            auto browser = std::make_unique<ADNBrowserController>();
            ADNBrowserController* shown = browser.get();
            shown->load(m_server.address() + "/one");
            present(std::move(browser), &m_controller);
            runFor(1.0);
            screen = shown;
            page = shown->webView();
        }
        ASSERT_EQ(page->html(), "<p>one</p>");
        // The touch alone must not be enough on a landing page: the navigation below still comes
        // from the page. Only tapLink() stands for the user choosing the link.
        page->setTouched(true);
        page->pageNavigates(c.link); // not the user's tap: nothing leaves
        settle();
        EXPECT_FALSE(screen->modalViewController());
        EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
        page->tapLink(c.link);
        settle();
        EXPECT_FALSE(frontAlert()) << "nothing is asked first";
        // Mail and text open a composer over the screen, while the store link goes to the
        // application and leaves this null. The three checks below each test both directions, so a
        // link that left in two ways at once would fail.
        platform::ViewController* composer = screen->modalViewController();
        EXPECT_EQ(dynamic_cast<platform::MailComposeViewController*>(composer) != nullptr,
                  std::string(c.leaves) == "mail");
        EXPECT_EQ(dynamic_cast<platform::MessageComposeViewController*>(composer) != nullptr,
                  std::string(c.leaves) == "text");
        EXPECT_EQ(platform::Application::shared().openedURLs(), std::string(c.leaves) == "opened"
                                                                    ? std::vector<std::string>{c.link}
                                                                    : std::vector<std::string>{});
        EXPECT_EQ(page->html(), "<p>one</p>"); // the page stays
        // The composer is closed before the next row gives up the screen it stands on.
        if (composer)
            screen->dismissModalViewControllerAnimated(false);
    }
}

TEST_F(AdnClickThroughTest, anInterstitialsPageHearsItExpandAndCollapse) {
    ADNWebAppViewController* canvas = showInterstitial();
    ASSERT_TRUE(canvas);
    EXPECT_TRUE(canvas->isExpandable());
    ADNWebView& page = canvas->webView();
    // The loader's web view had no superview: no picture of it is left anywhere.
    std::function<bool(platform::View&)> holdsPicture = [&](platform::View& view) {
        if (view.accessibilityIdentifier() == "adnetBannerPicture")
            return true;
        for (platform::View* child : view.subviews())
            if (holdsPicture(*child))
                return true;
        return false;
    };
    EXPECT_FALSE(holdsPicture(m_window));
    canvas->relinquishScreen(); // the canvas and its page go on the next turn
    std::vector<std::string> heard;
    // The scripts are walked in the order they ran, so the list gives the order of the events and
    // also shows any event sent twice. The quotation marks are part of the search, so an event's
    // name has to stand alone.
    for (const std::string& script : page.evaluatedScripts())
        for (const char* event : {"expanding", "onshow", "onhide", "collapsed"})
            if (script.find('"' + std::string(event) + '"') != std::string::npos)
                heard.push_back(event);
    EXPECT_EQ(heard, (std::vector<std::string>{"expanding", "onshow", "onhide", "collapsed"}));
    // The page is already out of the view tree here, though it is destroyed only when the loop
    // turns; that is why it may still be read above.
    EXPECT_FALSE(page.superview());
    settle();
}

TEST_F(AdnClickThroughTest, aPageThatCannotBeShownSaysWhyAndARefusedOneIsNotOfferedOutside) {
    struct Case {
        std::string url; // "SERVER" stands for the loopback server's address
        const char* says;
        // A refused address must not be handed to the outside browser either, as that would get
        // round the refusal. One that merely could not be reached is offered, since it may work
        // there.
        bool offeredOutside;
    } cases[] = {
        {"http://10.0.0.9/offer", "Ads may not open this address", false},
        {"http://127.0.0.1:1/offer", "Ads may not open this address", false}, // not the ad server
        {"http://landing.example.com/", "could not be reached", true},
    };
    m_server.reply("/one", {200, "<p>one</p>", "text/html", {}});
    for (const Case& c : cases) {
        std::string url = c.url;
        if (url.starts_with("SERVER"))
            url.replace(0, 6, m_server.address());
        SCOPED_TRACE(url);
        ADNViewController::relinquishAll();
        settle();
        platform::Application::shared().reset();
        auto browser = std::make_unique<ADNBrowserController>();
        ADNBrowserController* screen = browser.get();
        screen->load(url);
        present(std::move(browser), &m_controller);
        runFor(1.0);
        platform::WebView* failure = screen->failurePage();
        ASSERT_TRUE(failure);
        EXPECT_FALSE(failure->isHidden());
        EXPECT_NE(failure->html().find("This page cannot be shown"), std::string::npos);
        EXPECT_NE(failure->html().find(c.says), std::string::npos) << failure->html();
        EXPECT_NE(failure->html().find(url), std::string::npos);
        // The failure page lies exactly over the web view, so the toolbar stays usable.
        EXPECT_EQ(failure->frame(), screen->webView()->frame());
        EXPECT_EQ(screen->safariButton()->isEnabled(), c.offeredOutside);
        // Called directly, past the disabled item: the refusal has to hold in the method itself
        // and not only in the button's state.
        screen->openInSafari();
        settle();
        EXPECT_EQ(platform::Application::shared().openedURLs().size(), c.offeredOutside ? 1u : 0u);
        // The next page takes its place again, and may be opened outside.
        screen->webView()->tapLink(m_server.address() + "/one");
        runFor(1.0);
        EXPECT_TRUE(failure->isHidden());
        EXPECT_EQ(screen->webView()->html(), "<p>one</p>");
        EXPECT_TRUE(screen->safariButton()->isEnabled());
    }
}

// A landing site's own error page is what the browser shows, as it would show any page.
TEST_F(AdnClickThroughTest, aLandingPageAnsweredWithAnErrorShowsTheSitesOwnPage) {
    const struct {
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"/gone", 404, "<h1>Not here</h1>"},
        {"/broken", 500, "<h1>Our fault</h1>"},
        {"/nothing", 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ADNViewController::relinquishAll();
        settle();
        m_server.reply(c.path, {c.status, c.body, "text/html", {}});
        auto browser = std::make_unique<ADNBrowserController>();
        ADNBrowserController* screen = browser.get();
        screen->load(m_server.address() + c.path);
        present(std::move(browser), &m_controller);
        runFor(1.0);
        EXPECT_EQ(m_server.countFor(c.path), 1u);
        // An answer from the server counts as a page whatever its status. Even a 404 without a
        // body shows as an empty page and not as the browser's failure page, which is kept for
        // addresses that gave no answer or were refused.
        EXPECT_EQ(screen->webView()->html(), c.body);
        EXPECT_EQ(screen->webView()->currentURL(), m_server.address() + c.path);
        ASSERT_TRUE(screen->failurePage());
        EXPECT_TRUE(screen->failurePage()->isHidden());
        EXPECT_FALSE(screen->webView()->isLoading());
        EXPECT_TRUE(screen->safariButton()->isEnabled());
    }
}

TEST_F(AdnClickThroughTest, aScreenTakesNoTouchesWhilePresentedOrGivenUp) {
    platform::ViewController offscreen; // not in a window: the screen never finishes appearing
    auto browser = std::make_unique<ADNBrowserController>();
    ADNBrowserController* sliding = browser.get();
    // The helper settles, but that is not long enough for the time after which a screen without a
    // window takes touches anyway, so they are still off here. The screen can be given up in this
    // state as well.
    present(std::move(browser), &offscreen);
    EXPECT_FALSE(sliding->view().isUserInteractionEnabled());
    sliding->relinquishScreen();
    settle();

    auto shown = std::make_unique<ADNBrowserController>();
    ADNBrowserController* screen = shown.get();
    present(std::move(shown), &m_controller);
    EXPECT_TRUE(screen->view().isUserInteractionEnabled());
    screen->relinquishScreen();
    // Checked before settle(): touches are off from the moment the screen is given up, so a second
    // tap cannot reach it while it is going away.
    EXPECT_FALSE(screen->view().isUserInteractionEnabled());
    settle();
}

} // namespace
