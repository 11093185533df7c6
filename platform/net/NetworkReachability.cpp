/*
 * Turns the flags of a Reachability object for one target into a three-way status, and its
 * notifier's calls into posted notifications. The factories choose the target and which of two
 * flag readings applies. startNotifier remembers the current flags, and reachabilityCallback posts
 * only when the flags it receives differ from the last ones. The set of live objects, kept by
 * constructor and destructor, has no lock and lets the callback check its pointer before using it.
 */
#include "platform/net/NetworkReachability.h"

#include "platform/foundation/NotificationCenter.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace platform {

namespace {

// The objects alive now (main thread only), so the callback can tell one of them from anything else.
std::set<const void*>& liveReachabilities() {
    static std::set<const void*> live;
    return live;
}

[[noreturn]] void reachabilityAssertionFailure(const char* where, const char* text) {
    std::fprintf(stderr, "*** Assertion failure in %s: %s\n", where, text);
    std::abort();
}

} // namespace

// m_reachability must be initialized before m_target, as the second initializer moves the string
// the first one reads.
NetworkReachability::NetworkReachability(std::string target, bool localWiFi)
    : m_reachability(std::make_unique<Reachability>(target)), m_target(std::move(target)),
      m_localWiFi(localWiFi) {
    liveReachabilities().insert(this);
}

NetworkReachability::~NetworkReachability() {
    // Released while this object is still in the live set, so a callback during the teardown would
    // still pass the check.
    m_reachability.reset();
    liveReachabilities().erase(this);
}

std::unique_ptr<NetworkReachability>
NetworkReachability::reachabilityWithHostName(const std::string& hostName) {
    return std::unique_ptr<NetworkReachability>(new NetworkReachability(hostName, false));
}

std::unique_ptr<NetworkReachability>
NetworkReachability::reachabilityWithAddress(const std::string& address) {
    // Sized for IPv6, the longer form; only the parse result matters, and a host name gives null.
    unsigned char buffer[16];
    if (::inet_pton(AF_INET, address.c_str(), buffer) != 1 &&
        ::inet_pton(AF_INET6, address.c_str(), buffer) != 1)
        return nullptr;
    return std::unique_ptr<NetworkReachability>(new NetworkReachability(address, false));
}

std::unique_ptr<NetworkReachability> NetworkReachability::reachabilityForInternetConnection() {
    // A valid IPv4 literal, so this never returns null.
    return reachabilityWithAddress("0.0.0.0");
}

std::unique_ptr<NetworkReachability> NetworkReachability::reachabilityForLocalWiFi() {
    return std::unique_ptr<NetworkReachability>(new NetworkReachability("169.254.0.0", true));
}

bool NetworkReachability::startNotifier() {
    // Read before the notifier starts, so its first report has something to be compared with.
    m_lastFlags = m_reachability->flags();
    m_reachability->startNotifier([this](uint32_t flags) { reachabilityCallback(flags, this); });
    return true;
}

void NetworkReachability::stopNotifier() {
    m_reachability->stopNotifier();
}

void NetworkReachability::reachabilityCallback(uint32_t flags, void* info) {
    if (!info)
        reachabilityAssertionFailure("ReachabilityCallback", "info was NULL in ReachabilityCallback");
    // Looks up the address alone, without dereferencing it, so it must come before the cast.
    if (!liveReachabilities().count(info))
        reachabilityAssertionFailure("ReachabilityCallback", "info was wrong class in ReachabilityCallback");
    auto* reachability = static_cast<NetworkReachability*>(info);
    // The notifier also reports the state it started in; only a change is posted.
    if (flags == reachability->m_lastFlags)
        return;
    // Stored before posting, so a callback re-entered from an observer compares with the new
    // flags.
    reachability->m_lastFlags = flags;
    NotificationCenter::defaultCenter().post(kChangedNotification, reachability);
}

NetworkReachability::Status NetworkReachability::currentReachabilityStatus() const {
    if (!m_reachability)
        reachabilityAssertionFailure("RMReachability",
                                     "currentNetworkStatus called with NULL reachabilityRef");
    uint32_t flags = m_reachability->flags();
    return m_localWiFi ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool NetworkReachability::connectionRequired() const {
    if (!m_reachability)
        reachabilityAssertionFailure("RMReachability", "connectionRequired called with NULL reachabilityRef");
    return (m_reachability->flags() & Reachability::kConnectionRequired) != 0;
}

NetworkReachability::Status NetworkReachability::networkStatusForFlags(uint32_t flags) {
    using R = Reachability;
    if (!(flags & R::kReachable))
        return kNotReachable;
    // Tested before the connection-required flags, so a reachable WWAN counts even if its
    // connection must still be set up.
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
    // Needs both flags and never answers kReachableViaWWAN; reachable without kIsDirect is
    // kNotReachable here.
    return (flags & R::kReachable) && (flags & R::kIsDirect) ? kReachableViaWiFi : kNotReachable;
}

} // namespace platform
