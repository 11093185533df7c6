/*
 * Turns reachability flags for the ad server's host into a small number: 0 unknown, 1 unreachable,
 * 2 reachable, 3 reachable over WWAN. Starting creates the notifier, stopping destroys it and sets
 * the number back to 0.
 */
#include "ads/adnet/ADNNetworkChecker.h"

#include "ads/adnet/ADNSettings.h"
#include "platform/net/Reachability.h"

ADNNetworkChecker::ADNNetworkChecker() = default;

ADNNetworkChecker::~ADNNetworkChecker() {
    stopNetworkChecking();
}

ADNNetworkChecker& ADNNetworkChecker::sharedChecker() {
    static ADNNetworkChecker* checker = [] {
        auto* made = new ADNNetworkChecker; // lives for the process
        made->setEnabled(true);
        return made;
    }();
    return *checker;
}

void ADNNetworkChecker::setEnabled(bool enabled) {
    if (enabled == m_watching)
        return;
    if (enabled)
        startNetworkChecking();
    else
        stopNetworkChecking();
}

void ADNNetworkChecker::startNetworkChecking() {
    m_networkType = 0;
    if (m_watching)
        return;
    m_watching = true;
    m_reachability = std::make_unique<platform::Reachability>(ADNSettings::shared().serverHost());
    // The callback holds a bare this; the notifier belongs to this object, whose destructor drops
    // it through stopNetworkChecking.
    m_reachability->startNotifier([this](uint32_t flags) { setNetworkTypeFromFlags(flags); });
}

void ADNNetworkChecker::stopNetworkChecking() {
    if (!m_watching)
        return;
    m_watching = false;
    m_reachability.reset();
    m_networkType = 0;
}

void ADNNetworkChecker::setNetworkTypeFromFlags(uint32_t flags) {
    ++m_changeCount;
    // Reachability is tested before the WWAN bit: 0x40000 alone gives 1, 0x40002 gives 3 and 0x2
    // gives 2.
    if (!(flags & kReachable))
        m_networkType = 1;
    else
        m_networkType = (flags & kIsWWAN) ? 3 : 2;
}

std::optional<std::string> ADNNetworkChecker::networkTypeString() const {
    if (m_networkType == 2)
        return "wi";
    if (m_networkType == 3)
        return "ed";
    return std::nullopt;
}
