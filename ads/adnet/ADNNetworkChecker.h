#pragma once

// Which kind of network the device is on, as the ad request reports it ("net": "wi" or "ed").
// The type stays 0 (unknown) until the first reachability report of the ad server's host; the
// platform's reachability service reports through setNetworkTypeFromFlags().

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Reachability;
}

class ADNNetworkChecker {
public:
    ADNNetworkChecker();
    ~ADNNetworkChecker();
    static constexpr uint32_t kReachable = 0x2;
    static constexpr uint32_t kIsWWAN = 0x40000;

    static ADNNetworkChecker& sharedChecker();

    bool isEnabled() const { return m_watching; }
    void setEnabled(bool enabled);
    void startNetworkChecking();
    void stopNetworkChecking();
    void setNetworkTypeFromFlags(uint32_t flags);

    int32_t networkType() const { return m_networkType; }
    uint32_t changeCount() const { return m_changeCount; }
    std::optional<std::string> networkTypeString() const;

private:
    std::unique_ptr<platform::Reachability> m_reachability;
    bool m_watching = false;
    int32_t m_networkType = 0;
    uint32_t m_changeCount = 0;
};
