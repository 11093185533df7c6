/*
 * Relays calls between one network's adapter and the ad unit that asked for it. Requests go down
 * to the adapter, if one was made; its reports come back up, must pass fromOwnAdapter, and go on
 * to the view, the interstitial or the delegate. User data is not cached here: each getter asks
 * the delegate at the moment of the call. The unit and delegate pointers are borrowed and detach()
 * can clear them, so each use tests them first and the getters fall back to empty or zero values.
 */
#include "ads/adnet/ADNMConnector.h"

#include "ads/adnet/ADNMAdUnits.h"
#include "ads/adnet/ADNRequest.h"

ADNMAdNetworkConnectorImpl::ADNMAdNetworkConnectorImpl(ADNMDelegate* delegate, ADNMAdUnit& unit,
                                                       std::shared_ptr<ADNMConfig> config,
                                                       ADNMAdNetworkConfig networkConfig)
    : m_delegate(delegate), m_config(std::move(config)), m_networkConfig(std::move(networkConfig)) {
    // At most one of m_view and m_interstitial is set, and the reports below test them, so a
    // banner answer on an interstitial's connector is dropped, and the reverse.
    if (auto* view = dynamic_cast<ADNMView*>(&unit))
        m_view = view;
    else
        m_interstitial = dynamic_cast<ADNMInterstitial*>(&unit);
    // This comes last because the factory receives this connector and may already read its
    // configuration and user data. Until the factory returns, m_adapter is null, so a report made
    // from inside it fails fromOwnAdapter and is dropped. A name without a factory leaves
    // m_adapter null, and the requests below then do nothing.
    if (const auto* factory = ADNMAdapterRegistry::find(m_networkConfig.adapterClass))
        m_adapter = (*factory)(*this);
}

ADNMAdNetworkConnectorImpl::~ADNMAdNetworkConnectorImpl() {
    // The adapter is told to stop while the pointers are still set. They are cleared before the
    // members are destroyed, so an adapter that reports from its own destructor reaches neither
    // unit nor delegate.
    if (m_adapter)
        m_adapter->stopBeingDelegate();
    detach();
}

// Only the borrowed pointers are cleared; the adapter stays alive. Its later reports go nowhere,
// and its queries get defaults such as no keywords, gender 0 and no test mode.
void ADNMAdNetworkConnectorImpl::detach() {
    m_delegate = nullptr;
    m_view = nullptr;
    m_interstitial = nullptr;
}

void ADNMAdNetworkConnectorImpl::askAdapterToStopBeingDelegate() {
    if (m_adapter)
        m_adapter->stopBeingDelegate();
}

bool ADNMAdNetworkConnectorImpl::askAdapterIsBannerAnimationOK(int transition) {
    // Without an adapter the answer is false, whereas an adapter that does not override the
    // question says true.
    return m_adapter && m_adapter->isBannerAnimationOK(transition);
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

// For a banner, the modal flag is set and the click counted before the delegate hears of the
// screen. An interstitial has no m_view, so only the delegate is told.
void ADNMAdNetworkConnectorImpl::adapterWillPresentFullScreenModal(ADNMAdNetworkAdapter& adapter) {
    if (!fromOwnAdapter(adapter))
        return;
    if (m_view) {
        m_view->showingModalView = true;
        m_view->userDidTap();
    }
    if (m_delegate)
        m_delegate->gadmWillPresentFullScreenModal();
}

void ADNMAdNetworkConnectorImpl::adapterWillLeaveApplication(ADNMAdNetworkAdapter& adapter) {
    if (fromOwnAdapter(adapter) && m_view)
        m_view->userDidTap();
}

// Reverses the order of the opening: the delegate is called while showingModalView is still true.
// m_view is tested after that call, so a detach() made during it leaves no flag to reset.
void ADNMAdNetworkConnectorImpl::adapterDidDismissFullScreenModal(ADNMAdNetworkAdapter& adapter) {
    if (!fromOwnAdapter(adapter))
        return;
    if (m_delegate)
        m_delegate->gadmDidDismissFullScreenModal();
    if (m_view)
        m_view->showingModalView = false;
}

// The three interstitial screen events depend on the delegate alone; they do not touch
// m_interstitial.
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

namespace {

// The location only when it holds coordinates.
const ADNLocation* preciseLocationOf(ADNMDelegate* delegate) {
    const ADNLocation* location = delegate ? delegate->userLocation() : nullptr;
    return location && location->isPreciseLocation() ? location : nullptr;
}

} // namespace

std::vector<std::string> ADNMAdNetworkConnectorImpl::userKeywords() const {
    return m_delegate ? m_delegate->userKeywords() : std::vector<std::string>();
}

std::optional<platform::Date> ADNMAdNetworkConnectorImpl::userBirthday() const {
    return m_delegate ? m_delegate->userBirthday() : std::nullopt;
}

int32_t ADNMAdNetworkConnectorImpl::userGender() const {
    return m_delegate ? m_delegate->userGender() : 0;
}

bool ADNMAdNetworkConnectorImpl::userHasLocation() const {
    return preciseLocationOf(m_delegate) != nullptr;
}

// Uses the delegate's location directly, not preciseLocationOf, so a location without coordinates
// still yields its text here while userHasLocation() is false.
std::string ADNMAdNetworkConnectorImpl::userLocationDescription() const {
    const ADNLocation* location = m_delegate ? m_delegate->userLocation() : nullptr;
    return location ? location->description() : std::string();
}

// 0.0 is also a real latitude, so a caller has to ask userHasLocation() to tell "on the equator"
// from "no location". The same holds for the longitude.
float ADNMAdNetworkConnectorImpl::userLatitude() const {
    const ADNLocation* location = preciseLocationOf(m_delegate);
    return location ? location->latitude() : 0.0f;
}

float ADNMAdNetworkConnectorImpl::userLongitude() const {
    const ADNLocation* location = preciseLocationOf(m_delegate);
    return location ? location->longitude() : 0.0f;
}

float ADNMAdNetworkConnectorImpl::userLocationAccuracyInMeters() const {
    const ADNLocation* location = preciseLocationOf(m_delegate);
    return location ? location->accuracy() : 0.0f;
}

// An empty rectangle also comes back once the connector is detached.
platform::Rect ADNMAdNetworkConnectorImpl::containerViewBounds() const {
    return m_view ? m_view->bounds() : platform::Rect{};
}

std::optional<platform::Dictionary> ADNMAdNetworkConnectorImpl::additionalParameters() const {
    std::optional<platform::Dictionary> mediation =
        m_delegate ? m_delegate->additionalMediationParameters() : std::nullopt;
    if (!mediation)
        return std::nullopt;
    // The extras are keyed by the adapter's name without its 11-character prefix:
    // "ADNMAdapterAdNetAds" looks up "AdNetAds". A name without the prefix is looked up whole.
    std::string key = m_networkConfig.adapterClass;
    if (key.starts_with("ADNMAdapter"))
        key = key.substr(11);
    auto found = mediation->find(key);
    if (found == mediation->end() || !found->second.isDictionary())
        return std::nullopt;
    return found->second.asDictionary();
}
