#pragma once

// The two mediation ad units: ADNMView holds the banner of whichever network filled last, and
// ADNMInterstitial stands for a mediated full-screen ad. Each owns its manager, hears its
// connectors' answers and reports to its mediation delegate (the loader's glue).
//
// A click is reported when the user taps the mediated banner (userDidTap), once per network
// answer; touches that only pass over it (scrolling) are not clicks.

#include "ads/adnet/ADNMAdManager.h"
#include "platform/foundation/DelayedCalls.h"

#include <memory>

class ADNMView : public ADNMAdUnit {
public:
    ADNMView(std::shared_ptr<ADNMConfig> config, ADNMDelegate* delegate);
    ~ADNMView() override;

    ADNMDelegate* delegate() const { return m_delegate; }
    void setDelegate(ADNMDelegate* delegate);

    ADNMAdManager& adManager() override { return *m_adManager; }
    void notifyDelegateOfErrorWithCode(int code, const std::string& description) override;
    void gadmDidBecomeReachable() override;
    void rollOver() override { m_adManager->rollOver(); }
    void getAdType(int type, ADNMAdNetworkConnectorImpl& connector) override;
    bool canGetCreative() const override { return !showingModalView; }
    bool adExists() const override { return m_currentAd != nullptr; }
    void connectorDidTimeOut(ADNMAdNetworkConnectorImpl& connector) override {
        adNetworkConnectorDidFailAd(connector);
    }

    void adNetworkConnectorDidReceiveAdView(ADNMAdNetworkConnectorImpl& connector, const void* view);
    void adNetworkConnectorDidFailAd(ADNMAdNetworkConnectorImpl& connector);
    void userDidTap();

    const void* currentAd() const { return m_currentAd; }
    uint32_t numAdsLoaded() const { return m_numAdsLoaded; }
    bool showingModalView = false;

private:
    void transitionToView(const void* view);

    ADNMDelegate* m_delegate;
    std::unique_ptr<ADNMAdManager> m_adManager;
    const void* m_currentAd = nullptr;
    uint32_t m_numAdsLoaded = 0;
    platform::DelayedCalls m_later;
};

class ADNMInterstitial : public ADNMAdUnit {
public:
    ADNMInterstitial(std::shared_ptr<ADNMConfig> config, ADNMDelegate* delegate);
    ~ADNMInterstitial() override;

    void setDelegate(ADNMDelegate* delegate);

    ADNMAdManager& adManager() override { return *m_adManager; }
    void notifyDelegateOfErrorWithCode(int code, const std::string& description) override;
    void gadmDidBecomeReachable() override;
    void rollOver() override { m_adManager->rollOver(); }
    void getAdType(int type, ADNMAdNetworkConnectorImpl& connector) override;
    bool canGetCreative() const override { return true; }
    bool adExists() const override { return true; }
    void connectorDidTimeOut(ADNMAdNetworkConnectorImpl& connector) override {
        adNetworkConnectorDidFailInterstitial(connector);
    }

    void presentFromRootViewController(platform::ViewController* controller);
    void adNetworkConnectorDidReceiveInterstitial(ADNMAdNetworkConnectorImpl& connector);
    void adNetworkConnectorDidFailInterstitial(ADNMAdNetworkConnectorImpl& connector);

private:
    ADNMDelegate* m_delegate;
    std::unique_ptr<ADNMAdManager> m_adManager;
};
