/*
 * Adds events, errors, ad impressions, page views and facts about the user to a session, within
 * fixed limits. Methods that touch a session's fields lock its mutex, which is not recursive, so
 * they must not be called with it held; saving under it goes through saveToDiskLocked. Accepted
 * impressions, errors and a new location are saved at once, while events, page views and the other
 * settings stay in memory until a later save. A timed event enters the log through recordEvent and
 * is closed by name in endTimedEvent, or by endTimedEvents with the session's end time.
 */
#include "diagnostics/analytics/UsageAutoIncrement.h"
#include "diagnostics/analytics/UsageDeviceIdentifiers.h"
#include "diagnostics/analytics/UsageSession.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/Clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// The last counted page view (monotonic seconds), shared by the sessions of the process. A clock
// that went back (a new clock, in tests) does not hold counting up until it catches up again.
std::mutex g_pageViewMutex;
std::optional<double> g_lastPageView;

// A null dictionary reads "(null)" in the debug lines, which tells it apart from an empty one.
std::string describedParameters(const platform::Dictionary* parameters) {
    return parameters ? platform::Value(*parameters).description() : std::string("(null)");
}

std::string enabledText(bool value) {
    return value ? "1" : "0";
}

} // namespace

// Keeps two records: a count per name and a log of single events. An event can be counted without
// being logged, and m_eventLogComplete turns false whenever the log misses one.
void UsageSession::recordEvent(const std::string& name, const platform::Dictionary* parameters, bool timed) {
    // Describing the parameters is skipped when debug logging is off, as the text is used in debug
    // lines alone.
    const std::string described = UsageUtil::isDebugLogEnabled() ? describedParameters(parameters) : "";
    const std::string recording =
        "UsageAnalytics: Recording event eventName[" + name + "] with parameters[" + described + "]";
    UsageUtil::debugLog(recording);
    std::lock_guard lock(m_mutex);
    auto counted = m_eventCounts.find(name);
    // Refused outright, with no count: an empty name, more than 10 parameters, or a new name once
    // 100 names are known. With 100 names held, "lap" still counts if it is one of them.
    if (name.empty() || (parameters && parameters->size() > kMaximumParameters) ||
        (counted == m_eventCounts.end() && m_eventCounts.size() >= kMaximumEventNames)) {
        m_eventLogComplete = false;
        UsageUtil::debugLog("UsageAnalytics: Event eventName[" + name + "] with parameters[" + described +
                            "] not recorded");
        return;
    }
    const int64_t count = counted == m_eventCounts.end() ? 1 : counted->second.asInteger() + 1;
    m_eventCounts[name] = count;
    UsageUtil::debugLog("UsageAnalytics: Event count for eventName[" + name + "] updated to count[" +
                        std::to_string(count) + "]");
    // The count has already gone up here, so with 1000 events logged the next "lap" raises its
    // count but adds no entry. The same happens while event logging is off.
    if (m_eventLog.size() < kMaximumEventLog && m_eventLoggingEnabled) {
        m_eventLog.push_back(
            std::make_shared<UsageEvent>(name, timed, parameters ? *parameters : platform::Dictionary{}));
        UsageUtil::debugLog("UsageAnalytics: Event log for eventName[" + name + "] updated");
    } else {
        m_eventLogComplete = false;
    }
    UsageUtil::debugLog(recording + " complete");
}

// Closes every open event of this name, not just the latest, and gives them all the same end time.
// Parameters passed here replace the event's own as a whole; null keeps those given at the start.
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
    UsageUtil::debugLog("UsageAnalytics: event named[" + name + "] ended at " + UsageUtil::dateText(now));
}

void UsageSession::endTimedEvents() {
    std::lock_guard lock(m_mutex);
    UsageUtil::debugLog("UsageAnalytics: ending all unterminated timed events with _endTime[" +
                        UsageUtil::dateText(m_endTime) + "]...");
    // Events this method closed before are taken again, so a second call moves their end to the
    // current m_endTime. One closed by endTimedEvent is not marked automaticallyEnded and keeps
    // its own end. The caller has to set m_endTime first, since an empty one is copied as it is.
    for (auto& event : m_eventLog) {
        if (!event->isUnterminated() && !event->automaticallyEnded)
            continue;
        event->ended = m_endTime;
        event->automaticallyEnded = true;
        UsageUtil::debugLog("UsageAnalytics: forcefully terminated event named[" + event->name + "]");
    }
    UsageUtil::debugLog("UsageAnalytics: ...finished ending un-ended timed events.");
}

void UsageSession::recordError(const std::string& errorId, const std::string& message,
                               const std::string& exceptionText) {
    std::lock_guard lock(m_mutex);
    // Counts dropped errors too: after 12 errors the total is 12, while the list holds the first
    // 10.
    ++m_totalErrorCount;
    if (m_errors.size() < kMaximumErrors) {
        // The five values are told apart by position alone: number, time, id, message, text. The
        // number is drawn only for an error that is kept, so dropped ones use none up.
        m_errors.push_back(platform::Array{
            platform::Value(UsageAutoIncrement::instance().nextCountFor(UsageAutoIncrement::kErrors)),
            platform::Value(platform::now()), platform::Value(errorId), platform::Value(message),
            platform::Value(exceptionText)});
        UsageUtil::debugLog("UsageAnalytics: Error id[" + errorId + "] updated");
    } else {
        UsageUtil::debugLog("UsageAnalytics: Error id[" + errorId + "] not recorded");
    }
    // Saved even when the error was dropped, because the total has changed.
    saveToDiskLocked();
}

