/*
 * Drives the rotating banner through virtual time with a fake network source, and checks which
 * view is on show, what the counters hold and when the next turn is due. A test makes the banner,
 * attaches it to a screen, announces an ad by calling the banner's own delegate methods, then
 * advances the clock. The factories are static, so the fixture sets them before a banner is made
 * and clears them afterwards. Random draws come from a field of the fixture, which makes the
 * choice between candidates predictable.
 */
#include "AdvertTest.h"
#include "ads/banner/RAZBannerView.h"
#include "ads/richmedia/RMBannerView.h"
#include "model/Config.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

namespace {

// Records requests and hands out one fixed view, so a test can compare the shown banner with that
// view's address.
struct FakeSource : RAZAdSource {
    platform::View banner{platform::Rect{0, 0, 320, 50}};
    // Stays false in these tests: an ad is announced through adViewDidReceiveAd() on the banner
    // instead.
    bool loaded = false;
    std::vector<std::pair<int, bool>> requests; // gender, with a location
    platform::View& view() override { return banner; }
    bool isBannerLoaded() const override { return loaded; }
    void loadRequest(int gender, std::optional<std::array<float, 3>> location) override {
        requests.push_back({gender, location.has_value()});
    }
};

// Counts state changes, so a test can also show that nobody was told.
struct Counter : RAZBannerViewDelegate {
    int changes = 0;
    void bannerStateChanged(RAZBannerView&) override { ++changes; }
};

class BannerRotationTest : public AdvertTest {
protected:
    void SetUp() override {
        AdvertTest::SetUp();
        config = std::make_unique<Config>(false);
        screen = std::make_unique<platform::View>(platform::Rect{0, 0, 320, 480});
        RAZBannerView::adNetBannerFactory = [this](RAZBannerView&, const std::string& unit) {
            adNetUnit = unit;
            auto source = std::make_unique<FakeSource>();
            // The banner takes ownership of the source. This plain pointer is for looking only and
            // is good no longer than the banner.
            adNet = source.get();
            return source;
        };
        RAZBannerView::platformBannerFactory = nullptr;
    }
    void TearDown() override {
        // The banner goes first, as it refers to the config and sits in the screen. The factory
        // captures this fixture and must not outlive it.
        banner.reset();
        screen.reset();
        RAZBannerView::adNetBannerFactory = nullptr;
        RAZBannerView::platformBannerFactory = nullptr;
        config.reset();
        AdvertTest::TearDown();
    }
    // Call it after the config and settings are as the test wants them, and before attachTo(),
    // which asks the source for an ad.
    void make() {
        banner = std::make_unique<RAZBannerView>(*config);
        banner->delegate = &counter;
        banner->random = [this] { return nextRandom; };
    }
    // The seconds are virtual, so even 30 of them cost no real waiting.
    void run(double seconds) { platform::RunLoop::main().runFor(seconds); }

    std::unique_ptr<Config> config;
    std::unique_ptr<platform::View> screen;
    std::unique_ptr<RAZBannerView> banner;
    FakeSource* adNet = nullptr;
    std::string adNetUnit;
    Counter counter;
    // The draw picks among the ready candidates: 0 takes the first, 1 the second.
    long nextRandom = 0;
};

} // namespace

TEST_F(BannerRotationTest, aLoneReadyNetworkBannerStaysAndTheCycleRestarts) {
    make();
    banner->attachTo(screen.get());
    ASSERT_TRUE(adNet);
    EXPECT_EQ(adNetUnit, "a15c3d27b0e94f8");
    // The gender is sent as 2 by default and as 1 when the config's isMen is set.
    EXPECT_EQ(adNet->requests, (std::vector<std::pair<int, bool>>{{2, false}}));
    EXPECT_EQ(banner->shownBanner, nullptr); // nothing ready yet
    banner->adViewDidReceiveAd();
    EXPECT_EQ(banner->shownBanner, &adNet->banner);
    EXPECT_EQ(adNet->banner.superview(), banner.get());
    banner->ourBanners = std::vector<platform::View*>{}; // no own banners in this case

    struct Expect {
        uint32_t cycle, adNetCharged;
    };
    // The counters swing instead of growing: 5 and 2 after 10 s, 3 and 1 after 20 s, then 5 and 2
    // again after 30 s, as the cycle starts over.
    const Expect rotations[] = {{5, 2}, {3, 1}, {5, 2}};
    for (const auto& e : rotations) {
        run(10.0);
        EXPECT_EQ(banner->shownBanner, &adNet->banner);
        EXPECT_EQ(banner->cycleCollected, e.cycle);
        EXPECT_EQ(banner->adNetBannersCollected, e.adNetCharged);
        EXPECT_EQ(adNet->banner.frame(), (platform::Rect{0, 0, 320, 50}));
    }
    // The same view stayed on show all along, so the delegate hears of rotations as well as of a
    // new view.
    EXPECT_GE(counter.changes, 4);
}

