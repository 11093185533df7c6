#pragma once

// A 320 x 50 banner that rotates among ad sources: the platform's banner (when the platform has
// one), the AdNet banner (when an ad unit is set), and the maker's own upgrade banner; it
// also switches the automatic reload of a rich-media banner it is given. A screen attaches it to
// one of its views; every 10 s it slides a ready banner, chosen at random, in from the right. In
// one cycle of five turns a network banner shows at most twice and the own banner once, a source
// that was not ready uses up a turn, and the own banner waits 15 s after the first activation.
//
// The banner keeps no owner alive: its delegate is not owned, and going away it stops its timer
// and its observers.

#include "ads/richmedia/RMAdDownloader.h"
#include "ads/richmedia/RMBannerView.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/View.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Config;
class RAZBannerView;

namespace platform {
class Label;
} // namespace platform

class RAZBannerViewDelegate {
public:
    virtual ~RAZBannerViewDelegate() = default;
    virtual void bannerStateChanged(RAZBannerView&) {}
};

// A network's banner as the rotation drives it.
class RAZAdSource {
public:
    virtual ~RAZAdSource() = default;
    virtual platform::View& view() = 0;
    // The platform banner answers whether it holds an advert; the AdNet banner's state is kept by
    // the rotation from its callbacks.
    virtual bool isBannerLoaded() const { return false; }
    // The AdNet banner's first request: gender 1 male, 2 female; a location when accuracy > 0.
    virtual void loadRequest(int /*gender*/, std::optional<std::array<float, 3>> /*location*/) {}
};

class RAZBannerView : public platform::View,
                      public platform::InterfaceOwner,
                      public RMAdListener,
                      public RMBannerViewDelegate {
public:
    // How the sources are made; empty when there is none. The platform has no banner of its own
    // here; the AdNet one is the ad network's banner (RAZAdNetSource) for the settings' ad unit.
    static std::function<std::unique_ptr<RAZAdSource>(RAZBannerView&)> platformBannerFactory;
    static std::function<std::unique_ptr<RAZAdSource>(RAZBannerView&, const std::string& adUnitId)>
        adNetBannerFactory;

    explicit RAZBannerView(Config& config);
    ~RAZBannerView() override;
    const char* className() const override { return "RAZBannerView"; }

    void attachTo(platform::View* view);
    bool isActive() const { return superview() != nullptr; }
    bool isLoaded() const { return shownBanner && !isShownBannerExpired(); }
    void activate();
    void deActivate();
    void rotate();
    void rotationFinished();
    platform::View* getNextBanner();
    void resetCycle();
    bool isShownBannerExpired() const;
    void startRotationTimer();
    void stopRotationTimer();
    uint32_t getRandomBelow(uint32_t n);
    std::vector<platform::View*> getOurBanners();
    void goneBackground();
    void returnedFromBackground();
    void openPaidEditionPage();

    // The sources' reports.
    void bannerViewDidLoadAd();
    void bannerViewDidFailToReceiveAd(const std::string& error);
    bool bannerViewActionShouldBegin();
    void bannerViewActionDidFinish();
    void onReceiveAd(RMAdDownloaderProtocol& sender, const RMReceivedBanner& banner) override;
    void landingPageWillBeDisplayed() override;
    void landingPageHasBeenClosed() override;
    void adViewDidReceiveAd();
    void adViewDidFailToReceiveAd(const std::string& error);
    void adViewWillPresentScreen();
    void adViewDidDismissScreen();

    void bindOutlets(platform::OutletBinder& binder) override;

    platform::View* iAdBanner = nullptr;
    RMBannerView* iRmBanner = nullptr; // not owned; given by whoever makes one
    platform::View* adNetBanner = nullptr;
    std::optional<std::vector<platform::View*>> ourBanners;
    uint32_t ourBannersCollected = 0;
    uint32_t iAdBannersCollected = 0;
    uint32_t iRmBannersCollected = 0;
    uint32_t adNetBannersCollected = 0;
    platform::View* shownBanner = nullptr;
    std::optional<platform::Date> shownBannerDate;
    platform::View* nextBanner = nullptr;
    RAZBannerViewDelegate* delegate = nullptr; // not owned
    uint32_t cycleCollected = 0;
    bool isiRmLoaded = false;
    bool isiRmOpened = false;
    bool isAdNetLoaded = false;
    bool isAdNetOpened = false;
    bool isiAdOpened = false;
    double timeLeft = 0.0;
    std::optional<platform::Date> activationDate;
    platform::View* upgradeView = nullptr;
    platform::Label* upgradeDescLabel = nullptr;
    platform::Label* upgradeDesc2Label = nullptr;
    platform::Label* upgradeDesc3Label = nullptr;
    Config* config;
    // Draws the random numbers of the choice; the C library's random() unless a test sets one.
    std::function<long()> random;
    bool isRotationTimerRunning() const { return m_autorotateTimer.isValid(); }
    // When the pending rotation fires, in seconds from now; negative when none is pending.
    double secondsToNextRotation() const;

private:
    // Puts a source's view into this view (it stays its source's), taking it from wherever it was.
    void place(platform::View& banner, platform::Rect frame);
    static void takeOut(platform::View* banner);
    void restart();

    std::unique_ptr<RAZAdSource> m_platformBanner;
    std::unique_ptr<RAZAdSource> m_adNetBanner;
    std::optional<platform::LoadedInterface> m_nib;
    platform::Timer m_autorotateTimer;
    double m_timerFireTime = 0.0;
    std::vector<platform::ObserverToken> m_observers;
};
