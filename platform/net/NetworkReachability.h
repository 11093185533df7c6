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
    const std::string& target() const { return m_target; }

    // The status the platform's flags mean, for a host or for the local Wi-Fi check.
    static Status networkStatusForFlags(uint32_t flags);
    static Status localWiFiStatusForFlags(uint32_t flags);

    // The change callback the notifier runs, with the object it was started for as `info`: posts
    // kChangedNotification with that object as the sender. A missing `info`, or one that is not a
    // live NetworkReachability, is an assertion failure that stops the process.
    static void reachabilityCallback(uint32_t flags, void* info);

    ~NetworkReachability();
    NetworkReachability(const NetworkReachability&) = delete;
    NetworkReachability& operator=(const NetworkReachability&) = delete;

private:
    NetworkReachability(std::string target, bool localWiFi);

    // The platform's handle; asking a status of an object without one is an assertion failure.
    std::unique_ptr<Reachability> m_reachability;
    std::string m_target;
    bool m_localWiFi = false;
    uint32_t m_lastFlags = 0;
};

} // namespace platform
