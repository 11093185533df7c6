/*
 * Holds the SDK's process-wide settings and decides which addresses it may contact. The settings
 * are read from the application's bundle at the first call of shared() and kept until reset().
 * Consent to personalised ads lives in the user defaults instead, so reset() leaves it alone. The
 * address checks compare a URL with the configured server and turn away private hosts.
 */
#include "ads/adnet/ADNSettings.h"

#include "ads/adnet/ADNURL.h"
#include "ads/adnet/ADN_TKStringEncoding.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostAddress.h"

#include <memory>

namespace {

constexpr const char* kPersonalisedAdsKey = "AdNetPersonalisedAds";
constexpr const char* kDefaultServerAddress = "https://ads.adnet-sdk.com";

std::unique_ptr<ADNSettings> sharedSettings;

bool isPrivateOrLocalHost(const std::string& host) {
    // Names on the local link are not resolved by the public DNS either.
    if (host.ends_with(".local") || host.ends_with(".local."))
        return true;
    return platform::isPrivateOrLoopbackHost(host);
}

} // namespace

ADNSettings& ADNSettings::shared() {
    if (!sharedSettings) {
        sharedSettings = std::make_unique<ADNSettings>();
        const auto& bundle = platform::Bundle::main();
        const platform::Value* address = bundle.objectForInfoDictionaryKey("ZZAdNetServerAddress");
        sharedSettings->serverAddress =
            address && address->isString() ? address->asString() : std::string(kDefaultServerAddress);
        // Drops every trailing slash, so "host//" becomes "host". The empty test comes first
        // because back() on an empty string is undefined.
        while (!sharedSettings->serverAddress.empty() && sharedSettings->serverAddress.back() == '/')
            sharedSettings->serverAddress.pop_back();
        const platform::Value* key = bundle.objectForInfoDictionaryKey("ZZAdNetLocationKey");
        if (key && key->isString()) {
            auto bytes = ADN_TKStringEncoding::hexStringEncoding()->decode(key->asString());
            // Only a key of exactly 16 bytes, 32 hex digits, is taken. Bad hex or another length
            // leaves locationKey as it was constructed.
            if (bytes && bytes->size() == 16)
                sharedSettings->locationKey = *bytes;
        }
    }
    return *sharedSettings;
}

// References obtained from shared() dangle after this; the next call builds new settings from the
// bundle.
void ADNSettings::reset() {
    sharedSettings.reset();
}

std::string ADNSettings::serverHost() const {
    auto url = ADNURL::parse(serverAddress);
    // An address that does not parse gives an empty host, so callers must be ready for one.
    return url ? url->host : std::string();
}

bool ADNSettings::personalisedAdsAllowed() {
    return platform::UserDefaults::standard().boolForKey(kPersonalisedAdsKey);
}

void ADNSettings::setPersonalisedAdsAllowed(bool allowed) {
    platform::UserDefaults::standard().setBool(kPersonalisedAdsKey, allowed);
}

bool ADNSettings::isAdServer(const ADNURL& url) const {
    auto server = ADNURL::parse(serverAddress);
    if (!server || url.host.empty() || !url.isHttp())
        return false;
    // The server, not its machine: another port of the same host is another service.
    auto port = [](const ADNURL& u) { return u.port ? u.port : u.lowerScheme() == "https" ? 443 : 80; };
    return url.lowerScheme() == server->lowerScheme() && url.host == server->host &&
           port(url) == port(*server);
}

bool ADNSettings::isAllowedPingURL(const ADNURL& url) const {
    if (!url.isHttp() || url.host.empty())
        return false;
    // Asked before the private-host test, so that a server configured on a local or private host
    // can still be reached; other private hosts are refused.
    if (isAdServer(url))
        return true;
    return !isPrivateOrLocalHost(url.host);
}
