#pragma once

// An ad request as the application fills it in (targeting, test devices, extra parameters) and
// hands it to a banner or an interstitial. The loader copies it and asks for its parameters,
// which become the JSON given to the ad server's request script.
//
//   ADNRequest request;
//   request.setGender(1);
//   request.setLocationWithLatitude(48.85f, 2.35f, 30.0f);
//   platform::Dictionary parameters = request.parameters();
//
// Gender, age, location and the install's identifier go out only when the user allowed
// personalised ads (ADNSettings); the application's wish to set them is not enough. A copy
// shares its keyword list with the original, as the SDK has always done.

#include "ads/adnet/ADNLocation.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ADNRequest {
public:
    static std::string sdkVersion();
    static int requestTypeFromString(const std::string& type);
    static bool deviceAtLeastMinimumOSMajorVersion(int major, int minor);

    std::optional<platform::Dictionary> additionalParameters;
    std::optional<std::vector<std::string>> testDevices;
    bool testing = false;
    int32_t gender = 0;
    std::optional<platform::Date> birthday;

    void setBirthdayWithMonth(int month, int day, int year);
    void setLocationWithLatitude(float latitude, float longitude, float accuracy);
    void setLocationWithDescription(std::optional<std::string> text);
    void setLocation(std::optional<ADNLocation> location) { m_location = std::move(location); }
    const std::optional<ADNLocation>& location() const { return m_location; }

    void addKeyword(const std::string& keyword);
    std::vector<std::string> keywords() const {
        return m_keywords ? *m_keywords : std::vector<std::string>();
    }
    void setKeywords(std::vector<std::string> keywords);

    bool isInterstitialAd() const { return m_interstitialAd; }
    void setInterstitialAd(bool interstitial) { m_interstitialAd = interstitial; }
    int32_t counter() const { return m_counter; }
    void setCounter(int32_t counter) { m_counter = counter; }

    // A copy for a load: everything but the counter, with the keyword list shared.
    ADNRequest copyForLoad() const;

    std::optional<std::string> genderString() const;
    std::optional<std::string> birthdayString() const;
    bool isATestDevice() const;
    platform::Dictionary parameters() const;
    platform::Dictionary spamSignals() const;
    std::string description() const;

private:
    std::optional<ADNLocation> m_location;
    std::shared_ptr<std::vector<std::string>> m_keywords;
    bool m_interstitialAd = false;
    int32_t m_counter = 0;
};
