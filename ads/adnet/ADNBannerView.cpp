/*
 * Shows the web view of a loader that the private-object registry holds under the banner's
 * address. The constructor registers the loader before anything calls loader(); delegate changes
 * and load requests are then forwarded to it. The destructor reverses this, telling the loader
 * first and removing it from the registry last.
 */
#include "ads/adnet/ADNBannerView.h"

#include "ads/adnet/ADNPrivateUtilities.h"
#include "platform/foundation/Log.h"
#include "platform/ui/InterfaceLoader.h"

ADNBannerView::ADNBannerView(ADNFrame frame) : ADNBannerView(frame, nullptr) {}

ADNBannerView::ADNBannerView(ADNFrame frame, std::unique_ptr<ADNObjectPrivate> loader)
    : platform::View(platform::Rect{frame.x, frame.y, frame.w, frame.h}) {
    std::shared_ptr<ADNObjectPrivate> made(loader ? std::move(loader)
                                                  : std::make_unique<ADNObjectPrivate>(this, frame));
    // loader() dereferences what the registry returns, so it may be used only from here on.
    ADNPrivateUtilities::setPrivateObject(std::move(made), this);
    setBackgroundColor(platform::Color::clearColor());
    if (ADNWebView* webView = this->loader().webView())
        addHostedSubview(*webView);
}

void ADNBannerView::registerInInterfaces() {
    platform::InterfaceLoader::registerClass("ADNBannerView",
                                             [] { return std::make_unique<ADNBannerView>(); });
}

void ADNBannerView::setAlpha(double alpha) {
    // An alpha of 0.3, for example, is passed on as 1.
    platform::View::setAlpha(alpha == 0 ? 0.0 : 1.0);
}

void ADNBannerView::setFrame(platform::Rect frame) {
    platform::View::setFrame(frame);
    // The ad fills the banner, unless a full-screen canvas has it for now.
    auto loader = privateLoader();
    // The null test covers a frame set while no loader is registered; the superview test leaves a
    // web view hosted elsewhere at its own size.
    if (ADNWebView* webView = loader ? loader->webView() : nullptr; webView && webView->superview() == this)
        webView->setFrame(bounds());
}

ADNBannerView::~ADNBannerView() {
    // The loader may outlive the banner for the rest of this run-loop turn (a listener that
    // drops the banner while it is called).
    loader().bannerWillGo();
    ADNPrivateUtilities::removePrivateObjectForKey(this);
}

std::shared_ptr<ADNObjectPrivate> ADNBannerView::privateLoader() const {
    return ADNPrivateUtilities::privateObjectForKey<ADNObjectPrivate>(this);
}

void ADNBannerView::setDelegate(ADNBannerViewDelegate* delegate) {
    loader().delegateManager().bannerDelegate = delegate;
    loader().delegateManager().adView = this;
}

void ADNBannerView::loadRequest(const ADNRequest* request) {
    // Without a controller the request never reaches the loader; the delegate manager hears
    // kInvalidRequest instead.
    if (!loader().rootViewController) {
        platform::log(
            "<AdNet> Must set the rootViewController property of ADNBannerView before calling loadRequest:");
        loader().delegateManager().didFailToReceiveAdWithError(
            ADNRequestError::errorWithCode(ADNRequestError::kInvalidRequest, request));
        return;
    }
    loader().loadRequest(request);
}
