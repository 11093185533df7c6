#include "ads/adnet/ADNMAdManager.h"

#include "ads/adnet/ADNClickTracker.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNMConnector.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "ads/adnet/ADNRequest.h"
#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNStatistics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

ADNMAdManager::ADNMAdManager(ADNMDelegate* delegate, std::shared_ptr<ADNMConfig> config, ADNMAdUnit* adUnit)
    : m_delegate(delegate), m_config(std::move(config)), m_adUnit(adUnit) {}

namespace {

ADNMAdManager::TrackURLOverride& trackURLOverride() {
    static auto* block = new ADNMAdManager::TrackURLOverride;
    return *block;
}

} // namespace

void ADNMAdManager::overrideTrackURLWithBlock(TrackURLOverride block) {
    trackURLOverride() = std::move(block);
}

ADNMAdManager::~ADNMAdManager() {
    m_answerTimeout.invalidate();
    dropRollOverProbe();
    for (auto* connector : {&m_currConnector, &m_lastConnector}) {
        if (*connector) {
            (*connector)->detach();
            retire(std::move(*connector));
        }
    }
    for (auto& [name, pending] : m_pendingConnectors) {
        pending.connector->detach();
        retire(std::move(pending.connector));
    }
}

void ADNMAdManager::retire(std::shared_ptr<ADNMAdNetworkConnectorImpl> connector) {
    // A connector may be the one calling us (through its adapter): it goes once that call is over.
    if (connector)
        platform::RunLoop::main().post([connector] {});
}

void ADNMAdManager::setDelegate(ADNMDelegate* delegate) {
    if (m_currConnector)
        m_currConnector->setGadmDelegate(delegate);
    if (m_lastConnector)
        m_lastConnector->setGadmDelegate(delegate);
    m_delegate = delegate;
}

void ADNMAdManager::buildPrioritizedAdNetCfgsAndMakeRequest() {
    // Networks that never answered are let go after their time.
    platform::Date now = platform::now();
    for (auto it = m_pendingConnectors.begin(); it != m_pendingConnectors.end();) {
        if (now.timeIntervalSince(it->second.since) >= kAnswerTimeout) {
            it->second.connector->detach();
            retire(std::move(it->second.connector));
            it = m_pendingConnectors.erase(it);
        } else {
            ++it;
        }
    }
    m_prioritized.clear();
    for (const auto& network : m_config->adNetworkConfigs)
        if (!m_pendingConnectors.count(network.adapterClass))
            m_prioritized.push_back(network);
    makeAdRequest();
}

void ADNMAdManager::makeAdRequest() {
    if (m_prioritized.empty()) {
        reportNoFill();
        if (m_adUnit)
            m_adUnit->notifyDelegateOfErrorWithCode(120, "No more ad networks to roll over");
        return;
    }
    if (!m_adUnit || !m_adUnit->canGetCreative())
        return;
    dropRollOverProbe(); // this request replaces the roll-over it was waiting for
    startRequest();
    const ADNMAdNetworkConfig* next = nextNetworkCfgByPriority();
    if (!next) {
        reportNoFill();
        m_adUnit->notifyDelegateOfErrorWithCode(120, "No more ad networks to request");
        return;
    }
    ADNMAdNetworkConfig network = *next;
    m_prioritized.erase(m_prioritized.begin());
    auto connector = std::make_shared<ADNMAdNetworkConnectorImpl>(m_delegate, *m_adUnit, m_config, network);
    if (m_lastConnector && m_lastConnector != m_currConnector)
        retire(std::move(m_lastConnector));
    m_lastConnector = std::move(m_currConnector);
    m_currConnector = connector;
    m_lastRequestTime = platform::now();
    if (auto old = m_pendingConnectors.find(network.adapterClass); old != m_pendingConnectors.end())
        retire(std::move(old->second.connector));
    m_pendingConnectors[network.adapterClass] = Pending{connector, platform::now()};
    if (m_lastConnector && m_lastConnector->networkConfig().adapterClass == network.adapterClass)
        m_lastConnector->askAdapterToStopBeingDelegate();
    m_answerTimeout = platform::Timer::scheduled(kAnswerTimeout, false, [this] { answerTimedOut(); });
    m_adUnit->getAdType(m_config->adType, *connector);
}

void ADNMAdManager::answerTimedOut() {
    if (!m_currConnector || !m_adUnit)
        return;
    auto silent = m_currConnector;
    silent->askAdapterToStopBeingDelegate();
    m_adUnit->connectorDidTimeOut(*silent);
}

void ADNMAdManager::endRequest() {
    m_requesting = false;
    m_answerTimeout.invalidate();
}

void ADNMAdManager::rollOver() {
    lastError.reset();
    if (m_ignoreNewAdRequests)
        return;
    if (platform::Thread::isMainThread())
        makeAdRequest();
    else
        // Dropped when the manager has gone (with its ad unit) before the main loop gets to it;
        // managers go on the main thread, so none goes during the call.
        platform::RunLoop::performOnMain([this, alive = std::weak_ptr<const bool>(m_alive)] {
            if (!alive.expired())
                rollOver();
        });
}

