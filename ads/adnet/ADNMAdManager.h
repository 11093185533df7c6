#pragma once

// Mediation: the manager asks the networks of a mediation reply one after another until one
// fills, through one connector per request, and reports impressions, clicks and no-fills to the
// mediation metrics service (each ping its own fetch, so none cancels another).
//
//   build cycle -> makeAdRequest (requesting) -> the unit's connector answers
//     filled: endRequest, impression ping          failed: endRequest, roll over to the next
//     no network left: no-fill ping, error 120 to the ad unit
//
// A network that does not answer within kAnswerTimeout counts as failed, and its adapter stops
// hearing from it; so one lost answer can neither stall the cycle nor keep its adapter out of
// every later cycle.
//
// Before it rolls over to the next network after a failed one, the manager probes the ad
// server's host (ADNMNetworkReachabilityWrapper); a new request drops a probe still running.

#include "ads/adnet/ADNMConfig.h"
#include "ads/adnet/ADNMNetworkReachabilityWrapper.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Timer.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ADNMAdManager;
class ADNMAdNetworkConnectorImpl;
class ADNMDelegate;
class ADNLocation;

namespace platform {
class ViewController;
}

class ADNMAdUnit {
public:
    virtual ~ADNMAdUnit() = default;
    // Not owned; the manager and its connectors are handed it too.
    virtual void setDelegate(ADNMDelegate* delegate) = 0;
    virtual ADNMDelegate* delegate() const = 0;
    virtual ADNMAdManager& adManager() = 0;
    virtual void notifyDelegateOfError(ADNMError error) = 0;
    virtual void notifyDelegateOfErrorWithCode(int code, const std::string& description) = 0;
    virtual void gadmDidBecomeReachable() = 0;
    virtual void rollOver() = 0;
    virtual void getAdType(int type, ADNMAdNetworkConnectorImpl& connector) = 0;
    virtual bool canGetCreative() const = 0;
    virtual bool adExists() const = 0;
    // The connector's network did not answer in time.
    virtual void connectorDidTimeOut(ADNMAdNetworkConnectorImpl& connector) = 0;
};

class ADNMDelegate {
public:
    virtual ~ADNMDelegate() = default;
    // Required: a unit cannot present a network's screens without it, so a delegate that lacks it
    // is refused when it is compiled rather than when a container is made.
    virtual platform::ViewController* viewControllerForPresentingModalView() = 0;
    virtual std::string gadmApplicationKey() = 0;
    // The user's data for the networks; none of it by default.
    virtual std::vector<std::string> userKeywords() { return {}; }
    virtual const ADNLocation* userLocation() { return nullptr; }
    virtual std::optional<platform::Date> userBirthday() { return std::nullopt; }
    virtual int32_t userGender() { return 0; }
    // The parameters for each network, under the adapter's name less "ADNMAdapter".
    virtual std::optional<platform::Dictionary> additionalMediationParameters() { return std::nullopt; }
    virtual bool gadmTestMode() { return false; }
    virtual void gadmDidReceiveAd(ADNMAdUnit&) {}
    virtual void gadmDidFailToReceiveAd(ADNMAdUnit&, bool /*usingBackup*/) {}
    virtual void gadmDidReceiveInterstitial(ADNMAdUnit&) {}
    virtual void gadmDidFailToReceiveInterstitial(ADNMAdUnit&, bool /*usingBackup*/) {}
    virtual void gadmWillPresentInterstitial() {}
    virtual void gadmWillDismissInterstitial() {}
    virtual void gadmDidDismissInterstitial() {}
    virtual void gadmWillPresentFullScreenModal() {}
    virtual void gadmDidDismissFullScreenModal() {}
    virtual void gadmDidAnimateToNewAdIn(ADNMAdUnit&) {}
    // The mediation configuration a unit is working with, and a note that ads are switched off
    // for the slot; nothing is done with either by default.
    virtual void gadmDidReceiveConfig(const ADNMConfig&) {}
    virtual void gadmReceivedNotificationAdsAreOff(const platform::Value& /*notification*/) {}
    virtual std::optional<std::string> gadmImpMetricURL() { return std::nullopt; }
    virtual std::optional<std::string> gadmClickMetricURL() { return std::nullopt; }
    // Where the configuration is fetched from; none by default.
    virtual std::optional<std::string> gadmConfigURL() { return std::nullopt; }
};

class ADNMAdManager : private ADNMNetworkReachabilityDelegate {
public:
    // Sends a metric ping in place of the manager's own fetch, for every manager; none restores
    // the fetch.
    using TrackURLOverride = std::function<void(ADNMAdManager&, const std::string& url)>;
    static void overrideTrackURLWithBlock(TrackURLOverride block);