namespace {

// Runs without the session's lock, as the recordError it calls takes it. Passing the text as a
// string selects the overload that stores the error, not the two that lead here.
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

void UsageSession::recordAdImpression(const platform::Data& impression) {
    recordImpression(m_adLog, impression, "recordAdImpression");
}

void UsageSession::recordAppSpotAdImpression(const platform::Data& impression) {
    recordImpression(m_appSpotAdLog, impression, "recordAppSpotAdImpression");
}

// The callers pass the log by reference without reading it; its contents are first touched under
// the lock below.
void UsageSession::recordImpression(std::vector<platform::Data>& log, const platform::Data& impression,
                                    const char* operation) {
    const std::string leaving =
        std::string("UsageAnalytics: Leaving ") + operation + ". Recording ad impression complete.";
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&impression));
    std::lock_guard lock(m_mutex);
    // Checked before the search for an equal impression, so a full log is neither changed nor
    // saved.
    if (log.size() >= kMaximumImpressions) {
        UsageUtil::debugLog("UsageAnalytics: Impression not recorded because max impression is reached");
        UsageUtil::debugLog(leaving);
        return;
    }
    if (auto same = std::find(log.begin(), log.end(), impression); same != log.end()) {
        UsageUtil::debugLog(std::string("UsageAnalytics: Replacing ad impression [") + address + "]");
        *same = impression;
    } else {
        UsageUtil::debugLog(std::string("UsageAnalytics: Recording ad impression [") + address + "]");
        log.push_back(impression);
    }
    saveToDiskLocked();
    UsageUtil::debugLog(leaving);
}

void UsageSession::maybeIncrementPageView() {
    const double now = platform::monotonicNow();
    {
        // This lock is released before the session's is taken, so the two are never held together.
        std::lock_guard pageLock(g_pageViewMutex);
        // A skipped view does not move the mark: of views at 10.0, 10.2 and 10.4 seconds, the
        // second is skipped and the third counts, being 0.4 after the first.
        if (g_lastPageView && now >= *g_lastPageView && now - *g_lastPageView <= kPageViewSpacing)
            return;
        g_lastPageView = now;
    }
    std::lock_guard lock(m_mutex);
    ++m_pageViewCount;
}

// With no mark left, the next page view counts however soon it comes.
void UsageSession::forgetLastPageView() {
    std::lock_guard pageLock(g_pageViewMutex);
    g_lastPageView.reset();
}

void UsageSession::setLatitude(double latitude, double longitude, float horizontalAccuracy,
                               float verticalAccuracy) {
    std::lock_guard lock(m_mutex);
    // Precision is reduced before storing, so the archive and the debug line carry only the
    // reduced values.
    m_latitude = UsageDeviceIdentifiers::reduceLocationPrecision(latitude);
    m_longitude = UsageDeviceIdentifiers::reduceLocationPrecision(longitude);
    // One figure stands for both accuracies, signs dropped: 10 and -4 give 7 before the reduction.
    const double mean = (std::fabs(double(horizontalAccuracy)) + std::fabs(double(verticalAccuracy))) / 2.0;
    m_accuracy = float(UsageDeviceIdentifiers::reduceLocationPrecision(mean));
    saveToDiskLocked();
    UsageUtil::debugLog("UsageAnalytics: New location set with lat[" + std::to_string(m_latitude) +
                        "] long[" + std::to_string(m_longitude) + "] accuracy[" + std::to_string(m_accuracy) +
                        "]");
}

void UsageSession::setUserID(const std::string& userID) {
    std::lock_guard lock(m_mutex);
    m_userID = userID;
    UsageUtil::debugLog("UsageAnalytics: Set userID[" + userID + "]");
}

void UsageSession::setGender(const std::string& gender) {
    std::lock_guard lock(m_mutex);
    // Only lower-case "m" and "f" are matched; other text, "M" included, puts back -1, even over
    // an earlier choice.
    m_gender = gender == "m" ? 1 : gender == "f" ? 0 : -1;
    UsageUtil::debugLog("given gender [" + gender + "], _gender = [" + std::to_string(m_gender) + "]");
}

// Stores a date, not the age: 1 January, local time, of the current year less the age. Age 30
// during 2024 gives tm_year 124 - 30 = 94, the start of 1994. Ages outside 1 to 150 leave the
// earlier value alone.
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
    // Lets mktime work out whether daylight time applied on that day; the zero left by the
    // initialiser would claim it did not.
    birth.tm_isdst = -1;
    const std::time_t start = mktime(&birth);
    std::lock_guard lock(m_mutex);
    m_age = platform::Date::fromUnixTime(double(start));
    UsageUtil::debugLog("UsageAnalytics: set age to [" + UsageUtil::dateText(m_age) + "]");
}

// Events already logged stay. While this is off recordEvent still counts, but marks the log
// incomplete, and turning it on again does not clear that mark.
void UsageSession::setEventLoggingEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_eventLoggingEnabled = enabled;
    UsageUtil::debugLog("UsageAnalytics: Event logging enabled[" + enabledText(enabled) + "]");
}

void UsageSession::setSessionReportsOnCloseEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_sessionReportsOnCloseEnabled = enabled;
    UsageUtil::debugLog("UsageAnalytics: Session reports on close enabled[" + enabledText(enabled) + "]");
}

void UsageSession::setSessionReportsOnPauseEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_sessionReportsOnPauseEnabled = enabled;
    UsageUtil::debugLog("UsageAnalytics: Session reports on pause enabled[" + enabledText(enabled) + "]");
}

// The lock covers the read alone, so another thread may change the setting before the caller acts
// on the answer.
bool UsageSession::sessionReportsOnCloseEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_sessionReportsOnCloseEnabled;
}

bool UsageSession::sessionReportsOnPauseEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_sessionReportsOnPauseEnabled;
}
