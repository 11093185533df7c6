#include "ads/adnet/ADNSettings.h"

#include "ads/adnet/ADNURL.h"
#include "ads/adnet/ADN_TKStringEncoding.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <arpa/inet.h>
#include <memory>

namespace {

constexpr const char* kPersonalisedAdsKey = "AdNetPersonalisedAds";
constexpr const char* kDefaultServerAddress = "https://ads.adnet-sdk.com";

std::unique_ptr<ADNSettings> sharedSettings;

bool isPrivateOrLocalHost(const std::string& host) {
    if (host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local"))
        return true;
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    // Every form the resolver takes for an IPv4 address: 127.1, 2130706433, 0x7f000001, 0177.0.0.1.
    in_addr v4{};
    if (inet_aton(bare.c_str(), &v4) != 0) {
        uint32_t a = ntohl(v4.s_addr);
        return (a >> 24) == 10 || (a >> 24) == 127 || (a >> 24) == 0 || (a >> 20) == (172u << 4 | 1) ||
               (a >> 16) == (192u << 8 | 168) || (a >> 16) == (169u << 8 | 254) ||
               (a >> 22) == (100u << 2 | 1);
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1)
        return true; // literal IPv6 addresses: loopback, link-local and unique-local alike are refused
    return false;
}

} // namespace

ADNSettings& ADNSettings::shared() {
    if (!sharedSettings) {
        sharedSettings = std::make_unique<ADNSettings>();
        const auto& bundle = platform::Bundle::main();
        const platform::Value* address = bundle.objectForInfoDictionaryKey("ZZAdNetServerAddress");
        sharedSettings->serverAddress =
            address && address->isString() ? address->asString() : std::string(kDefaultServerAddress);
        while (!sharedSettings->serverAddress.empty() && sharedSettings->serverAddress.back() == '/')
            sharedSettings->serverAddress.pop_back();
        const platform::Value* key = bundle.objectForInfoDictionaryKey("ZZAdNetLocationKey");
        if (key && key->isString()) {
            auto bytes = ADN_TKStringEncoding::hexStringEncoding()->decode(key->asString());
            if (bytes && bytes->size() == 16)
                sharedSettings->locationKey = *bytes;
        }
    }
    return *sharedSettings;
}

void ADNSettings::reset() {
    sharedSettings.reset();
}

std::string ADNSettings::serverHost() const {
    auto url = ADNURL::parse(serverAddress);
    return url ? url->host : std::string();
}

bool ADNSettings::personalisedAdsAllowed() {
    return platform::UserDefaults::standard().boolForKey(kPersonalisedAdsKey);
}

void ADNSettings::setPersonalisedAdsAllowed(bool allowed) {
    platform::UserDefaults::standard().setBool(kPersonalisedAdsKey, allowed);
}

bool ADNSettings::isAllowedPingURL(const ADNURL& url) const {
    if (!url.isHttp() || url.host.empty())
        return false;
    if (url.host == serverHost())
        return true;
    return !isPrivateOrLocalHost(url.host);
}
