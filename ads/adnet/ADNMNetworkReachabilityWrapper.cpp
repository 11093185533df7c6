#include "ads/adnet/ADNMNetworkReachabilityWrapper.h"

#include "platform/foundation/Thread.h"
#include "platform/net/Reachability.h"

using platform::Reachability;

std::unique_ptr<ADNMNetworkReachabilityWrapper>
ADNMNetworkReachabilityWrapper::reachabilityWithHostname(const std::string& hostname,
                                                         ADNMNetworkReachabilityDelegate* delegate) {
    if (hostname.empty())
        return nullptr;
    return std::unique_ptr<ADNMNetworkReachabilityWrapper>(
        new ADNMNetworkReachabilityWrapper(hostname, delegate));
}

ADNMNetworkReachabilityWrapper::ADNMNetworkReachabilityWrapper(std::string hostname,
                                                               ADNMNetworkReachabilityDelegate* delegate)
    : delegate(delegate), m_hostname(std::move(hostname)),
      m_reachability(std::make_unique<Reachability>(m_hostname)) {}

ADNMNetworkReachabilityWrapper::~ADNMNetworkReachabilityWrapper() {
    unscheduleFromCurrentRunLoop();
}

// The platform's reachability reports on the main run loop only, so a probe can be scheduled only
// from the main thread (where the manager works); elsewhere scheduling fails, as a probe that
// could not be scheduled does.
bool ADNMNetworkReachabilityWrapper::scheduleInCurrentRunLoop() {
    if (m_scheduled || !platform::Thread::isMainThread())
        return false;
    const Reachability* reference = m_reachability.get();
    m_reachability->startNotifier([this, reference](uint32_t flags) { gotCallback(reference, flags); });
    m_scheduled = true;
    return true;
}

bool ADNMNetworkReachabilityWrapper::unscheduleFromCurrentRunLoop() {
    if (!m_scheduled)
        return false;
    m_reachability->stopNotifier();
    m_scheduled = false;
    return true;
}

void ADNMNetworkReachabilityWrapper::unscheduleAndRelease(
    std::unique_ptr<ADNMNetworkReachabilityWrapper>& probe) {
    if (!probe)
        return;
    probe->unscheduleFromCurrentRunLoop();
    probe.reset();
}

// A connection that must first be made, and not simply on traffic, does not count as reachable
// unless the cellular network carries it.
bool ADNMNetworkReachabilityWrapper::isReachable(uint32_t flags) {
    if (!(flags & Reachability::kReachable))
        return false;
    if (flags & Reachability::kIsWWAN)
        return true;
    const uint32_t onTrafficOrIntervention =
        Reachability::kConnectionOnTraffic | Reachability::kInterventionRequired;
    if ((flags & Reachability::kConnectionRequired) &&
        (flags & onTrafficOrIntervention) != Reachability::kConnectionOnTraffic)
        return false;
    return true;
}

// The delegate's call comes last: it may destroy this probe.
void ADNMNetworkReachabilityWrapper::gotCallback(const Reachability* reference, uint32_t flags) {
    if (reference != m_reachability.get())
        return;
    if (!isReachable(flags)) {
        notifyDelegateNotReachable();
        return;
    }
    if (delegate)
        delegate->reachabilityBecameReachable(*this);
}

void ADNMNetworkReachabilityWrapper::notifyDelegateNotReachable() {
    if (delegate)
        delegate->reachabilityNotReachable(*this);
}
