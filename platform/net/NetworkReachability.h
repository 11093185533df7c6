#pragma once

// The network's reachability as a status object, for clients that want the kind of network
// (none, Wi-Fi, cellular) and a named notification rather than a callback:
//
//   auto r = platform::NetworkReachability::reachabilityWithHostName("ads.example.com");
//   token = center.addObserver(this, platform::NetworkReachability::kChangedNotification,
//                              [](const platform::Notification& n) { ... n.object ... });
//   r->startNotifier();                     // posts on every change, with r as the sender
//   if (r->currentReachabilityStatus() == platform::NetworkReachability::kReachableViaWiFi) ...
//
// It reads the device's one network state (Reachability.h), whatever host or address it was made
// for; a local Wi-Fi check asks for a direct (link-local) route as well. Main thread only.

#include "platform/foundation/NotificationName.h"
#include "platform/net/Reachability.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class NetworkReachability {
public:
    enum Status : int32_t { kNotReachable = 0, kReachableViaWiFi = 1, kReachableViaWWAN = 2 };
    static constexpr NotificationName kChangedNotification{"kNetworkReachabilityChangedNotification"};

    static std::unique_ptr<NetworkReachability> reachabilityWithHostName(const std::string& hostName);
    // An IPv4 or IPv6 address in text form; nothing for text that is not one.
    static std::unique_ptr<NetworkReachability> reachabilityWithAddress(const std::string& address);
    // The default route (0.0.0.0).
    static std::unique_ptr<NetworkReachability> reachabilityForInternetConnection();
    // The link-local network 169.254.0.0, checked as local Wi-Fi.
    static std::unique_ptr<NetworkReachability> reachabilityForLocalWiFi();

    // Whether the notifier could be started (always, here). Changes post kChangedNotification
    // with this object as the sender until stopNotifier() or destruction.
    bool startNotifier();
    void stopNotifier();

    Status currentReachabilityStatus() const;
    bool connectionRequired() const;
    bool isLocalWiFi() const { return m_localWiFi; }
    const std::string& target() const { return m_reachability.hostName(); }

    // The status the platform's flags mean, for a host or for the local Wi-Fi check.
    static Status networkStatusForFlags(uint32_t flags);
    static Status localWiFiStatusForFlags(uint32_t flags);

private:
    NetworkReachability(std::string target, bool localWiFi);

    Reachability m_reachability;
    bool m_localWiFi = false;
};

} // namespace platform
