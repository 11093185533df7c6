#pragma once

// A strip that slides a rich-media banner in when an ad arrives and out on an error or when the
// user closes it.

#include "ads/richmedia/RMBannerView.h"

class RMToastBannerView : public platform::View, public RMAdListener, public RMBannerViewDelegate {
public:
    explicit RMToastBannerView(platform::Rect frame = {0, 350, 320, 50});
    ~RMToastBannerView() override;
    const char* className() const override { return "RMToastBannerView"; }

    void addAdListener(RMAdListener* listener) { mBannerView->addAdListener(listener); }
    void removeAdListener(RMAdListener* listener) { mBannerView->removeAdListener(listener); }
    void showToast();
    void hideToast();

    void onReceiveAd(RMAdDownloader& sender, const RMReceivedBanner& banner) override;
    void landingPageWillBeDisplayed() override;
    void landingPageHasBeenClosed() override;

    RMBannerView* mBannerView = nullptr;
    platform::Button* mCloseButton = nullptr;
    RMBannerViewDelegate* delegate = nullptr; // not owned
};