TEST_F(BannerRotationTest, withNothingReadyNothingShowsAndEveryTurnIsCharged) {
    make();
    banner->attachTo(screen.get());
    banner->ourBanners = std::vector<platform::View*>{}; // no own banners in this case
    for (int i = 0; i < 3; ++i) {
        run(10.0);
        EXPECT_EQ(banner->shownBanner, nullptr);
        // A turn with no candidate leaves the cycle count at 0 each time, and no empty view is
        // added.
        EXPECT_EQ(banner->cycleCollected, 0u);
        EXPECT_TRUE(banner->subviews().empty());
    }
}

TEST_F(BannerRotationTest, theOwnBannerWaitsFifteenSecondsThenShares) {
    make();
    banner->attachTo(screen.get());
    banner->adViewDidReceiveAd();
    ASSERT_TRUE(banner->ourBanners && banner->ourBanners->size() == 1u);
    platform::View* own = banner->ourBanners->front();
    EXPECT_EQ(banner->ourBannersCollected, 1u); // charged in the first 15 s
    // The first turn comes at 10 s, still inside the own banner's 15 s wait, so the network banner
    // is the lone candidate. The next turn, at 20 s, is past it.
    run(10.0);
    EXPECT_EQ(banner->shownBanner, &adNet->banner);
    nextRandom = 1; // the second candidate: the own banner
    run(10.0);
    run(1.0); // the slide
    EXPECT_EQ(banner->shownBanner, own);
    EXPECT_EQ(own->frame(), (platform::Rect{0, 0, 320, 50}));
    // The outgoing view leaves its parent once the slide is over, hence the extra second before
    // these checks.
    EXPECT_EQ(adNet->banner.superview(), nullptr);
    EXPECT_TRUE(banner->shownBannerDate);
    EXPECT_EQ(banner->ourBannersCollected, 1u);
    // Its button opens the paid edition's page.
    size_t opened = platform::Application::shared().openedURLs().size();
    banner->openPaidEditionPage();
    // The list belongs to the shared application and may hold earlier addresses, so only its
    // growth is checked.
    EXPECT_EQ(platform::Application::shared().openedURLs().size(), opened + 1);
}

TEST_F(BannerRotationTest, detachingKeepsTheTimeLeftAndBackgroundingPauses) {
    make();
    banner->attachTo(screen.get());
    run(5.8);
    // The period is 10 s and 5.8 s have passed, so 4.2 s are put by. The 30 s spent detached must
    // not eat into them.
    banner->attachTo(nullptr);
    EXPECT_FALSE(banner->isActive());
    EXPECT_NEAR(banner->timeLeft, 4.2, 1e-6);
    run(30.0);
    banner->attachTo(screen.get());
    EXPECT_NEAR(banner->secondsToNextRotation(), 4.2, 1e-6);

    // Less than 0.1 s left counts as a full period.
    run(4.15);
    // 4.2 - 4.15 leaves 0.05 s, which is under the limit, so the next attach starts from 10 s.
    banner->attachTo(nullptr);
    banner->attachTo(screen.get());
    EXPECT_NEAR(banner->secondsToNextRotation(), 10.0, 1e-6);

    // The background stops the rotation; coming back resumes it while attached.
    auto& app = platform::Application::shared();
    app.enterBackground();
    EXPECT_FALSE(banner->isRotationTimerRunning());
    app.enterForeground();
    EXPECT_TRUE(banner->isRotationTimerRunning());
    // Leaves the shared application active for the tests that follow.
    app.becomeActive();
}

TEST_F(BannerRotationTest, detachedAPendingRotationIsRetriedEverySecond) {
    make();
    banner->attachTo(screen.get());
    banner->ourBanners = std::vector<platform::View*>{}; // no own banners in this case
    banner->attachTo(nullptr);
    EXPECT_FALSE(banner->isRotationTimerRunning());
    int changes = counter.changes;
    banner->adViewDidReceiveAd(); // nothing shown, so it asks for a rotation
    EXPECT_TRUE(banner->isRotationTimerRunning());
    EXPECT_NEAR(banner->secondsToNextRotation(), 1.0, 1e-6);
    run(3.5);
    // Held three times, a second apart: nothing shown, nobody told.
    EXPECT_TRUE(banner->isRotationTimerRunning());
    // The retries fell at 1, 2 and 3 s; at 3.5 s the fourth is half a second away.
    EXPECT_NEAR(banner->secondsToNextRotation(), 0.5, 1e-6);
    EXPECT_EQ(banner->shownBanner, nullptr);
    EXPECT_EQ(counter.changes, changes);
    // Attached again, the held rotation runs a second later.
    banner->attachTo(screen.get());
    // Attaching sets a fresh second: neither the 0.5 s left of the last retry nor a full period.
    EXPECT_NEAR(banner->secondsToNextRotation(), 1.0, 1e-6);
    run(1.0);
    EXPECT_EQ(banner->shownBanner, &adNet->banner);
    EXPECT_EQ(counter.changes, changes + 1);
}

