#include "ads/adnet/ADNBannerView.h"

#include "platform/foundation/Log.h"

ADNBannerView::ADNBannerView(ADNFrame frame) : ADNBannerView(frame, nullptr) {}

ADNBannerView::ADNBannerView(ADNFrame frame, std::unique_ptr<ADNObjectPrivate> loader)
    : platform::View(platform::Rect{frame.x, frame.y, frame.w, frame.h}),
      m_loader(loader ? std::move(loader) : std::make_unique<ADNObjectPrivate>(this, frame)) {
    setBackgroundColor(platform::Color::clearColor());
    if (ADNWebView* webView = m_loader->webView())
        addHostedSubview(*webView);
}

ADNBannerView::~ADNBannerView() {
    m_loader->cancelPendingActions();
}

void ADNBannerView::setDelegate(ADNBannerViewDelegate* delegate) {
    m_loader->delegateManager().bannerDelegate = delegate;
    m_loader->delegateManager().adView = this;
}

void ADNBannerView::loadRequest(const ADNRequest* request) {
    if (!m_loader->rootViewController) {
        platform::log(
            "<AdNet> Must set the rootViewController property of ADNBannerView before calling loadRequest:");
        m_loader->delegateManager().didFailToReceiveAdWithError(
            ADNRequestError::errorWithCode(ADNRequestError::kInvalidRequest, request));
        return;
    }
    m_loader->loadRequest(request);
}