void ADNMAdManager::checkAdManagerReachability() {
    dropRollOverProbe();
    m_rollOverReachability =
        ADNMNetworkReachabilityWrapper::reachabilityWithHostname(ADNSettings::shared().serverHost(), this);
    if (!m_rollOverReachability || !m_rollOverReachability->scheduleInCurrentRunLoop()) {
        m_rollOverReachability.reset();
        if (m_adUnit)
            m_adUnit->notifyDelegateOfErrorWithCode(130, "Failed network reachability test");
    }
}

void ADNMAdManager::dropRollOverProbe() {
    ADNMNetworkReachabilityWrapper::unscheduleAndRelease(m_rollOverReachability);
}

// The delegate (the loader's glue) does not take gadmDidBecomeReachable, so the ad unit is not
// told of the roll-over.
void ADNMAdManager::reachabilityBecameReachable(ADNMNetworkReachabilityWrapper& probe) {
    if (&probe != m_rollOverReachability.get())
        return;
    // The probe that answered goes after the roll-over; one the roll-over starts itself (the next
    // network failing while it is asked) stays and carries the cycle on.
    std::unique_ptr<ADNMNetworkReachabilityWrapper> answered = std::move(m_rollOverReachability);
    rollOver();
    ADNMNetworkReachabilityWrapper::unscheduleAndRelease(answered);
}

void ADNMAdManager::reachabilityNotReachable(ADNMNetworkReachabilityWrapper& probe) {
    if (&probe != m_rollOverReachability.get())
        return;
    dropRollOverProbe();
    if (m_adUnit)
        m_adUnit->notifyDelegateOfErrorWithCode(130, "No network connection for rollover");
}

void ADNMAdManager::adRequestReturnsFromConnector(ADNMAdNetworkConnectorImpl& connector) {
    auto found = m_pendingConnectors.find(connector.networkConfig().adapterClass);
    // Only the connector's own entry goes: a late answer of an older connector of the same adapter
    // must not end the wait of the newer one, nor take away its delegate.
    if (found == m_pendingConnectors.end() || found->second.connector.get() != &connector)
        return;
    // The connector of the ad now shown keeps its delegate: cleared, the network's full-screen
    // views would open and close unreported, and the application would never hear the
    // will-present and dismiss events the glue promises it. An older one has nobody left to tell.
    if (found->second.connector != m_currConnector)
        found->second.connector->setGadmDelegate(nullptr);
    retire(std::move(found->second.connector));
    m_pendingConnectors.erase(found);
}

void ADNMAdManager::forgetLastConnector() {
    if (!m_lastConnector)
        return;
    m_lastConnector->detach();
    retire(std::move(m_lastConnector));
}

void ADNMAdManager::metricPing(const std::string& url, const std::optional<std::string>& networkId,
                               bool isRefresh) {
    ADNQueryParameters parameters;
    parameters.emplace_back("slotname", m_config->appKey);
    if (networkId)
        parameters.emplace_back("ad_network_id", *networkId);
    parameters.emplace_back("qdata", m_config->qdata.value_or(""));
    parameters.emplace_back("seq_num", ADNMSharedContext::getSeqNumAndIncrement());
    parameters.emplace_back("session_id", platform::format("%llu", static_cast<unsigned long long>(
                                                                       ADNMSharedContext::sessionId())));
    parameters.emplace_back("js", ADNRequest::sdkVersion());
    parameters.emplace_back("nr", isRefresh ? "1" : "0");
    // The install's identifier ties every ping to this phone for good: it goes only with the
    // user's consent to personalised ads, like the ad requests' own "isu".
    if (ADNSettings::personalisedAdsAllowed())
        parameters.emplace_back("isu", ADNIdentifierUtilities::sharedInstance().deviceIdentifier());
    std::string ping = ADNNetworkUtilities::appendQueryParameters(parameters, url);
    if (const auto& block = trackURLOverride()) {
        block(*this, ping);
        return;
    }
    // One fetch per ping, so that a click ping never cancels the impression ping before it.
    ADNClickTrackerCollection::sharedInstance().trackURLString(ping, false);
}

void ADNMAdManager::reportExImpression(const std::string& networkId, bool isRefresh) {
    auto url = m_delegate ? m_delegate->gadmImpMetricURL() : std::nullopt;
    metricPing(url.value_or(ADNSettings::shared().metricURL("/imp")), networkId, isRefresh);
}

void ADNMAdManager::reportExClick(const std::string& networkId, bool isRefresh) {
    if (!m_currConnector || m_currConnector.get() == m_lastConnectorNotifiedForAClick)
        return;
    m_lastConnectorNotifiedForAClick = m_currConnector.get();
    auto url = m_delegate ? m_delegate->gadmClickMetricURL() : std::nullopt;
    metricPing(url.value_or(ADNSettings::shared().metricURL("/clk")), networkId, isRefresh);
}

void ADNMAdManager::reportNoFill() {
    metricPing(ADNSettings::shared().metricURL("/nofill"), std::nullopt, false);
}

bool ADNMAdManager::minimumRefreshIntervalHasElapsed() const {
    return !m_lastRequestTime || platform::now().timeIntervalSince(*m_lastRequestTime) > double(4.9f);
}
