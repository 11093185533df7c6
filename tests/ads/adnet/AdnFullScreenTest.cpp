#include "AdnLoaderSupport.h"
#include "ads/adnet/ADNBrowserController.h"
#include "ads/adnet/ADNInterstitial.h"
#include "ads/adnet/ADNWebAppViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace {

struct Recorder : ADNBannerViewDelegate {
    std::vector<std::string> events;
    void adViewWillPresentScreen(ADNBannerView*) override { events.push_back("willPresent"); }
    void adViewWillDismissScreen(ADNBannerView*) override { events.push_back("willDismiss"); }
    void adViewDidDismissScreen(ADNBannerView*) override { events.push_back("didDismiss"); }
};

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

class AdnFullScreenTest : public AdnLoaderTest {
protected:
    // Screens appear only in a visible window.
    void SetUp() override {
        AdnLoaderTest::SetUp();
        m_window.setRootViewController(&m_controller);
        m_window.makeKeyAndVisible();
    }
    void TearDown() override {
        ADNViewController::relinquishAll();
        settle();
        m_window.setRootViewController(nullptr);
        AdnLoaderTest::TearDown();
    }
    void present(std::unique_ptr<ADNViewController> screen, platform::ViewController* over) {
        screen->delegateManager = &m_manager;
        ADNViewController::present(std::move(screen), over);
        settle();
    }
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
    platform::Application::shared().setIdleTimerDisabled(true); // the application keeps the device awake
    present(std::make_unique<ADNWebAppViewController>(), &m_controller);
    ADNViewController* canvas = top();
    ASSERT_TRUE(canvas && canvas->isFirstADNViewController());
    present(std::make_unique<ADNBrowserController>(), canvas);
    ADNViewController* browser = top();
    ASSERT_TRUE(browser && !browser->isFirstADNViewController());
    EXPECT_EQ(m_recorder.events, std::vector<std::string>{"willPresent"});
    browser->relinquishScreen();
    settle();
    EXPECT_EQ(m_recorder.events, std::vector<std::string>{"willPresent"});
    EXPECT_TRUE(platform::Application::shared().isIdleTimerDisabled());
    canvas->relinquishScreen();
    settle();
    EXPECT_EQ(m_recorder.events, (std::vector<std::string>{"willPresent", "willDismiss", "didDismiss"}));
    EXPECT_TRUE(platform::Application::shared().isIdleTimerDisabled()); // as the application had it
}

TEST_F(AdnFullScreenTest, screensPauseEveryLoadersRefresh) {
    m_server.reply("/ad", {200, "<p>a</p>", "text/html", {{"X-Afma-Refresh-Rate", "30"}}});
    showAd();
    present(std::make_unique<ADNWebAppViewController>(), &m_controller);
    EXPECT_FALSE(loader().isReloadScheduled());
    runFor(100);
    EXPECT_EQ(loader().state(), 6);
    top()->relinquishScreen();
    settle();
    EXPECT_TRUE(loader().isReloadScheduled());
}

TEST_F(AdnFullScreenTest, withoutAPresenterNothingIsShown) {
    platform::LogCapture capture;
    ADNViewController::present(std::make_unique<ADNBrowserController>(), nullptr);
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
    EXPECT_TRUE(capture.contains("No UIViewController supplied to the ad"));
}