    static constexpr double kAnswerTimeout = 60.0;

    ADNMAdManager(ADNMDelegate* delegate, std::shared_ptr<ADNMConfig> config, ADNMAdUnit* adUnit);
    ~ADNMAdManager() override;
    ADNMAdManager(const ADNMAdManager&) = delete;
    ADNMAdManager& operator=(const ADNMAdManager&) = delete;

    ADNMDelegate* delegate() const { return m_delegate; }
    void setDelegate(ADNMDelegate* delegate);
    const std::shared_ptr<ADNMConfig>& config() const { return m_config; }
    void setConfig(std::shared_ptr<ADNMConfig> config) { m_config = std::move(config); }
    void setAdUnit(ADNMAdUnit* unit) { m_adUnit = unit; }

    void buildPrioritizedAdNetCfgsAndMakeRequest();
    void makeAdRequest();
    void rollOver();
    void checkAdManagerReachability();
    void adRequestReturnsFromConnector(ADNMAdNetworkConnectorImpl& connector);

    void reportExImpression(const std::string& networkId, bool isRefresh);
    void reportExClick(const std::string& networkId, bool isRefresh);
    void reportNoFill();
    bool minimumRefreshIntervalHasElapsed() const;

    const std::vector<ADNMAdNetworkConfig>& prioritizedAdNetCfgs() const { return m_prioritized; }
    // The network to ask next; null when none is left.
    const ADNMAdNetworkConfig* nextNetworkCfgByPriority() const {
        return m_prioritized.empty() ? nullptr : &m_prioritized.front();
    }
    ADNMAdNetworkConnectorImpl* currConnector() const { return m_currConnector.get(); }
    ADNMAdNetworkConnectorImpl* lastConnector() const { return m_lastConnector.get(); }
    void forgetLastConnector();
    size_t pendingConnectorCount() const { return m_pendingConnectors.size(); }

    // Kept for the ad unit that wants its refresh timer left alone; the manager itself reads it not.
    void ignoreAutoRefreshTimer() { m_ignoreAutoRefreshTimer = true; }
    void doNotIgnoreAutoRefreshTimer() { m_ignoreAutoRefreshTimer = false; }
    bool isIgnoringAutoRefreshTimer() const { return m_ignoreAutoRefreshTimer; }
    void ignoreNewAdRequests() { m_ignoreNewAdRequests = true; }
    void doNotIgnoreNewAdRequests() { m_ignoreNewAdRequests = false; }
    bool isIgnoringNewAdRequests() const { return m_ignoreNewAdRequests; }
    void startRequest() { m_requesting = true; }
    void endRequest();
    bool isRequesting() const { return m_requesting; }
    std::optional<ADNMError> lastError;
    // The probe that runs before a roll-over; null while none runs.
    ADNMNetworkReachabilityWrapper* rollOverReachability() const { return m_rollOverReachability.get(); }

private:
    void reachabilityNotReachable(ADNMNetworkReachabilityWrapper& probe) override;
    void reachabilityBecameReachable(ADNMNetworkReachabilityWrapper& probe) override;
    void dropRollOverProbe();

    struct Pending {
        std::shared_ptr<ADNMAdNetworkConnectorImpl> connector;
        platform::Date since;
    };
    void metricPing(const std::string& url, const std::optional<std::string>& networkId, bool isRefresh);
    void answerTimedOut();
    static void retire(std::shared_ptr<ADNMAdNetworkConnectorImpl> connector);

    ADNMDelegate* m_delegate;
    std::shared_ptr<ADNMConfig> m_config;
    ADNMAdUnit* m_adUnit;
    std::vector<ADNMAdNetworkConfig> m_prioritized;
    std::shared_ptr<ADNMAdNetworkConnectorImpl> m_currConnector;
    std::shared_ptr<ADNMAdNetworkConnectorImpl> m_lastConnector;
    const void* m_lastConnectorNotifiedForAClick = nullptr;
    std::optional<platform::Date> m_lastRequestTime;
    std::map<std::string, Pending> m_pendingConnectors;
    bool m_ignoreAutoRefreshTimer = false;
    bool m_ignoreNewAdRequests = false;
    bool m_requesting = false;
    platform::Timer m_answerTimeout;
    std::unique_ptr<ADNMNetworkReachabilityWrapper> m_rollOverReachability;
    // Gone with the manager: a roll-over handed to the main loop from another thread is dropped.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
