#pragma once

// A mediation reply: the ad networks to ask, in priority order, and how the mediated slot
// behaves. Read from the reply's JSON object:
//
//   {"ad_networks": [{"id": "n1", "data": {"pubid": "a"} or "a", "adapters": ["ADNMAdapterAdNetAds"]}, ...],
//    "ad_type": "banner", "settings": {"refresh": 45, "ad_transition_anim": 3}, "qdata": "..."}
//
// A network is kept only when one of its adapter names is a known adapter (ADNMAdapterRegistry):
// the server names adapters, it never chooses what the application instantiates.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An error of the mediation layer (codes 30, 120 and 130), in its own domain; it may carry the
// error that caused it.
struct ADNMError {
    static constexpr const char* kDomain = "com.zirezudiz.adnet.mediation";
    // The platform error's user-info key for the description.
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

    // What an error carries beside its code; a missing entry stays out of the platform error.
    struct UserInfo {
        std::optional<std::string> localizedDescription;
        std::optional<platform::Error> underlyingError;
    };

    int code = 0;
    std::string description; // empty when none was given
    std::optional<platform::Error> underlyingError;

    static ADNMError errorWithCode(int code, std::string description,
                                   std::optional<platform::Error> underlyingError = std::nullopt) {
        return ADNMError{code, std::move(description), std::move(underlyingError)};
    }
    static ADNMError errorWithCode(int code, UserInfo userInfo) {
        return ADNMError{code, userInfo.localizedDescription.value_or(""),
                         std::move(userInfo.underlyingError)};
    }
    const char* domain() const { return kDomain; }
    // As the platform's error: the description as message and in the user info, the error behind
    // it as the platform error's underlying error.
    platform::Error toError() const;
};

class ADNMAdNetworkConfig {
public:
    // Nothing, and the error, for a network object that cannot be used.
    static std::optional<ADNMAdNetworkConfig> withDictionary(const platform::Value& dictionary,
                                                             ADNMError* error);

    std::string nid;
    platform::Dictionary credentials;
    std::vector<std::string> adapterList;
    std::string adapterClass; // the first known adapter of the list
    std::optional<std::string> pubId() const;
    std::string description() const;
};

class ADNMConfig {
public:
    enum AdType {
        kInvalid = 0,
        kBanner = 1,
        kMrec = 2,
        kFullBanner = 3,
        kLeaderboard = 4,
        kSkyscraper = 5,
        kInterstitial = 100
    };

    ADNMConfig(std::string appKey, const platform::Value& config);

    static std::string stringFromAdType(int type);
    static int adTypeFromString(const platform::Value& name);
    static int peekAdTypeFromConfig(const platform::Value& config);
    static bool intVal(int* out, const platform::Value& value);

    // Fill this configuration from a reply's top-level object; false, with the error, when it cannot
    // be used (what was read before the failure stays).
    bool parseConfig(const platform::Value& config, ADNMError* error);
    bool parseSettingsConfig(const platform::Dictionary& settings, ADNMError* error);

    std::vector<ADNMAdNetworkConfig> adNetworkConfigs;
    double refreshInterval = 60.0;
    int32_t bannerAnimationType = 8;
    std::optional<std::string> qdata;
    int32_t adType = 0;
    std::string appKey;

    std::string description() const;
};

class ADNMSharedContext {
public:
    // The current number as text, then counts on; shared by every mediation request and ping.
    static std::string getSeqNumAndIncrement();
    // The ad statistics' session id, which every metric ping carries.
    static uint64_t sessionId();
    static void resetForTesting();
};

class ADNMAdNetworkAdapter;
class ADNMAdNetworkConnectorImpl;

// The adapters this application has, by the names a mediation reply may use.
class ADNMAdapterRegistry {
public:
    using Factory = std::function<std::unique_ptr<ADNMAdNetworkAdapter>(ADNMAdNetworkConnectorImpl&)>;
    static void registerAdapter(const std::string& name, Factory factory);
    static void unregisterAdapter(const std::string& name);
    static const Factory* find(const std::string& name);
};
