/*
 * Slides an ad view up into place when an ad arrives and back down when one fails or the user
 * closes it. The view starts hidden, with the ad view parked just below its frame. onReceiveAd
 * picks showToast or hideToast by the banner's status and by whether the toast is hidden, so the
 * hidden flag serves as the state.
 */
#include "ads/richmedia/RMToastBannerView.h"

#include "ads/richmedia/RMButtonImages.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewAnimation.h"

RMToastBannerView::RMToastBannerView(platform::Rect frame) : View(frame) {
    // The top edge is one frame height down: in a frame 50 high, the ad view covers 50 to 100.
    auto inner = std::make_unique<RMBannerView>(
        platform::Rect{0, frame.size.height, frame.size.width, frame.size.height});
    inner->animationType = 5;
    inner->delegate = this;
    inner->addAdListener(this);
    mBannerView = addSubview(std::move(inner));
    auto close = std::make_unique<platform::Button>(platform::Rect{frame.size.width - 30, 0, 30, 30});
    close->setImage(rmbuttonimages::closeButton());
    close->setAccessibilityIdentifier("toastCloseButton");
    close->addTarget(
        this, [this](platform::Control&) { hideToast(); }, platform::ControlEvent::TouchUpInside);
    mCloseButton = addSubview(std::move(close));
    setHidden(true);
}

RMToastBannerView::~RMToastBannerView() {
    // The completion callbacks use this and must not run after it is gone.
    platform::ViewAnimation::cancelAnimations(this);
}

void RMToastBannerView::showToast() {
    // Unhidden before the animation starts, or the slide would not be seen.
    setHidden(false);
    RMBannerView* inner = mBannerView;
    platform::Button* close = mCloseButton;
    platform::ViewAnimation::animate(
        {.name = "showToast", .duration = 0.3, .owner = this},
        [inner, close] {
            // Only y changes; x and the size stay as they are.
            platform::Rect f = inner->frame();
            inner->setFrame({f.origin.x, 16, f.size.width, f.size.height});
            close->setAlpha(1.0);
        },
        [this](bool) {
            bringSubviewToFront(*mCloseButton);
            mBannerView->animationType = 2;
            mBannerView->animationDirection = 3;
        });
}

void RMToastBannerView::hideToast() {
    RMBannerView* inner = mBannerView;
    platform::Button* close = mCloseButton;
    double height = frame().size.height;
    platform::ViewAnimation::animate(
        {.name = "hideToast", .duration = 0.3, .owner = this},
        [inner, close, height] {
            platform::Rect f = inner->frame();
            inner->setFrame({f.origin.x, height, f.size.width, f.size.height});
            close->setAlpha(0.0);
        },
        [this](bool) {
            // Hiding waits for the end of the slide, so the movement stays visible.
            setHidden(true);
            mBannerView->animationType = 5;
        });
}

// A success while the toast is shown leaves it in place without a second slide, and an error while
// it is hidden does nothing.
void RMToastBannerView::onReceiveAd(RMAdDownloaderProtocol&, const RMReceivedBanner& banner) {
    if (banner.status == 1) {
        if (!isHidden())
            hideToast();
    } else if (isHidden()) {
        showToast();
    }
}

void RMToastBannerView::landingPageWillBeDisplayed() {
    // Hides at once, without the slide. Closing the landing page does not bring the toast back;
    // the next successful ad does.
    setHidden(true);
    if (delegate)
        delegate->landingPageWillBeDisplayed();
}

void RMToastBannerView::landingPageHasBeenClosed() {
    if (delegate)
        delegate->landingPageHasBeenClosed();
}
