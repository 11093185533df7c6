#pragma once

// The one place the SDK's ad events leave it: each loader owns one manager, and every event of a
// banner or an interstitial (received, failed, will present, will dismiss, did dismiss, will
// leave the application) goes to up to three listeners, in this order: the banner's delegate,
// the SDK's own interstitial listener, the application's interstitial delegate.
//
// Listeners are called on the main thread. An event raised on another thread is handed to the
// main run loop and the raising thread does not wait for it: a worker that waited could block
// the main thread for ever.

#include "ads/adnet/ADNRequestError.h"

#include <memory>

class ADNBannerView;
class ADNInterstitial;

// Every operation has an empty default: a listener that does not take an event simply keeps it,
// which stands in for asking a listener whether it responds before calling it.
class ADNBannerViewDelegate {
public:
    virtual ~ADNBannerViewDelegate() = default;
    virtual void adViewWillLeaveApplication(ADNBannerView*) {}
    virtual void adViewDidDismissScreen(ADNBannerView*) {}
    virtual void adViewWillDismissScreen(ADNBannerView*) {}
    virtual void adViewWillPresentScreen(ADNBannerView*) {}
    virtual void adViewDidFailToReceiveAdWithError(ADNBannerView*, const ADNRequestError&) {}
    virtual void adViewDidReceiveAd(ADNBannerView*) {}
};

class ADNInterstitialDelegate {
public:
    virtual ~ADNInterstitialDelegate() = default;
    virtual void interstitialWillLeaveApplication(ADNInterstitial*) {}
    virtual void interstitialDidDismissScreen(ADNInterstitial*) {}
    virtual void interstitialWillDismissScreen(ADNInterstitial*) {}
    virtual void interstitialWillPresentScreen(ADNInterstitial*) {}
    virtual void interstitialDidFailToReceiveAdWithError(ADNInterstitial*, const ADNRequestError&) {}
    virtual void interstitialDidReceiveAd(ADNInterstitial*) {}
};

class ADNDelegateManager {
public:
    ADNDelegateManager() = default;
    // Each manager has its own listeners and its own liveness.
    ADNDelegateManager(const ADNDelegateManager&) = delete;
    ADNDelegateManager& operator=(const ADNDelegateManager&) = delete;

    ADNBannerViewDelegate* bannerDelegate = nullptr;
    ADNBannerView* adView = nullptr;
    ADNInterstitialDelegate* interstitialDelegate = nullptr;
    ADNInterstitial* interstitial = nullptr;
    ADNInterstitialDelegate* sdkInterstitialDelegate = nullptr;

    void didReceiveAd();
    void didFailToReceiveAdWithError(const ADNRequestError& error);
    void willPresentScreen();
    void willDismissScreen();
    void didDismissScreen();
    void willLeaveApplication();

private:
    template <typename Banner, typename Interstitial>
    void fanOut(Banner banner, Interstitial interstitialCall);

    // Gone with the manager: an event handed to the main loop is dropped when its manager (and
    // its loader) went before the loop got to it.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
