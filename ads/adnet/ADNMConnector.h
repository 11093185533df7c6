#pragma once

// One request to one mediated network: the connector stands between an ad unit and the
// network's adapter, hands the adapter the slot's data and passes the adapter's answers back,
// taking answers only from its own adapter. A network's banner that opens a full-screen view or
// leaves the application was clicked: the connector reports the click for its container.

#include "ads/adnet/ADNMConfig.h"
#include "platform/foundation/Date.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

class ADNMAdUnit;
class ADNMDelegate;
class ADNMView;
class ADNMInterstitial;
class ADNMAdNetworkConnectorImpl;

namespace platform {
class View;
class ViewController;
} // namespace platform

class ADNMAdNetworkAdapter {
public:
    virtual ~ADNMAdNetworkAdapter() = default;
    virtual void getAdWithType(int adType) = 0;
    virtual void stopBeingDelegate() = 0;
    virtual bool isBannerAnimationOK(int) { return true; }
    virtual std::string adapterVersion() const = 0;
    virtual void presentInterstitialFromRootViewController(platform::ViewController*) {}
};

class ADNMAdNetworkConnectorImpl {
public:
    ADNMAdNetworkConnectorImpl(ADNMDelegate* delegate, ADNMAdUnit& unit, std::shared_ptr<ADNMConfig> config,
                               ADNMAdNetworkConfig networkConfig);
    ~ADNMAdNetworkConnectorImpl();
    ADNMAdNetworkConnectorImpl(const ADNMAdNetworkConnectorImpl&) = delete;
    ADNMAdNetworkConnectorImpl& operator=(const ADNMAdNetworkConnectorImpl&) = delete;

    const ADNMAdNetworkConfig& networkConfig() const { return m_networkConfig; }
    ADNMAdNetworkAdapter* adapter() const { return m_adapter.get(); }
    void setGadmDelegate(ADNMDelegate* delegate) { m_delegate = delegate; }
    // The unit is gone or no longer wants this network's answers.
    void detach();

    void askAdapterToStopBeingDelegate();
    bool askAdapterIsBannerAnimationOK(int transition);
    void getAdFromAdapterWithType(int type);

    // From the adapter.
    void adapterDidReceiveAdView(ADNMAdNetworkAdapter& adapter, platform::View* view);
    void adapterDidFailAd(ADNMAdNetworkAdapter& adapter);
    void adapterDidReceiveInterstitial(ADNMAdNetworkAdapter& adapter);
    void adapterDidFailInterstitial(ADNMAdNetworkAdapter& adapter);
    void adapterWillPresentFullScreenModal(ADNMAdNetworkAdapter& adapter);
    void adapterWillLeaveApplication(ADNMAdNetworkAdapter& adapter);
    // The view's modal state changes only once the modal view is gone.
    void adapterWillDismissFullScreenModal(ADNMAdNetworkAdapter&) {}
    void adapterDidDismissFullScreenModal(ADNMAdNetworkAdapter& adapter);
    void adapterWillPresentInterstitial(ADNMAdNetworkAdapter& adapter);
    void adapterWillDismissInterstitial(ADNMAdNetworkAdapter& adapter);
    void adapterDidDismissInterstitial(ADNMAdNetworkAdapter& adapter);

    // The slot's user data, from the loader's request; a location only as the request sends it
    // (coarsened), and nothing of it without one.
    std::vector<std::string> userKeywords() const;
    std::optional<platform::Date> userBirthday() const;
    int32_t userGender() const;
    bool userHasLocation() const;
    std::string userLocationDescription() const;
    float userLatitude() const;
    float userLongitude() const;
    float userLocationAccuracyInMeters() const;
    // The container's bounds, the size a network's banner is made at; none for an interstitial.
    platform::Rect containerViewBounds() const;

    std::optional<std::string> publisherId() const { return m_networkConfig.pubId(); }
    const platform::Dictionary& credentials() const { return m_networkConfig.credentials; }
    bool testMode() const;
    platform::ViewController* viewControllerForPresentingModalView() const;
    // The network's own entry of the request's "mediation" extras, when it is a dictionary.
    std::optional<platform::Dictionary> additionalParameters() const;

private:
    bool fromOwnAdapter(const ADNMAdNetworkAdapter& adapter) const { return &adapter == m_adapter.get(); }

    ADNMDelegate* m_delegate;
    ADNMView* m_view = nullptr;
    ADNMInterstitial* m_interstitial = nullptr;
    std::shared_ptr<ADNMConfig> m_config;
    ADNMAdNetworkConfig m_networkConfig;
    std::unique_ptr<ADNMAdNetworkAdapter> m_adapter;
};
