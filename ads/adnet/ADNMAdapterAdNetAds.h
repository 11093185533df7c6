#pragma once

// The one mediation adapter this application has: it serves a mediated network with the SDK's
// own banner or interstitial, made with the network's publisher id as ad unit. Its requests
// refuse mediation replies, so a mediated network cannot lead into mediation again.

#include "ads/adnet/ADNDelegateManager.h"
#include "ads/adnet/ADNMConnector.h"

#include <memory>

class ADNBannerView;
class ADNInterstitial;
class ADNRequest;

class ADNMAdapterAdNetAds : public ADNMAdNetworkAdapter,
                            public ADNBannerViewDelegate,
                            public ADNInterstitialDelegate {
public:
    explicit ADNMAdapterAdNetAds(ADNMAdNetworkConnectorImpl& connector);
    ~ADNMAdapterAdNetAds() override;

    void getAdWithType(int adType) override;
    void stopBeingDelegate() override;
    std::string adapterVersion() const override;
    void presentInterstitialFromRootViewController(platform::ViewController* controller) override;
    // The SDK's own ads lay themselves out.
    void rotateToOrientation(int /*orientation*/) {}
    // The request each ad is loaded with: in test mode its one test device is this one
    // ("Simulator" on the simulator).
    ADNRequest setupRequest() const;

    ADNBannerView* banner() const { return m_banner.get(); }
    ADNInterstitial* interstitial() const { return m_interstitial.get(); }
    std::optional<std::string> publisherId() const;
    // The banner's size; zero without a banner.
    platform::Size actualAdSize() const;

    void adViewDidReceiveAd(ADNBannerView*) override;
    void adViewDidFailToReceiveAdWithError(ADNBannerView*, const ADNRequestError&) override;
    void adViewWillPresentScreen(ADNBannerView*) override;
    void adViewWillLeaveApplication(ADNBannerView*) override;
    void adViewWillDismissScreen(ADNBannerView*) override;
    void adViewDidDismissScreen(ADNBannerView*) override;
    void interstitialDidReceiveAd(ADNInterstitial*) override;
    void interstitialDidFailToReceiveAdWithError(ADNInterstitial*, const ADNRequestError&) override;
    void interstitialWillPresentScreen(ADNInterstitial*) override;
    void interstitialWillDismissScreen(ADNInterstitial*) override;
    void interstitialDidDismissScreen(ADNInterstitial*) override;

private:
    ADNMAdNetworkConnectorImpl* m_connector;
    std::unique_ptr<ADNBannerView> m_banner;
    std::unique_ptr<ADNInterstitial> m_interstitial;
};
