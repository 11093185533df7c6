// The rotating banner with the ad network's banner as its AdNet source, against the loopback ad
// server: the settings' ad unit reaches the ad page, a served ad is shown, and an ad the network
// cannot serve is never shown or is taken down at once.

#include "AdvertTest.h"
#include "adnet/AdNetTestSupport.h"
#include "adnet/LoopbackAdServer.h"
#include "ads/adnet/ADNBannerView.h"
#include "ads/adnet/ADNClickTracker.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "ads/adnet/ADNViewController.h"
#include "ads/banner/RAZAdNetSource.h"
#include "ads/banner/RAZBannerView.h"
#include "model/Config.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

namespace {

// Sets the ad network's shared state up for a loopback server and drives its hidden page by hand,
// so a test decides when an ad arrives or fails.
class BannerAdNetTest : public AdvertTest {
protected:
    void SetUp() override {
        AdvertTest::SetUp();
        // The reset comes before the server address and the factory are set, so that it cannot
        // undo them.
        resetSdk();
        platform::Application::shared().reset();
        ADNMConnectionFactory::setSharedFactory(&m_factory);
        ADNSettings::shared().serverAddress = m_server.address();
        m_server.reply("/sdk-core-v40.js", {200, "function AFMA_buildAdURL(p){}", "text/javascript", {}});
        m_server.reply("/ad", {200, "<p>Run more</p>", "text/html", {}});
        RAZBannerView::adNetBannerFactory = RAZAdNetSource::make;
        // With no platform banner, the AdNet source is the only network source in these tests.
        RAZBannerView::platformBannerFactory = nullptr;
        config = std::make_unique<Config>(false);
        // The handle refers to the fixture's own controller, which the AdNet banner must later
        // give as its root view controller.
        config->modalHook = OpaqueHandle::of<platform::ViewController>(&host);
        screen = std::make_unique<platform::View>(platform::Rect{0, 0, 320, 480});
        banner = std::make_unique<RAZBannerView>(*config);
    }
    // Takes things down in the order of their dependence: the banner goes before the screen that
    // holds it and the config it was built with. The steps between let queued work run out first.
    void TearDown() override {
        ADNViewController::relinquishAll();
        step();
        banner.reset();
        screen.reset();
        ADNClickTrackerCollection::sharedInstance().resetAll();
        step();
        RAZBannerView::adNetBannerFactory = nullptr;
        // The factory is a member of the fixture, so the shared pointer must be cleared before the
        // fixture is destroyed.
        ADNMConnectionFactory::setSharedFactory(nullptr);
        ADNNotificationCenter::defaultCenter().cancelDelayedPostings();
        resetSdk();
        config.reset();
        AdvertTest::TearDown();
    }
    static void resetSdk() {
        ADNStatistics::releaseSharedStatistics();
        ADNIdentifierUtilities::reset();
        ADNSettings::reset();
    }
    // Turns the loop twenty times with no time passing: work that queues more work gets its turn,
    // while delayed work comes no nearer.
    static void step() {
        for (int i = 0; i < 20; ++i)
            platform::RunLoop::main().runFor(0.0);
    }
    // Call it only once attachTo() has made an AdNet banner of this type: the result of the cast
    // is dereferenced directly.
    ADNBannerView& adNet() { return *dynamic_cast<ADNBannerView*>(banner->adNetBanner); }
    // What the network's hidden page does once it has built its answer.
    void pageAnswers(const std::string& message) {
        // A failed ASSERT returns from this helper alone; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(adNet().loader().buildAdWebView());
        adNet().loader().buildAdWebView()->pageNavigates("gmsg://x/" + message);
        step();
    }
    // The ad's address is itself a value inside a query, so it is escaped to keep its own
    // characters apart from "&type=adnet".
    std::string adURL() const {
        return "loadAdURL?url=" + ADNNetworkUtilities::encodeURL(m_server.address() + "/ad") + "&type=adnet";
    }

    LoopbackAdServer m_server;
    LoopbackConnectionFactory m_factory;
    platform::ViewController host;
    std::unique_ptr<Config> config;
    std::unique_ptr<platform::View> screen;
    std::unique_ptr<RAZBannerView> banner;
};

TEST_F(BannerAdNetTest, aServedAdIsShownForTheSettingsAdUnit) {
    banner->attachTo(screen.get());
    ASSERT_NE(dynamic_cast<ADNBannerView*>(banner->adNetBanner), nullptr);
    EXPECT_EQ(adNet().adUnitID(), AdvertSettings::shared().adNetUnitId);
    EXPECT_EQ(adNet().rootViewController(), &host);
    // Attaching only starts the request. The banner counts as loaded once the page has answered
    // and the ad has been fetched.
    EXPECT_FALSE(banner->isLoaded());
    step();
    ASSERT_TRUE(adNet().loader().buildAdWebView());
    EXPECT_NE(adNet().loader().buildAdWebView()->html().find("\"slotname\":\"" +
                                                             AdvertSettings::shared().adNetUnitId + "\""),
              std::string::npos);
    pageAnswers(adURL());
    EXPECT_TRUE(banner->isAdNetLoaded);
    EXPECT_EQ(banner->shownBanner, banner->adNetBanner);
    EXPECT_EQ(banner->adNetBanner->superview(), banner.get());
    EXPECT_TRUE(banner->isLoaded());
    EXPECT_EQ(m_server.countFor("/ad"), 1u);
}

TEST_F(BannerAdNetTest, anAdTheNetworkCannotServeIsNotShown) {
    banner->attachTo(screen.get());
    step();
    platform::LogCapture log;
    // The network refuses before any ad was shown, so there is no view to take down, only the log
    // line to write.
    pageAnswers("unableToServe?why=y");
    EXPECT_FALSE(banner->isAdNetLoaded);
    EXPECT_EQ(banner->shownBanner, nullptr);
    EXPECT_TRUE(log.contains("Error adNet banner retrieval: Request Error: "));

    // A later ad is shown; when the next one fails, the shown one is taken down at once.
    adNet().loadRequest(nullptr);
    // Each new request needs its turns of the loop before the hidden page can answer it.
    step();
    pageAnswers(adURL());
    ASSERT_EQ(banner->shownBanner, banner->adNetBanner);
    adNet().loadRequest(nullptr);
    step();
    pageAnswers("unableToServe?why=y");
    EXPECT_EQ(banner->shownBanner, nullptr);
    // The source keeps its view for a later ad; it has only left the banner.
    EXPECT_EQ(banner->adNetBanner->superview(), nullptr);
    EXPECT_FALSE(banner->isLoaded());
}

TEST_F(BannerAdNetTest, noAdUnitMeansNoAdNetBanner) {
    // The settings are shared, and the base fixture reloads them after the test.
    AdvertSettings::shared().adNetUnitId.clear();
    banner->attachTo(screen.get());
    step();
    EXPECT_EQ(banner->adNetBanner, nullptr);
    // The script is the first thing the network would fetch, so a count of 0 shows that it was
    // never started.
    EXPECT_EQ(m_server.countFor("/sdk-core-v40.js"), 0u);
}

} // namespace
