#include "diagnostics/analytics/UsageAutoIncrement.h"
#include "diagnostics/analytics/UsageDeviceIdentifiers.h"
#include "diagnostics/analytics/UsageSession.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/Clock.h"

#include <cmath>
#include <ctime>

namespace {

// The last counted page view (monotonic seconds), shared by the sessions of the process. A clock
// that went back (a new clock, in tests) does not hold counting up until it catches up again.
std::mutex g_pageViewMutex;
std::optional<double> g_lastPageView;

} // namespace

void UsageSession::recordEvent(const std::string& name, const platform::Dictionary* parameters, bool timed) {
    std::lock_guard lock(m_mutex);
    if (name.empty() || (parameters && parameters->size() > kMaximumParameters)) {
        m_eventLogComplete = false;
        UsageUtil::debugLog("UsageAnalytics: Event eventName[" + name + "] not recorded");
        return;
    }
    auto counted = m_eventCounts.find(name);
    if (counted == m_eventCounts.end() && m_eventCounts.size() >= kMaximumEventNames) {
        m_eventLogComplete = false;
        return;
    }
    const int64_t count = counted == m_eventCounts.end() ? 1 : counted->second.asInteger() + 1;
    m_eventCounts[name] = count;
    if (m_eventLog.size() < kMaximumEventLog && m_eventLoggingEnabled)
        m_eventLog.push_back(
            std::make_shared<UsageEvent>(name, timed, parameters ? *parameters : platform::Dictionary{}));
    else
        m_eventLogComplete = false;
}

void UsageSession::endTimedEvent(const std::string& name, const platform::Dictionary* parameters) {
    const platform::Date now = platform::now();
    std::lock_guard lock(m_mutex);
    for (auto& event : m_eventLog) {
        if (!event->isUnterminated() || event->name != name)
            continue;
        event->ended = now;
        if (parameters)
            event->parameters = *parameters;
    }
}

void UsageSession::endTimedEvents() {
    std::lock_guard lock(m_mutex);
    for (auto& event : m_eventLog) {
        if (!event->isUnterminated() && !event->automaticallyEnded)
            continue;
        event->ended = m_endTime;
        event->automaticallyEnded = true;
    }
}

void UsageSession::recordError(const std::string& errorId, const std::string& message,
                               const std::string& exceptionText) {
    std::lock_guard lock(m_mutex);
    ++m_totalErrorCount;
    if (m_errors.size() < kMaximumErrors) {
        m_errors.push_back(platform::Array{
            platform::Value(UsageAutoIncrement::instance().nextCountFor(UsageAutoIncrement::kErrors)),
            platform::Value(platform::now()), platform::Value(errorId), platform::Value(message),
            platform::Value(exceptionText)});
        UsageUtil::debugLog("UsageAnalytics: Error id[" + errorId + "] updated");
    } else {
        UsageUtil::debugLog("UsageAnalytics: Error id[" + errorId + "] not recorded");
    }
    saveToDiskLocked();
}

namespace {

void recordErrorLogged(UsageSession& session, const std::string& errorId, const std::string& message,
                       const char* kind, const std::string& text) {
    const std::string line = "UsageAnalytics: Recording error id[" + errorId + "] with message[" + message +
                             "] and " + kind + "[" + text + "]";
    UsageUtil::debugLog(line);
    session.recordError(errorId, message, text);
    UsageUtil::debugLog(line + " complete");
}

} // namespace

void UsageSession::recordError(const std::string& errorId, const std::string& message,
                               const UsageException* exception) {
    recordErrorLogged(*this, errorId, message, "exception",
                      exception ? exception->text() : kUsageNoFailureText);
}

void UsageSession::recordError(const std::string& errorId, const std::string& message,
                               const UsageError* error) {
    recordErrorLogged(*this, errorId, message, "error", error ? error->text() : kUsageNoFailureText);
}

void UsageSession::recordAdImpression(const platform::Data& impression, bool appSpot) {
    std::lock_guard lock(m_mutex);
    auto& log = appSpot ? m_appSpotAdLog : m_adLog;
    if (auto same = std::find(log.begin(), log.end(), impression); same != log.end()) {
        *same = impression;
    } else if (log.size() >= kMaximumImpressions) {
        UsageUtil::debugLog("UsageAnalytics: Impression not recorded because max impression is reached");
        return;
    } else {
        log.push_back(impression);
    }
    saveToDiskLocked();
}

void UsageSession::maybeIncrementPageView() {
    const double now = platform::monotonicNow();
    {
        std::lock_guard pageLock(g_pageViewMutex);
        if (g_lastPageView && now >= *g_lastPageView && now - *g_lastPageView <= kPageViewSpacing)
            return;
        g_lastPageView = now;
    }
    std::lock_guard lock(m_mutex);
    ++m_pageViewCount;
}

void UsageSession::forgetLastPageView() {
    std::lock_guard pageLock(g_pageViewMutex);
    g_lastPageView.reset();
}

void UsageSession::setLatitude(double latitude, double longitude, float horizontalAccuracy,
                               float verticalAccuracy) {
    std::lock_guard lock(m_mutex);
    m_latitude = UsageDeviceIdentifiers::reduceLocationPrecision(latitude);
    m_longitude = UsageDeviceIdentifiers::reduceLocationPrecision(longitude);
    const double mean = (std::fabs(double(horizontalAccuracy)) + std::fabs(double(verticalAccuracy))) / 2.0;
    m_accuracy = float(UsageDeviceIdentifiers::reduceLocationPrecision(mean));
    saveToDiskLocked();
}

void UsageSession::setUserID(const std::string& userID) {
    std::lock_guard lock(m_mutex);
    m_userID = userID;
}

void UsageSession::setGender(const std::string& gender) {
    std::lock_guard lock(m_mutex);
    m_gender = gender == "m" ? 1 : gender == "f" ? 0 : -1;
}

void UsageSession::setAge(int32_t age) {
    if (age < 1 || age > 150)
        return;
    const std::time_t now = std::time_t(platform::now().timeIntervalSince1970());
    std::tm local{};
    localtime_r(&now, &local);
    std::tm birth{};
    birth.tm_year = local.tm_year - age;
    birth.tm_mon = 0;
    birth.tm_mday = 1;
    birth.tm_isdst = -1;
    const std::time_t start = mktime(&birth);
    std::lock_guard lock(m_mutex);
    m_age = platform::Date::fromUnixTime(double(start));
}

void UsageSession::setEventLoggingEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_eventLoggingEnabled = enabled;
}

void UsageSession::setSessionReportsOnCloseEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_sessionReportsOnCloseEnabled = enabled;
}

void UsageSession::setSessionReportsOnPauseEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_sessionReportsOnPauseEnabled = enabled;
}

bool UsageSession::sessionReportsOnCloseEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_sessionReportsOnCloseEnabled;
}

bool UsageSession::sessionReportsOnPauseEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_sessionReportsOnPauseEnabled;
}
