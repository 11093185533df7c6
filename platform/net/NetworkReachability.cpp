#include "platform/net/NetworkReachability.h"

#include "platform/foundation/NotificationCenter.h"

#include <arpa/inet.h>

namespace platform {

NetworkReachability::NetworkReachability(std::string target, bool localWiFi)
    : m_reachability(std::move(target)), m_localWiFi(localWiFi) {}

std::unique_ptr<NetworkReachability>
NetworkReachability::reachabilityWithHostName(const std::string& hostName) {
    return std::unique_ptr<NetworkReachability>(new NetworkReachability(hostName, false));
}

std::unique_ptr<NetworkReachability>
NetworkReachability::reachabilityWithAddress(const std::string& address) {
    unsigned char buffer[16];
    if (::inet_pton(AF_INET, address.c_str(), buffer) != 1 &&
        ::inet_pton(AF_INET6, address.c_str(), buffer) != 1)
        return nullptr;
    return std::unique_ptr<NetworkReachability>(new NetworkReachability(address, false));
}

std::unique_ptr<NetworkReachability> NetworkReachability::reachabilityForInternetConnection() {
    return reachabilityWithAddress("0.0.0.0");
}

std::unique_ptr<NetworkReachability> NetworkReachability::reachabilityForLocalWiFi() {
    return std::unique_ptr<NetworkReachability>(new NetworkReachability("169.254.0.0", true));
}

bool NetworkReachability::startNotifier() {
    // The notifier also reports the state it started in; only a change is posted.
    m_reachability.startNotifier([this, last = m_reachability.flags()](uint32_t flags) mutable {
        if (flags == last)
            return;
        last = flags;
        NotificationCenter::defaultCenter().post(kChangedNotification, this);
    });
    return true;
}

void NetworkReachability::stopNotifier() {
    m_reachability.stopNotifier();
}

NetworkReachability::Status NetworkReachability::currentReachabilityStatus() const {
    uint32_t flags = m_reachability.flags();
    return m_localWiFi ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool NetworkReachability::connectionRequired() const {
    return (m_reachability.flags() & Reachability::kConnectionRequired) != 0;
}

NetworkReachability::Status NetworkReachability::networkStatusForFlags(uint32_t flags) {
    using R = Reachability;
    if (!(flags & R::kReachable))
        return kNotReachable;
    if (flags & R::kIsWWAN)
        return kReachableViaWWAN;
    // A connection that must be set up first counts only when traffic or demand sets it up by
    // itself, without the user.
    if ((flags & R::kConnectionRequired) &&
        (!(flags & (R::kConnectionOnTraffic | R::kConnectionOnDemand)) || (flags & R::kInterventionRequired)))
        return kNotReachable;
    return kReachableViaWiFi;
}

NetworkReachability::Status NetworkReachability::localWiFiStatusForFlags(uint32_t flags) {
    using R = Reachability;
    return (flags & R::kReachable) && (flags & R::kIsDirect) ? kReachableViaWiFi : kNotReachable;
}

} // namespace platform