TEST(AdnViewControllerOrientation, namesAndRotation) {
    EXPECT_EQ(ADNViewController::orientationFromString("landscape"), 3);
    EXPECT_EQ(ADNViewController::orientationFromString("portrait"), 2);
    EXPECT_EQ(ADNViewController::orientationFromString("any"), 1);
    EXPECT_EQ(ADNViewController::orientationFromString("sideways"), 0);
    ADNWebAppViewController canvas;
    canvas.setSupportedOrientations(3);
    EXPECT_FALSE(canvas.shouldAutorotateToInterfaceOrientation(1));
    EXPECT_TRUE(canvas.shouldAutorotateToInterfaceOrientation(4));
    canvas.setSupportedOrientations(0); // ignored
    canvas.setSupportedOrientations(2);
    EXPECT_TRUE(canvas.shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(canvas.shouldAutorotateToInterfaceOrientation(2));
}

size_t countOf(const std::vector<std::string>& scripts, const std::string& fragment) {
    size_t n = 0;
    for (const auto& script : scripts)
        n += script.find(fragment) != std::string::npos;
    return n;
}

TEST_F(AdnFullScreenTest, thePageHearsOnShowOnceWhenBothItAndTheScreenAreReady) {
    auto canvas = std::make_unique<ADNWebAppViewController>();
    ADNWebAppViewController* screen = canvas.get();
    screen->loadHTML("<p>full</p>", "https://ads.example.com/");
    present(std::move(canvas), &m_controller); // loaded before it appeared
    EXPECT_EQ(countOf(screen->webView().evaluatedScripts(), "\"onshow\""), 1u);
    screen->webView().loadHTMLString("<p>next</p>", "https://ads.example.com/");
    settle();
    EXPECT_EQ(countOf(screen->webView().evaluatedScripts(), "\"onshow\""), 1u);
    screen->relinquishScreen();
    EXPECT_EQ(countOf(screen->webView().evaluatedScripts(), "\"onhide\""), 1u);
}

TEST_F(AdnFullScreenTest, aPageMessageClosesTheCanvasButOpensNothing) {
    auto canvas = std::make_unique<ADNWebAppViewController>();
    ADNWebAppViewController* screen = canvas.get();
    screen->loadHTML("<p>full</p>", "https://ads.example.com/");
    present(std::move(canvas), &m_controller);
    screen->webView().pageNavigates("gmsg://x/open?a=browser&u=http%3A%2F%2Fexample.com%2F");
    screen->webView().pageNavigates("sms:123");
    settle();
    EXPECT_EQ(ADNViewController::presentedCount(), 1u);
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    screen->webView().pageNavigates("adnet://closecanvas");
    settle();
    EXPECT_EQ(ADNViewController::presentedCount(), 0u);
}

TEST_F(AdnFullScreenTest, theBrowsersToolbarFollowsThePage) {
    m_server.reply("/one", {200, "<a href='/two'>two</a>", "text/html", {}});
    m_server.reply("/two", {200, "<p>two</p>", "text/html", {}});
    auto browser = std::make_unique<ADNBrowserController>();
    ADNBrowserController* screen = browser.get();
    screen->load(m_server.address() + "/one", "http://ads.example.com/ad/page?x=1");
    present(std::move(browser), &m_controller);
    ASSERT_TRUE(screen->backButton());
    EXPECT_FALSE(screen->backButton()->isEnabled());
    EXPECT_TRUE(screen->safariButton()->isEnabled());
    EXPECT_TRUE(screen->spinner()->isHidden());
    screen->webView()->tapLink(m_server.address() + "/two");
    EXPECT_FALSE(screen->spinner()->isHidden()); // loading: spinner instead of reload
    EXPECT_TRUE(screen->reloadButton()->isHidden());
    EXPECT_FALSE(screen->safariButton()->isEnabled());
    settle();
    EXPECT_TRUE(screen->backButton()->isEnabled());
    auto requests = m_server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().headers["Referer"], "ads.example.com");
    EXPECT_EQ(ADNStatistics::sharedStatistics().parameters().at("plpnc"), platform::Value(1));
    screen->safariButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(platform::Application::shared().openedURLs(),
              std::vector<std::string>{m_server.address() + "/two"});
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
    interstitial.presentFromRootViewController(&m_controller); // not ready: refused
    interstitial.loadRequest(nullptr);
    settle();
    ASSERT_TRUE(interstitial.loader().buildAdWebView());
    EXPECT_NE(interstitial.loader().buildAdWebView()->html().find("interstitial_mb"), std::string::npos);
    interstitial.loader().buildAdWebView()->pageNavigates(
        "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(m_server.address() + "/full"));
    settle();
    ASSERT_TRUE(interstitial.isReady());
    runFor(1.0);
    EXPECT_EQ(m_server.countFor("/fullimp"), 0u); // pinged when shown, not when loaded
    interstitial.presentFromRootViewController(&m_controller);
    runFor(1.0);
    EXPECT_EQ(m_server.countFor("/fullimp"), 1u);
    EXPECT_TRUE(interstitial.hasBeenUsed());
    auto* canvas = dynamic_cast<ADNWebAppViewController*>(top());
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->webView().html(), "<p>full screen</p>");
    canvas->relinquishScreen();
    settle();
    interstitial.loadRequest(nullptr);
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"received", "willPresent", "willDismiss", "didDismiss", "failed"}));
    EXPECT_EQ(listener.errors, std::vector<int>{6});
    EXPECT_EQ(interstitial.loader().state(), 7);
}

} // namespace

#include "platform/foundation/Thread.h"

#include <thread>

namespace {

struct ThreadRecorder : ADNBannerViewDelegate {
    std::vector<bool> onMain;
    void adViewDidReceiveAd(ADNBannerView*) override { onMain.push_back(platform::Thread::isMainThread()); }
};

class AdnDelegateManagerTest : public AdNetTest {};

TEST_F(AdnDelegateManagerTest, eventsFromAWorkerArriveOnTheMainThreadWithoutBlockingIt) {
    ADNDelegateManager manager;
    ThreadRecorder listener;
    manager.bannerDelegate = &listener;
    std::thread worker([&] { manager.didReceiveAd(); });
    worker.join(); // returned without waiting for the main thread
    EXPECT_TRUE(listener.onMain.empty());
    for (int i = 0; i < 3; ++i)
        platform::RunLoop::main().runFor(0.0);
    EXPECT_EQ(listener.onMain, std::vector<bool>{true});
    ADNDelegateManager silent;
    silent.didFailToReceiveAdWithError(ADNRequestError::errorWithCode(1, nullptr)); // nobody listens
}

} // namespace
