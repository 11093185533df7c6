#pragma once

// The connections the SDK uses on the device: the platform's HTTP client, one transfer per hop,
// so that the SDK decides on every redirect itself. The SDK keeps no cookies: its requests carry
// none and store none, so that pings cannot tie the user's visits together.

#include "ads/adnet/ADNConnection.h"

class ADNMNSURLConnectionFactory : public ADNMConnectionFactory {
public:
    std::unique_ptr<ADNConnection> newConnectionWithRequest(const ADNHTTPRequest& request,
                                                            ADNConnectionDelegate& delegate,
                                                            bool startImmediately = true) override;

    // The factory the device installs at start-up.
    static ADNMNSURLConnectionFactory& sharedFactory();

    // Asked on every hop before the connection's delegate sees it: a transfer begun over https
    // is never handed on to plain http, where anyone on the path could read or change it (the
    // connection fails with EACCES).
    // Everything else is left to the delegate's own rule.
    static bool mayFollowRedirect(const std::string& from, const std::string& to);
};
