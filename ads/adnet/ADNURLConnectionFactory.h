#pragma once

// The connections the SDK uses on the device: the platform's HTTP client, one transfer per hop,
// so that the SDK decides on every redirect itself. The SDK keeps no cookies: its requests carry
// none and store none, so that pings cannot tie the user's visits together.

#include "ads/adnet/ADNConnection.h"

class ADNURLConnectionFactory : public ADNMConnectionFactory {
public:
    std::unique_ptr<ADNConnection> newConnectionWithRequest(const ADNHTTPRequest& request,
                                                            ADNConnectionDelegate& delegate) override;

    // The factory the device installs at start-up.
    static ADNURLConnectionFactory& shared();
};
