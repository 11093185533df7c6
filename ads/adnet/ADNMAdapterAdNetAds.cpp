/*
 * Turns a mediation request for an ad type into a load of the SDK's own banner or interstitial,
 * and passes what that ad reports back to the connector. A load starts in getAdWithType, which
 * builds the request and the ad and makes this object the ad's delegate; the outcome comes back
 * through the delegate callbacks, which forward it with this adapter as the sender. The callbacks
 * and the getters that need the connector test it for null first, and the ads stay owned here
 * while others use them by plain pointer.
 */
#include "ads/adnet/ADNMAdapterAdNetAds.h"

#include "ads/adnet/ADNBannerView.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNInterstitial.h"
#include "ads/adnet/ADNObjectPrivate.h"
#include "ads/adnet/ADNRequest.h"
#include "platform/foundation/Device.h"

ADNMAdapterAdNetAds::ADNMAdapterAdNetAds(ADNMAdNetworkConnectorImpl& connector) : m_connector(&connector) {}

// The delegates are cleared in the body because the owned ads are destroyed after it, as members;
// an ad that reported something while going away would otherwise call into a half-destroyed
// adapter.
ADNMAdapterAdNetAds::~ADNMAdapterAdNetAds() {
    stopBeingDelegate();
    m_connector = nullptr;
}

std::string ADNMAdapterAdNetAds::adapterVersion() const {
    return ADNRequest::sdkVersion();
}

std::optional<std::string> ADNMAdapterAdNetAds::publisherId() const {
    return m_connector ? m_connector->publisherId() : std::nullopt;
}

platform::Size ADNMAdapterAdNetAds::actualAdSize() const {
    if (!m_banner)
        return {};
    return m_banner->frame().size;
}

// Without a connector, or outside test mode, the request goes out as constructed, with no test
// device set.
ADNRequest ADNMAdapterAdNetAds::setupRequest() const {
    ADNRequest request;
    if (m_connector && m_connector->testMode()) {
        // The phone names its model "iPhone Simulator" where its hardware is the computer's.
        const std::string& machine = platform::Device::current().model;
        const bool simulator = machine == "i386" || machine == "x86_64";
        request.testDevices = std::vector<std::string>{
            simulator ? std::string("Simulator") : ADNIdentifierUtilities::deviceIdentifierOrSimulator()};
    }
    return request;
}

// Asking again for the same kind of ad replaces, and so destroys, the earlier one. A missing
// publisher id becomes an empty ad unit, not a failure here.
void ADNMAdapterAdNetAds::getAdWithType(int adType) {
    ADNRequest request = setupRequest();
    std::string unit = publisherId().value_or("");
    if (adType == ADNMConfig::kInterstitial) {
        m_interstitial = std::make_unique<ADNInterstitial>();
        m_interstitial->loader().refusesMediation = true;
        m_interstitial->loader().adUnitID = unit;
        // Set before loading, so that an answer given during loadRequest still reaches this
        // adapter. The request is a local, so its address holds only until this method returns.
        m_interstitial->setDelegate(this);
        m_interstitial->loadRequest(&request);
        return;
    }
    // Made at the container's size, so that the ad's request names the slot it fills.
    platform::Rect bounds = m_connector ? m_connector->containerViewBounds() : platform::Rect{};
    m_banner = std::make_unique<ADNBannerView>(
        ADNFrame{float(bounds.x()), float(bounds.y()), float(bounds.width()), float(bounds.height())});
    m_banner->loader().refusesMediation = true;
    m_banner->loader().adUnitID = unit;
    m_banner->loader().rootViewController =
        m_connector ? m_connector->viewControllerForPresentingModalView() : nullptr;
    m_banner->setDelegate(this);
    m_banner->loadRequest(&request);
}

// Cuts the callbacks but keeps the ads: a banner already handed out by pointer stays valid until
// the adapter goes or loads another.
void ADNMAdapterAdNetAds::stopBeingDelegate() {
    if (m_banner)
        m_banner->setDelegate(nullptr);
    if (m_interstitial)
        m_interstitial->setDelegate(nullptr);
}

void ADNMAdapterAdNetAds::presentInterstitialFromRootViewController(platform::ViewController* controller) {
    if (m_interstitial)
        m_interstitial->presentFromRootViewController(controller);
}

// The banner goes on as a plain pointer while m_banner keeps owning it, so the receiver must not
// delete it.
void ADNMAdapterAdNetAds::adViewDidReceiveAd(ADNBannerView* banner) {
    if (m_connector)
        m_connector->adapterDidReceiveAdView(*this, banner);
}

// The error's details stop here; the connector learns just that this adapter failed.
void ADNMAdapterAdNetAds::adViewDidFailToReceiveAdWithError(ADNBannerView*, const ADNRequestError&) {
    if (m_connector)
        m_connector->adapterDidFailAd(*this);
}

void ADNMAdapterAdNetAds::adViewWillPresentScreen(ADNBannerView*) {
    if (m_connector)
        m_connector->adapterWillPresentFullScreenModal(*this);
}

void ADNMAdapterAdNetAds::adViewWillLeaveApplication(ADNBannerView*) {
    if (m_connector)
        m_connector->adapterWillLeaveApplication(*this);
}

void ADNMAdapterAdNetAds::adViewWillDismissScreen(ADNBannerView*) {
    if (m_connector)
        m_connector->adapterWillDismissFullScreenModal(*this);
}

void ADNMAdapterAdNetAds::adViewDidDismissScreen(ADNBannerView*) {
    if (m_connector)
        m_connector->adapterDidDismissFullScreenModal(*this);
}

void ADNMAdapterAdNetAds::interstitialDidReceiveAd(ADNInterstitial*) {
    if (m_connector)
        m_connector->adapterDidReceiveInterstitial(*this);
}

void ADNMAdapterAdNetAds::interstitialDidFailToReceiveAdWithError(ADNInterstitial*, const ADNRequestError&) {
    if (m_connector)
        m_connector->adapterDidFailInterstitial(*this);
}

void ADNMAdapterAdNetAds::interstitialWillPresentScreen(ADNInterstitial*) {
    if (m_connector)
        m_connector->adapterWillPresentInterstitial(*this);
}

void ADNMAdapterAdNetAds::interstitialWillDismissScreen(ADNInterstitial*) {
    if (m_connector)
        m_connector->adapterWillDismissInterstitial(*this);
}

void ADNMAdapterAdNetAds::interstitialDidDismissScreen(ADNInterstitial*) {
    if (m_connector)
        m_connector->adapterDidDismissInterstitial(*this);
}
