#pragma once

// A banner against the loopback ad server: the server answers the support script, the ad and
// the pings; the test plays the hidden page's answer (its script would navigate to a message
// URL) with answerWithAdURL().

#include "AdNetTestSupport.h"
#include "LoopbackAdServer.h"
#include "ads/adnet/ADNBannerView.h"
#include "ads/adnet/ADNClickTracker.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "ads/adnet/ADNViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// How many of the scripts evaluated in a page hold the fragment.
inline size_t countOf(const std::vector<std::string>& scripts, const std::string& fragment) {
    size_t n = 0;
    for (const auto& script : scripts)
        n += script.find(fragment) != std::string::npos;
    return n;
}

// The device runs the given system version (a system before 4.0 by default) while it lives.
struct OldSystem {
    std::string saved = platform::Device::current().systemVersion;
    explicit OldSystem(const char* version = "3.1.3") { platform::Device::current().systemVersion = version; }
    ~OldSystem() { platform::Device::current().systemVersion = saved; }
};

struct BannerListener : ADNBannerViewDelegate {
    std::vector<std::string> events;
    std::vector<int> errorCodes;
    void adViewDidReceiveAd(ADNBannerView*) override { events.push_back("received"); }
    void adViewDidFailToReceiveAdWithError(ADNBannerView*, const ADNRequestError& error) override {
        events.push_back("failed");
        errorCodes.push_back(error.code());
    }
    void adViewWillLeaveApplication(ADNBannerView*) override { events.push_back("leave"); }
    void adViewWillPresentScreen(ADNBannerView*) override { events.push_back("willPresent"); }
    void adViewWillDismissScreen(ADNBannerView*) override { events.push_back("willDismiss"); }
    void adViewDidDismissScreen(ADNBannerView*) override { events.push_back("didDismiss"); }
};

// Drops the banner it listens to from inside the failure callback, and notes what it saw of the
// banner's loader then.
struct DroppingListener : BannerListener {
    std::unique_ptr<ADNBannerView>* owner = nullptr;
    std::weak_ptr<ADNObjectPrivate> loader;
    int stateWhenHeard = -1;
    bool loaderLivedOn = false;
    void adViewDidFailToReceiveAdWithError(ADNBannerView* view, const ADNRequestError& error) override {
        BannerListener::adViewDidFailToReceiveAdWithError(view, error);
        if (auto alive = loader.lock())
            stateWhenHeard = alive->state();
        owner->reset();
        loaderLivedOn = !loader.expired();
    }
};

// Loopback for every URL but those holding "/never", whose requests are never answered.
class MixedConnectionFactory : public ADNMConnectionFactory {
public:
    std::unique_ptr<ADNConnection> newConnectionWithRequest(const ADNHTTPRequest& request,
                                                            ADNConnectionDelegate& delegate,
                                                            bool startImmediately = true) override {
        if (request.url.find("/never") != std::string::npos)
            return m_silent.newConnectionWithRequest(request, delegate, startImmediately);
        return m_loopback.newConnectionWithRequest(request, delegate, startImmediately);
    }

private:
    LoopbackConnectionFactory m_loopback;
    SilentConnectionFactory m_silent;
};

class AdnLoaderTest : public AdNetTest {
protected:
    void SetUp() override {
        AdNetTest::SetUp();
        platform::Application::shared().reset();
        ADNMConnectionFactory::setSharedFactory(&m_factory);
        ADNSettings::shared().serverAddress = m_server.address();
        m_server.reply("/sdk-core-v40.js", {200, "function AFMA_buildAdURL(p){}", "text/javascript", {}});
        m_server.reply("/ad", {200, "  <html><body>Run more</body></html>\n", "text/html", {}});
    }
    void TearDown() override {
        ADNViewController::relinquishAll();
        settle();
        m_banner.reset();
        ADNClickTrackerCollection::sharedInstance().resetAll();
        settle();
        ADNMConnectionFactory::setSharedFactory(nullptr);
        AdNetTest::TearDown();
    }

    static void settle() {
        for (int i = 0; i < 20; ++i)
            platform::RunLoop::main().runFor(0.0);
    }
    void runFor(double seconds) {
        platform::RunLoop::main().runFor(seconds);
        settle();
    }

    ADNBannerView& banner() {
        if (!m_banner) {
            m_banner = std::make_unique<ADNBannerView>(ADNFrame{0, 0, 320, 50});
            m_banner->setAdUnitID("slot-1");
            m_banner->setRootViewController(&m_controller);
            m_banner->setDelegate(&m_listener);
        }
        return *m_banner;
    }
    ADNObjectPrivate& loader() { return banner().loader(); }

    // What the support script's page does once it has built the ad URL.
    void answerWithAdURL(const std::string& path, const std::string& type = "adnet") {
        ASSERT_TRUE(loader().buildAdWebView());
        loader().buildAdWebView()->pageNavigates(
            "gmsg://x/loadAdURL?url=" + ADNNetworkUtilities::encodeURL(m_server.address() + path) +
            "&type=" + type);
        settle();
    }
    void answerWith(const std::string& message) {
        ASSERT_TRUE(loader().buildAdWebView());
        loader().buildAdWebView()->pageNavigates("gmsg://x/" + message);
        settle();
    }
    // A whole cycle up to the shown ad.
    void showAd(const std::string& path = "/ad") {
        banner().loadRequest(nullptr);
        settle();
        answerWithAdURL(path);
    }

    LoopbackAdServer m_server;
    MixedConnectionFactory m_factory;
    platform::ViewController m_controller;
    BannerListener m_listener;
    std::unique_ptr<ADNBannerView> m_banner;
};
