#pragma once

// Between the SDK's loader and the mediation ad units: the glue makes the unit that fits the
// reply's ad type, is its mediation delegate, and turns mediation events into the loader's
// delegate-manager calls. Every mediated failure reaches the application as request error 7.
// A mediated full-screen view that closes is reported as will-dismiss and then did-dismiss, so
// that a listener waiting for the second (the rotating banner) does not wait for ever.

#include "ads/adnet/ADNMAdUnits.h"

#include <memory>
#include <string>

class ADNObjectPrivate;

class ADNMToADNGlue : public ADNMDelegate {
public:
    ADNMToADNGlue(std::string appKey, ADNObjectPrivate& loader, std::shared_ptr<ADNMConfig> config);
    ~ADNMToADNGlue() override;

    void setAppKey(std::string appKey) { m_appKey = std::move(appKey); }
    void setConfig(std::shared_ptr<ADNMConfig> config) { m_config = std::move(config); }
    ADNMAdUnit* gadmAdUnit() const { return m_unit.get(); }

    void requestAd();

    platform::ViewController* viewControllerForPresentingModalView() override;
    std::string gadmApplicationKey() override { return m_appKey; }
    std::vector<std::string> userKeywords() override;
    const ADNLocation* userLocation() override;
    std::optional<platform::Date> userBirthday() override;
    int32_t userGender() override;
    std::optional<platform::Dictionary> additionalMediationParameters() override;
    bool gadmTestMode() override;
    void gadmDidReceiveAd(ADNMAdUnit& unit) override;
    void gadmDidFailToReceiveAd(ADNMAdUnit& unit, bool usingBackup) override;
    void gadmDidReceiveInterstitial(ADNMAdUnit& unit) override;
    void gadmDidFailToReceiveInterstitial(ADNMAdUnit& unit, bool usingBackup) override;
    void gadmWillPresentInterstitial() override;
    void gadmWillDismissInterstitial() override;
    void gadmDidDismissInterstitial() override;
    void gadmWillPresentFullScreenModal() override;
    void gadmDidDismissFullScreenModal() override;
    void gadmDidAnimateToNewAdIn(ADNMAdUnit& unit) override;

private:
    void retireUnit();

    std::string m_appKey;
    ADNObjectPrivate& m_loader;
    std::shared_ptr<ADNMConfig> m_config;
    std::unique_ptr<ADNMAdUnit> m_unit;
};
