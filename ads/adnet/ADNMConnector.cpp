#include "ads/adnet/ADNMConnector.h"

#include "ads/adnet/ADNMAdUnits.h"
#include "ads/adnet/ADNRequest.h"

ADNMAdNetworkConnectorImpl::ADNMAdNetworkConnectorImpl(ADNMDelegate* delegate, ADNMAdUnit& unit,
                                                       std::shared_ptr<ADNMConfig> config,
                                                       ADNMAdNetworkConfig networkConfig)
    : m_delegate(delegate), m_config(std::move(config)), m_networkConfig(std::move(networkConfig)) {
    if (auto* view = dynamic_cast<ADNMView*>(&unit))
        m_view = view;
    else
        m_interstitial = dynamic_cast<ADNMInterstitial*>(&unit);
    if (const auto* factory = ADNMAdapterRegistry::find(m_networkConfig.adapterClass))
        m_adapter = (*factory)(*this);
}

ADNMAdNetworkConnectorImpl::~ADNMAdNetworkConnectorImpl() {
    if (m_adapter)
        m_adapter->stopBeingDelegate();
    detach();
}

void ADNMAdNetworkConnectorImpl::detach() {
    m_delegate = nullptr;
    m_view = nullptr;
    m_interstitial = nullptr;
}

void ADNMAdNetworkConnectorImpl::askAdapterToStopBeingDelegate() {
    if (m_adapter)
        m_adapter->stopBeingDelegate();
}

void ADNMAdNetworkConnectorImpl::getAdFromAdapterWithType(int type) {
    if (m_adapter)
        m_adapter->getAdWithType(type);
}

void ADNMAdNetworkConnectorImpl::adapterDidReceiveAdView(ADNMAdNetworkAdapter& adapter,
                                                         platform::View* view) {
    if (fromOwnAdapter(adapter) && m_view)
        m_view->adNetworkConnectorDidReceiveAdView(*this, view);
}

void ADNMAdNetworkConnectorImpl::adapterDidFailAd(ADNMAdNetworkAdapter& adapter) {
    if (fromOwnAdapter(adapter) && m_view)
        m_view->adNetworkConnectorDidFailAd(*this);
}

void ADNMAdNetworkConnectorImpl::adapterDidReceiveInterstitial(ADNMAdNetworkAdapter& adapter) {
    if (fromOwnAdapter(adapter) && m_interstitial)
        m_interstitial->adNetworkConnectorDidReceiveInterstitial(*this);
}

void ADNMAdNetworkConnectorImpl::adapterDidFailInterstitial(ADNMAdNetworkAdapter& adapter) {
    if (fromOwnAdapter(adapter) && m_interstitial)
        m_interstitial->adNetworkConnectorDidFailInterstitial(*this);
}

void ADNMAdNetworkConnectorImpl::adapterWillPresentFullScreenModal(ADNMAdNetworkAdapter& adapter) {
    if (!fromOwnAdapter(adapter))
        return;
    if (m_view)
        m_view->showingModalView = true;
    if (m_delegate)
        m_delegate->gadmWillPresentFullScreenModal();
}

void ADNMAdNetworkConnectorImpl::adapterDidDismissFullScreenModal(ADNMAdNetworkAdapter& adapter) {
    if (!fromOwnAdapter(adapter))
        return;
    if (m_delegate)
        m_delegate->gadmDidDismissFullScreenModal();
    if (m_view)
        m_view->showingModalView = false;
}

void ADNMAdNetworkConnectorImpl::adapterWillPresentInterstitial(ADNMAdNetworkAdapter& adapter) {
    if (fromOwnAdapter(adapter) && m_delegate)
        m_delegate->gadmWillPresentInterstitial();
}

void ADNMAdNetworkConnectorImpl::adapterWillDismissInterstitial(ADNMAdNetworkAdapter& adapter) {
    if (fromOwnAdapter(adapter) && m_delegate)
        m_delegate->gadmWillDismissInterstitial();
}

void ADNMAdNetworkConnectorImpl::adapterDidDismissInterstitial(ADNMAdNetworkAdapter& adapter) {
    if (fromOwnAdapter(adapter) && m_delegate)
        m_delegate->gadmDidDismissInterstitial();
}

bool ADNMAdNetworkConnectorImpl::testMode() const {
    return m_delegate && m_delegate->gadmTestMode();
}

platform::ViewController* ADNMAdNetworkConnectorImpl::viewControllerForPresentingModalView() const {
    return m_delegate ? m_delegate->viewControllerForPresentingModalView() : nullptr;
}

std::optional<platform::Dictionary> ADNMAdNetworkConnectorImpl::additionalParameters() const {
    const ADNRequest* request = m_delegate ? m_delegate->userRequest() : nullptr;
    if (!request || !request->additionalParameters)
        return std::nullopt;
    auto mediation = request->additionalParameters->find("mediation");
    if (mediation == request->additionalParameters->end() || !mediation->second.isDictionary())
        return std::nullopt;
    std::string key = m_networkConfig.adapterClass;
    if (key.starts_with("ADNMAdapter"))
        key = key.substr(11);
    const platform::Value* entry = mediation->second.find(key);
    if (!entry || !entry->isDictionary())
        return std::nullopt;
    return entry->asDictionary();
}
