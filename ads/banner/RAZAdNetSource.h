#pragma once

// The AdNet banner as one source of the rotating banner: the ad network's own banner view, loading
// for the settings' ad unit and presenting what a click opens over the application's modal host,
// whose reports reach the rotation.

#include "ads/adnet/ADNBannerView.h"
#include "ads/adnet/ADNDelegateManager.h"
#include "ads/banner/RAZBannerView.h"

class RAZAdNetSource : public RAZAdSource, private ADNBannerViewDelegate {
public:
    RAZAdNetSource(RAZBannerView& rotation, const std::string& adUnitId);
    ~RAZAdNetSource() override;
    RAZAdNetSource(const RAZAdNetSource&) = delete;
    RAZAdNetSource& operator=(const RAZAdNetSource&) = delete;

    // What RAZBannerView::adNetBannerFactory is set to where the ad network is used.
    static std::unique_ptr<RAZAdSource> make(RAZBannerView& rotation, const std::string& adUnitId);

    platform::View& view() override { return m_banner; }
    void loadRequest(int gender, std::optional<std::array<float, 3>> location) override;

    ADNBannerView& banner() { return m_banner; }

private:
    void adViewDidReceiveAd(ADNBannerView*) override;
    void adViewDidFailToReceiveAdWithError(ADNBannerView*, const ADNRequestError& error) override;
    void adViewWillPresentScreen(ADNBannerView*) override;
    void adViewDidDismissScreen(ADNBannerView*) override;

    RAZBannerView& m_rotation;
    ADNBannerView m_banner;
};
