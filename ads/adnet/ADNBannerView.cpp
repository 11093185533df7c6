#include "ads/adnet/ADNBannerView.h"

#include "platform/foundation/Log.h"

ADNBannerView::ADNBannerView(ADNFrame frame) : m_loader(std::make_unique<ADNObjectPrivate>(this, frame)) {}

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
