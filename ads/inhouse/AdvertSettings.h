#pragma once

// Where the advert clients find their services, and the limits they hold replies to. The
// addresses and the ad unit come from the application's Info.plist; tests replace the shared
// settings with loopback peers.

#include <cstddef>
#include <string>

class AdvertSettings {
public:
    static AdvertSettings& shared();
    // Reads the Info.plist entries again (a test that pointed the settings elsewhere resets them).
    static void reload();

    std::string serviceAddress;     // advert and message service: scheme and host, no trailing slash
    std::string trackStateAddress;  // tracking service: ".../track/state.php"
    std::string trackAddress;       // tracking service: ".../track/track.php"
    std::string richMediaAddress;   // rich-media ad server: scheme and host
    std::string adNetUnitId;        // the AdNet banner's ad unit; empty: no AdNet banner
    bool adsMayUseLocation = false; // whether ad requests may carry the last location fix
    double requestTimeout = 60.0;   // seconds, per request
    // What a service may send is capped, so that a wrong or hostile server cannot fill the memory
    // or the disk: a reply over its cap fails the exchange.
    size_t maxReplyBytes = 1 << 20;   // 1 MiB: a JSON or XML reply, and the tracker's replies
    size_t maxPictureBytes = 4 << 20; // 4 MiB: an advert picture
    size_t maxAdverts = 32;
};
