#pragma once

// Whether the network can reach a host. The simulated device has one network state, set by the
// device (a script line, a test) and reachable by default; every Reachability object reports it,
// whatever its host. Transfers also consult it: with the reachable flag clear they fail at once
// with urlerror::kNotConnectedToInternet, as a phone in flight mode does.
//
//   m_reachability = std::make_unique<platform::Reachability>("crashes.example.com");
//   m_reachability->startNotifier([this](uint32_t flags) { reachabilityChanged(flags); });
//   ...
//   platform::Reachability::setDeviceFlags(0);   // the device loses its network
//
// The notifier runs on the main run loop: once soon after it starts, with the current flags, and
// again after every change of the device's state. Destroying the object stops it. The flag values
// are the platform's own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Reachability {
public:
    static constexpr uint32_t kTransientConnection = 1u << 0;
    static constexpr uint32_t kReachable = 1u << 1;
    static constexpr uint32_t kConnectionRequired = 1u << 2;
    static constexpr uint32_t kConnectionOnTraffic = 1u << 3;
    static constexpr uint32_t kInterventionRequired = 1u << 4;
    static constexpr uint32_t kConnectionOnDemand = 1u << 5;
    static constexpr uint32_t kIsLocalAddress = 1u << 16;
    static constexpr uint32_t kIsDirect = 1u << 17;
    static constexpr uint32_t kIsWWAN = 1u << 18;

    // The device's network state (any thread). Setting it notifies every started notifier.
    static uint32_t deviceFlags();
    static void setDeviceFlags(uint32_t flags);
    static bool isNetworkReachable() { return (deviceFlags() & kReachable) != 0; }

    explicit Reachability(std::string hostName);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    const std::string& hostName() const { return m_hostName; }
    uint32_t flags() const { return deviceFlags(); }

    // Main thread. A second start replaces the callback.
    void startNotifier(std::function<void(uint32_t flags)> callback);
    void stopNotifier();

    // One started notifier; the device's changes reach it while it lives.
    struct Watch;

private:
    std::string m_hostName;
    std::shared_ptr<Watch> m_watch;
};

} // namespace platform
