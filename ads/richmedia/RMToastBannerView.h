#pragma once

// A strip that slides a rich-media banner in when an ad arrives and out on an error or when the
// user closes it.

#include "ads/richmedia/RMBannerView.h"

class RMToastBannerView : public platform::View,
                          public RMAdDownloaderProtocol,
                          public RMAdListener,
                          public RMBannerViewDelegate {
public:
    explicit RMToastBannerView(platform::Rect frame = {0, 350, 320, 50});
    ~RMToastBannerView() override;
    const char* className() const override { return "RMToastBannerView"; }

    // All of the downloader's interface and the ads' background colour belong to the inner banner,
    // so listeners registered here hear from it.
    void addAdListener(RMAdListener* listener) override { mBannerView->addAdListener(listener); }
    void removeAdListener(RMAdListener* listener) override { mBannerView->removeAdListener(listener); }
    void asyncLoadNewBanner() override { mBannerView->asyncLoadNewBanner(); }
    void setLocationUpdateEnabled(bool enabled) override { mBannerView->setLocationUpdateEnabled(enabled); }
    bool isLocationUpdateEnabled() const override { return mBannerView->isLocationUpdateEnabled(); }
    RMAdSettings& adSettings() override { return mBannerView->adSettings(); }
    void setAdSettings(const RMAdSettings& settings) override { mBannerView->setAdSettings(settings); }
    bool autoReloadEnabled() const override { return mBannerView->autoReloadEnabled(); }
    void setAutoReloadEnabled(bool enabled) override { mBannerView->setAutoReloadEnabled(enabled); }
    int32_t autoReloadFrequency() const override { return mBannerView->autoReloadFrequency(); }
    void setAutoReloadFrequency(int32_t seconds) override { mBannerView->setAutoReloadFrequency(seconds); }
    // The inner banner's colour behind image ads, in place of the toast's own background colour.
    const platform::Color& backgroundColor() const { return mBannerView->backgroundColor(); }
    void setBackgroundColor(const platform::Color& color) { mBannerView->setBackgroundColor(color); }
    void showToast();
    void hideToast();

    void onReceiveAd(RMAdDownloaderProtocol& sender, const RMReceivedBanner& banner) override;
    void landingPageWillBeDisplayed() override;
    void landingPageHasBeenClosed() override;

    RMBannerView* mBannerView = nullptr;
    platform::Button* mCloseButton = nullptr;
    RMBannerViewDelegate* delegate = nullptr; // not owned
};
