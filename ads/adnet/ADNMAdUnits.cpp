#include "ads/adnet/ADNMAdUnits.h"

#include "ads/adnet/ADNMConnector.h"

ADNMView::ADNMView(platform::Rect frame, std::shared_ptr<ADNMConfig> config, ADNMDelegate* delegate)
    : platform::View(frame), m_delegate(delegate),
      m_adManager(std::make_unique<ADNMAdManager>(delegate, std::move(config), this)) {
    setTag(kContainerTag);
    setBackgroundColor(platform::Color::clearColor());
}

platform::View* ADNMView::currentAd() const {
    for (platform::View* child : subviews())
        if (child->tag() == kAdViewTag)
            return child;
    return nullptr;
}

ADNMView::~ADNMView() {
    m_adManager->setDelegate(nullptr);
    m_adManager->setAdUnit(nullptr);
}

void ADNMView::setDelegate(ADNMDelegate* delegate) {
    m_delegate = delegate;
    m_adManager->setDelegate(delegate);
}

void ADNMView::notifyDelegateOfErrorWithCode(int code, const std::string& description) {
    m_adManager->lastError = ADNMError{code, description};
    if (m_delegate)
        m_delegate->gadmDidFailToReceiveAd(*this, false);
}

void ADNMView::gadmDidBecomeReachable() {
    if (m_delegate)
        m_delegate->gadmDidFailToReceiveAd(*this, true);
}

void ADNMView::getAdType(int type, ADNMAdNetworkConnectorImpl& connector) {
    if (type != ADNMConfig::kInterstitial)
        connector.getAdFromAdapterWithType(type);
}

void ADNMView::adNetworkConnectorDidReceiveAdView(ADNMAdNetworkConnectorImpl& connector,
                                                  platform::View* view) {
    m_adManager->adRequestReturnsFromConnector(connector);
    if (&connector != m_adManager->currConnector())
        return;
    ++m_numAdsLoaded;
    m_later.performAfterDelay(0, [this, view] { transitionToView(view); });
    m_adManager->endRequest();
    m_adManager->reportExImpression(connector.networkConfig().nid, m_numAdsLoaded >= 2);
    if (m_delegate)
        m_delegate->gadmDidReceiveAd(*this);
}

void ADNMView::adNetworkConnectorDidFailAd(ADNMAdNetworkConnectorImpl& connector) {
    m_adManager->adRequestReturnsFromConnector(connector);
    if (&connector != m_adManager->currConnector())
        return;
    m_adManager->endRequest();
    if (m_adManager->prioritizedAdNetCfgs().empty()) {
        m_adManager->reportNoFill();
        notifyDelegateOfErrorWithCode(120, "No more ad networks to roll over");
        return;
    }
    m_adManager->checkAdManagerReachability();
}

void ADNMView::transitionToView(platform::View* view) {
    platform::View* old = currentAd();
    if (!view || view == old)
        return;
    if (old)
        old->removeFromSuperview(); // the adapter keeps it; it only leaves the container
    view->setTag(kAdViewTag);
    view->setFrame(platform::Rect{0, 0, frame().width(), frame().height()});
    addHostedSubview(*view);
    if (m_delegate)
        m_delegate->gadmDidAnimateToNewAdIn(*this);
}

void ADNMView::userDidTap() {
    if (auto* connector = m_adManager->currConnector())
        m_adManager->reportExClick(connector->networkConfig().nid, m_numAdsLoaded >= 2);
}

ADNMInterstitial::ADNMInterstitial(std::shared_ptr<ADNMConfig> config, ADNMDelegate* delegate)
    : m_delegate(delegate), m_adManager(std::make_unique<ADNMAdManager>(delegate, std::move(config), this)) {}

ADNMInterstitial::~ADNMInterstitial() {
    m_adManager->setDelegate(nullptr);
    m_adManager->setAdUnit(nullptr);
}

void ADNMInterstitial::setDelegate(ADNMDelegate* delegate) {
    m_delegate = delegate;
    m_adManager->setDelegate(delegate);
}

void ADNMInterstitial::notifyDelegateOfErrorWithCode(int code, const std::string& description) {
    m_adManager->lastError = ADNMError{code, description};
    if (m_delegate)
        m_delegate->gadmDidFailToReceiveInterstitial(*this, false);
}

void ADNMInterstitial::gadmDidBecomeReachable() {
    if (m_delegate)
        m_delegate->gadmDidFailToReceiveInterstitial(*this, true);
}

void ADNMInterstitial::getAdType(int type, ADNMAdNetworkConnectorImpl& connector) {
    if (type == ADNMConfig::kInterstitial)
        connector.getAdFromAdapterWithType(type);
}

void ADNMInterstitial::presentFromRootViewController(platform::ViewController* controller) {
    if (auto* connector = m_adManager->currConnector(); connector && connector->adapter())
        connector->adapter()->presentInterstitialFromRootViewController(controller);
}

void ADNMInterstitial::adNetworkConnectorDidReceiveInterstitial(ADNMAdNetworkConnectorImpl& connector) {
    m_adManager->adRequestReturnsFromConnector(connector);
    if (&connector != m_adManager->currConnector())
        return;
    m_adManager->endRequest();
    m_adManager->reportExImpression(connector.networkConfig().nid, false);
    if (m_delegate)
        m_delegate->gadmDidReceiveInterstitial(*this);
}

void ADNMInterstitial::adNetworkConnectorDidFailInterstitial(ADNMAdNetworkConnectorImpl& connector) {
    m_adManager->adRequestReturnsFromConnector(connector);
    if (&connector != m_adManager->currConnector())
        return;
    m_adManager->endRequest();
    if (m_adManager->prioritizedAdNetCfgs().empty()) {
        m_adManager->reportNoFill();
        notifyDelegateOfErrorWithCode(120, "No more ad networks to roll over");
        return;
    }
    m_adManager->checkAdManagerReachability();
}
