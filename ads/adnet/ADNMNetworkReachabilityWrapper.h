#pragma once

// The probe the mediation manager runs before it asks the next network: it watches the
// reachability of one host and tells its delegate, on the main loop, whether that host can be
// reached (the decision is isReachable's, on the platform's reachability flags).
//
//   auto probe = ADNMNetworkReachabilityWrapper::reachabilityWithHostname(host, &delegate);
//   if (!probe || !probe->scheduleInCurrentRunLoop()) ... the probe failed;
//   ... delegate.reachabilityBecameReachable(*probe) or reachabilityNotReachable(*probe)
//
// A delegate may destroy the probe from inside its report.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Reachability;
}

class ADNMNetworkReachabilityWrapper;

class ADNMNetworkReachabilityDelegate {
public:
    virtual ~ADNMNetworkReachabilityDelegate() = default;
    virtual void reachabilityNotReachable(ADNMNetworkReachabilityWrapper&) {}
    virtual void reachabilityBecameReachable(ADNMNetworkReachabilityWrapper&) {}
};

class ADNMNetworkReachabilityWrapper {
public:
    // Null for a host name that names no host.
    static std::unique_ptr<ADNMNetworkReachabilityWrapper>
    reachabilityWithHostname(const std::string& hostname, ADNMNetworkReachabilityDelegate* delegate);
    ~ADNMNetworkReachabilityWrapper();
    ADNMNetworkReachabilityWrapper(const ADNMNetworkReachabilityWrapper&) = delete;
    ADNMNetworkReachabilityWrapper& operator=(const ADNMNetworkReachabilityWrapper&) = delete;

    const std::string& hostname() const { return m_hostname; }
    ADNMNetworkReachabilityDelegate* delegate = nullptr; // not owned

    // Reports come on the main run loop, so only the main thread can schedule; false elsewhere
    // and when already scheduled.
    bool scheduleInCurrentRunLoop();
    bool unscheduleFromCurrentRunLoop();
    bool isScheduled() const { return m_scheduled; }
    // Stops the probe and lets it go; the owner's pointer is null afterwards.
    static void unscheduleAndRelease(std::unique_ptr<ADNMNetworkReachabilityWrapper>& probe);

    // A report of the platform's reachability service; one of another reference is not ours.
    void gotCallback(const platform::Reachability* reference, uint32_t flags);
    void notifyDelegateNotReachable();

    static bool isReachable(uint32_t flags);

private:
    ADNMNetworkReachabilityWrapper(std::string hostname, ADNMNetworkReachabilityDelegate* delegate);

    std::string m_hostname;
    std::unique_ptr<platform::Reachability> m_reachability;
    bool m_scheduled = false;
};
