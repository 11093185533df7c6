#pragma once

// Where the ad SDK's servers are and what the user allows it to send. The addresses come from
// the application's information file (resources/Info.plist), so tests and the device can point
// them at a local server; the user's choice lives in the user defaults.
//
//   Info.plist "ZZAdNetServerAddress"  the ad server: support script, ad replies, pings, metrics
//   Info.plist "ZZAdNetLocationKey"    32 hexadecimal digits: the key for sending a location;
//                                      without one no precise location is ever sent
//   defaults "AdNetPersonalisedAds"    off unless the user turned it on: only then do requests
//                                      carry location, gender, age and the install's identifier
//
// The server itself (its scheme, host and port) is also the only private or loopback address
// that pings and clicks may reach (see isAllowedPingURL).

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

struct ADNURL;

class ADNSettings {
public:
    // Read from the main bundle's information file on first use.
    static ADNSettings& shared();
    // Forgets what was read, so the next shared() reads again (tests).
    static void reset();

    // "https://host[:port]", no trailing slash. Https by default: the support scripts fetched from
    // it run inside the ad pages, and a script fetched in the clear could be replaced on the way;
    // its metric pings carry the session id.
    std::string serverAddress;
    std::optional<platform::Data> locationKey; // 16 bytes

    std::string serverHost() const;
    std::string supportScriptURL() const { return serverAddress + "/sdk-core-v40.js"; }
    std::string searchScriptURL() const { return serverAddress + "/safa/sdk-core-v40.js"; }
    std::string buildPageBaseURL() const { return serverAddress + "/"; }
    // The mediation metrics ("/imp", "/clk", "/nofill") go to the ad server's own host, with its
    // scheme: https unless the information file says otherwise, not plain http, because every
    // ping carries the session id and, with the user's consent, the install's identifier "isu",
    // which anyone on the way could read and tie to this phone.
    std::string metricURL(std::string_view path) const { return serverAddress + std::string(path); }

    static bool personalisedAdsAllowed();
    static void setPersonalisedAdsAllowed(bool allowed);

    // Pings and click trackers go only to http(s) URLs, and only to public hosts or the ad
    // server: a page must not make the device reach into the user's own network.
    // The host is read in every spelling the resolver takes (platform/net's HostAddress); a name
    // that resolves to a private address is refused when the connection is made (every SDK
    // fetch but the ad server's own refuses private addresses at connect time).
    bool isAllowedPingURL(const ADNURL& url) const;
    // Same scheme, host and port as serverAddress (a port not written is the scheme's own).
    bool isAdServer(const ADNURL& url) const;
};
