#pragma once

// The rich-media ad network's download ping, sent once per launch with the bundle identifier, a
// device identifier and whether this is the first start ever (remembered in the user defaults
// under "RMStartResult"). The reply is not used.
//
// For now no request leaves the device: the ping that would be sent is kept in lastPing.

#include <optional>
#include <string>

class RMDownloadTrack {
public:
    struct Ping {
        std::string bundleIdentifier;
        std::string deviceIdentifier;
        bool firstStart = false;
    };

    void sendPingToRMServer();

    std::optional<Ping> lastPing;
};
