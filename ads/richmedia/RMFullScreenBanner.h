#pragma once

// A dimmed full-screen overlay with one medium-rectangle ad and a "Skip Ad" button; it goes away
// by itself after 5 s when no ad arrives, and stays until skipped when one does.

#include "ads/richmedia/RMActivityIndicator.h"
#include "ads/richmedia/RMBannerView.h"
#include "platform/foundation/Timer.h"

class RMFullScreenBanner : public platform::View, public RMAdListener, public RMBannerViewDelegate {
public:
    explicit RMFullScreenBanner(platform::Rect frame = {0, 0, 320, 480});
    ~RMFullScreenBanner() override;
    const char* className() const override { return "RMFullScreenBanner"; }

    // Fades out and leaves its superview; destroyed on the run loop's next turn.
    void dismissBanner();
    void removeTimer() { timer.invalidate(); }

    void onReceiveAd(RMAdDownloaderProtocol& sender, const RMReceivedBanner& banner) override;
    void landingPageHasBeenClosed() override { dismissBanner(); }

    RMBannerView* mBannerView = nullptr;
    platform::Button* skipButton = nullptr;
    RMActivityIndicator* spinner = nullptr;
    platform::Timer timer;
    RMBannerViewDelegate* delegate = nullptr; // not owned
};
