#include "ads/adnet/ADNDelegateManager.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

template <typename Banner, typename Interstitial>
void ADNDelegateManager::fanOut(Banner banner, Interstitial interstitialCall) {
    if (!platform::Thread::isMainThread()) {
        // The listeners are read on the main thread, when the call runs there, and only while
        // the manager still lives: it goes on the main thread, so it cannot go during the call.
        platform::RunLoop::performOnMain(
            [this, alive = std::weak_ptr<const bool>(m_alive), banner, interstitialCall] {
                if (!alive.expired())
                    fanOut(banner, interstitialCall);
            });
        return;
    }
    // Each listener is read from the fields when its turn comes, so one that clears or replaces a
    // later listener during its call decides whether (and which) that one is asked.
    std::weak_ptr<const bool> alive = m_alive;
    if (bannerDelegate)
        banner(*bannerDelegate, adView);
    // A listener may also let go of the ad, and this manager with it: the listeners after it are
    // not asked then, since they would be read from a manager that is gone.
    if (alive.expired())
        return;
    if (sdkInterstitialDelegate)
        interstitialCall(*sdkInterstitialDelegate, interstitial);
    if (alive.expired())
        return;
    if (interstitialDelegate)
        interstitialCall(*interstitialDelegate, interstitial);
}

void ADNDelegateManager::didReceiveAd() {
    fanOut([](ADNBannerViewDelegate& d, ADNBannerView* v) { d.adViewDidReceiveAd(v); },
           [](ADNInterstitialDelegate& d, ADNInterstitial* i) { d.interstitialDidReceiveAd(i); });
}

void ADNDelegateManager::didFailToReceiveAdWithError(const ADNRequestError& error) {
    fanOut([error](ADNBannerViewDelegate& d,
                   ADNBannerView* v) { d.adViewDidFailToReceiveAdWithError(v, error); },
           [error](ADNInterstitialDelegate& d, ADNInterstitial* i) {
               d.interstitialDidFailToReceiveAdWithError(i, error);
           });
}

void ADNDelegateManager::willPresentScreen() {
    fanOut([](ADNBannerViewDelegate& d, ADNBannerView* v) { d.adViewWillPresentScreen(v); },
           [](ADNInterstitialDelegate& d, ADNInterstitial* i) { d.interstitialWillPresentScreen(i); });
}

void ADNDelegateManager::willDismissScreen() {
    fanOut([](ADNBannerViewDelegate& d, ADNBannerView* v) { d.adViewWillDismissScreen(v); },
           [](ADNInterstitialDelegate& d, ADNInterstitial* i) { d.interstitialWillDismissScreen(i); });
}

void ADNDelegateManager::didDismissScreen() {
    fanOut([](ADNBannerViewDelegate& d, ADNBannerView* v) { d.adViewDidDismissScreen(v); },
           [](ADNInterstitialDelegate& d, ADNInterstitial* i) { d.interstitialDidDismissScreen(i); });
}

void ADNDelegateManager::willLeaveApplication() {
    fanOut([](ADNBannerViewDelegate& d, ADNBannerView* v) { d.adViewWillLeaveApplication(v); },
           [](ADNInterstitialDelegate& d, ADNInterstitial* i) { d.interstitialWillLeaveApplication(i); });
}
