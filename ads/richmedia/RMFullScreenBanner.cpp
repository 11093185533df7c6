/*
 * Puts a dimmed overlay on screen that starts loading its ad while it is being constructed and
 * then decides when to leave. The constructor builds the spinner, the hidden skip button and the
 * ad view, starts the load and arms a 5 s timer. A successful onReceiveAd stops the timer and
 * reveals the button, while a failed one leaves the timer to run out. Timer, button and closed
 * landing page all end in dismissBanner.
 */
#include "ads/richmedia/RMFullScreenBanner.h"

#include "ads/richmedia/RMButtonImages.h"
#include "ads/richmedia/RMLogger.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewAnimation.h"

RMFullScreenBanner::RMFullScreenBanner(platform::Rect frame) : View(frame) {
    setBackgroundColor(platform::Color{0, 0, 0, 0.8});
    auto wait = std::make_unique<RMActivityIndicator>(
        platform::Point{frame.size.width / 2 - RMActivityIndicator::kSize / 2,
                        frame.size.height / 2 - RMActivityIndicator::kSize / 2});
    wait->setAccessibilityIdentifier("spinner");
    spinner = addSubview(std::move(wait));
    spinner->startAnimating();
    auto skip = std::make_unique<platform::Button>(platform::Rect{10, 380, 300, 46});
    skip->setTitle("Skip Ad");
    skip->setTitleColor(platform::Color::whiteColor());
    skip->setBackgroundImage(rmbuttonimages::skipButtonBackground());
    skip->setAccessibilityIdentifier("skipButton");
    skip->setHidden(true);
    skip->addTarget(
        this, [this](platform::Control&) { dismissBanner(); }, platform::ControlEvent::TouchUpInside);
    skipButton = addSubview(std::move(skip));
    auto inner = std::make_unique<RMBannerView>(1);
    inner->adSettings().adType = 0;
    // Listener and delegate are set before asyncLoadNewBanner, so the outcome of this first load
    // is reported here.
    inner->addAdListener(this);
    inner->delegate = this;
    inner->animationType = 5;
    platform::Size size = inner->frame().size;
    // Centres the ad view by its own size: one of 300 by 250 in a 320 by 480 frame gets its origin
    // at 10, 115.
    inner->setFrame({frame.size.width / 2 - size.width / 2, frame.size.height / 2 - size.height / 2,
                     size.width, size.height});
    mBannerView = addSubview(std::move(inner));
    mBannerView->asyncLoadNewBanner();
    timer = platform::Timer::scheduled(5.0, false, [this] { dismissBanner(); });
    setAlpha(0.0);
    platform::ViewAnimation::animate({.name = "fadeIn", .duration = 0.4, .owner = this},
                                     [this] { setAlpha(1.0); });
}

RMFullScreenBanner::~RMFullScreenBanner() {
    // The timer and the animations hold a bare this, so both must be stopped before the object
    // goes.
    timer.invalidate();
    platform::ViewAnimation::cancelAnimations(this);
}

void RMFullScreenBanner::onReceiveAd(RMAdDownloaderProtocol&, const RMReceivedBanner& banner) {
    if (banner.status == 1) {
        RMLogger::info("Error at banner request: " + banner.errorMessage);
        return; // the timer takes the overlay away
    }
    skipButton->setHidden(false);
    spinner->stopAnimating();
    removeTimer();
}

void RMFullScreenBanner::dismissBanner() {
    timer.invalidate();
    platform::ViewAnimation::animate({.name = "fadeOut", .duration = 0.4, .owner = this},
                                     [this] { setAlpha(0.0); });
    // A second call, or one for an overlay that was never added, ends here because there is
    // nothing to remove.
    if (!superview())
        return;
    // Out of the screen now; gone once the call that asked for it has returned.
    std::shared_ptr<platform::View> self = removeFromSuperview();
    // The empty task exists for its capture, which holds a reference until the run loop has run
    // it. The skip button's own handler can be the caller, and it must not lose its button midway.
    if (self)
        platform::RunLoop::performOnMain([self] {});
}
