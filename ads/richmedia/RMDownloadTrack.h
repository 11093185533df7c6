#pragma once

// Tells the rich-media ad network that the application was installed and started, once per
// launch. "RMStartResult" in the user defaults becomes true at the first ping the server answers
// with 200, so the ping says "firststart=true" until then. The identifier sent is the random
// installation id, not a device id. A launch without a network sends nothing, then or later, and
// "RMStartResult" stays as it was.

#include <optional>
#include <string>

class RMDownloadTrack {
public:
    struct Ping {
        std::string bundleIdentifier;
        std::string deviceIdentifier;
        bool firstStart = false;
        std::string url;
    };

    void sendPingToRMServer();

    // The ping this object last made.
    std::optional<Ping> lastPing;
};