TEST_F(BannerRotationTest, aFailingShownBannerGoesAtOnceAndAnOpenPageHoldsTheRotation) {
    config->isMen = true;
    config->recentGPSAccuracy = 12.0;
    make();
    banner->attachTo(screen.get());
    // The position stays on the device unless the settings allow ads to use it.
    EXPECT_EQ(adNet->requests, (std::vector<std::pair<int, bool>>{{1, false}}));
    banner->adViewDidReceiveAd();
    ASSERT_EQ(banner->shownBanner, &adNet->banner);
    banner->adViewWillPresentScreen();
    // Three periods pass while the page is open, and none of them may change the banner beneath
    // it.
    run(30.0);
    EXPECT_EQ(banner->shownBanner, &adNet->banner);
    // The wide tolerance accepts 0 to 2 s: enough to tell the one-second retry from a 10 s period.
    EXPECT_NEAR(banner->secondsToNextRotation(), 1.0, 1.0);
    banner->adViewDidDismissScreen();
    EXPECT_NEAR(banner->secondsToNextRotation(), 10.0, 1e-6);
    // No loop turn follows, so the banner must be gone by the time this call returns.
    banner->adViewDidFailToReceiveAd("no fill");
    EXPECT_EQ(banner->shownBanner, nullptr);
    EXPECT_EQ(adNet->banner.superview(), nullptr);
}

TEST_F(BannerRotationTest, theAdNetRequestCarriesTheLastFixOnlyWhenAllowed) {
    struct Case {
        bool allowed;
        double accuracy;
        bool sent;
    };
    // Two conditions must both hold: permission, and an accuracy above zero. 0.0 and -1.0 both
    // count as having no fix.
    const Case cases[] = {{false, 12.0, false}, {true, 12.0, true}, {true, 0.0, false}, {true, -1.0, false}};
    for (const auto& c : cases) {
        AdvertSettings::shared().adsMayUseLocation = c.allowed;
        config->recentGPSAccuracy = c.accuracy;
        make();
        banner->attachTo(screen.get());
        ASSERT_TRUE(adNet);
        EXPECT_EQ(adNet->requests, (std::vector<std::pair<int, bool>>{{2, c.sent}}));
        // Each case needs a new banner and source, so that the request list holds that case's
        // request alone.
        banner.reset();
    }
}

TEST_F(BannerRotationTest, aBannerGoneWithAPendingRotationIsNeverCalled) {
    make();
    banner->attachTo(screen.get());
    banner->adViewDidReceiveAd();
    // The rotation timer is still pending here. The destructor must take the view off the screen,
    // and nothing that runs later may reach the dead object; the rest of the test passes by
    // running through.
    banner.reset();
    EXPECT_TRUE(screen->subviews().empty());
    run(30.0);
    platform::Application::shared().enterBackground();
    platform::Application::shared().enterForeground();
    platform::Application::shared().becomeActive();
}

TEST_F(BannerRotationTest, aRichMediaLandingPageIsHeardThroughTheBannersDelegate) {
    make();
    banner->attachTo(screen.get());
    RMBannerView richMedia;
    // The banner itself serves as the rich-media view's delegate. The view is local, so it is gone
    // before the fixture destroys the banner.
    richMedia.delegate = banner.get();
    richMedia.bridge().expandViewWithAnimation(false);
    EXPECT_TRUE(banner->isiRmOpened);
    // These 3 s tell a restart from a pause: a timer that was merely paused would have 7 s left
    // after closing.
    run(3.0);
    richMedia.bridge().closeViewWithAnimation(false);
    EXPECT_FALSE(banner->isiRmOpened);
    // Closing restarts the period.
    EXPECT_NEAR(banner->secondsToNextRotation(), 10.0, 1e-6);
}

TEST(BannerRandomTest, drawsUniformlyBelowN) {
    platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    Config config(false);
    RAZBannerView banner(config);
    // Values of 5 and above are drawn again instead of being reduced: 5, 6 and 7 modulo 5 would
    // make 0, 1 and 2 twice as likely as 3 and 4.
    std::vector<long> draws = {7, 6, 5, 2};
    size_t at = 0;
    banner.random = [&] { return draws[at++]; };
    // n = 5: m = 8; 7 and 6 and 5 are refused, 2 is taken.
    EXPECT_EQ(banner.getRandomBelow(5), 2u);
    EXPECT_EQ(at, 4u);
    // One possible answer needs no draw, and the list of four is used up by now.
    EXPECT_EQ(banner.getRandomBelow(1), 0u);
}
