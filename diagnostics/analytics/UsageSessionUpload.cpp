#include "diagnostics/analytics/UsageAdStateCallbacks.h"
#include "diagnostics/analytics/UsageAnalytics.h"
#include "diagnostics/analytics/UsageHTTPResponse.h"
#include "diagnostics/analytics/UsageSession.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/net/AnswerCaps.h"
#include "platform/net/URLConnection.h"

#include <mutex>

namespace {

constexpr uint16_t kAdBlockTag = 0x0102;
constexpr uint16_t kAppSpotBlockTag = 0x0201;
constexpr double kFullTimeout = 20.0;
constexpr double kShortTimeout = 5.0;

std::mutex& networkLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

std::mutex g_parsersMutex;
UsageSession::ReplyParsers g_parsers;

} // namespace

void UsageSession::setReplyParsers(ReplyParsers parsers) {
    std::lock_guard lock(g_parsersMutex);
    g_parsers = std::move(parsers);
}

size_t UsageSession::parseReplyBlocks(const uint8_t* body, size_t length, const ReplyParsers& parsers,
                                      bool appCircle, bool video, bool appSpot, bool reEngage) {
    size_t at = 0;
    while (length - at >= 2) {
        const uint16_t tag = uint16_t(body[at] << 8 | body[at + 1]);
        const ReplyParser* parser = nullptr;
        if (tag == kAdBlockTag)
            parser = appCircle  ? &parsers.appCircle
                     : video    ? &parsers.video
                     : reEngage ? &parsers.reEngage
                                : nullptr;
        else if (tag == kAppSpotBlockTag)
            parser = appSpot ? &parsers.appSpot : nullptr;
        else
            UsageUtil::debugLog("UsageAnalytics: unrecognized block tag [" + std::to_string(int16_t(tag)) +
                                "].");
        if (!parser || !*parser)
            break;
        // The parser reads from this block on and says how much it took; nothing, or more than
        // there is, ends the walk.
        const size_t taken = (*parser)(body + at, length - at);
        if (taken == 0 || taken > length - at)
            break;
        at += taken;
    }
    return at;
}

namespace {

// The upload past the network lock.
bool sendUnderLock(bool shortForm, bool appCircle, bool video, bool appSpot, bool reEngage,
                   bool sendCurrentSession) {
    UsageUtil::debugLog(std::string("UsageAnalytics: Sending sessions to server withTimeout[") +
                        (shortForm ? "1" : "0") + "]");
    std::vector<platform::Data> saved = UsageSession::savedSessions();
    std::vector<platform::Data> records = saved;
    auto current = UsageSession::currentSession();
    if (sendCurrentSession && current)
        if (auto record = current->data())
            records.push_back(std::move(*record));

    UsageHTTPResponse answer;
    if (auto recorded = UsageAnalytics::savedResponseURL()) {
        answer = UsageHTTPResponse::readFromURL(*recorded);
    } else {
        platform::URLRequest request(UsageAnalytics::serverURL());
        request.method = "POST";
        request.timeoutInterval = shortForm ? kShortTimeout : kFullTimeout;
        request.handleCookies = false;
        // A redirect is no delivery: followed, a GET's 2xx would empty the queue, or the report would
        // be re-posted to an address nobody checked.
        request.followRedirects = false;
        request.setValue("application/octet-stream", "Content-Type");
        request.body = UsageSession::dataForSessions(records, appCircle, video, appSpot, reEngage);
        answer = UsageHTTPResponse::fromResult(platform::URLConnection::sendSynchronousRequest(
            request, platform::WorkerGroup::cancelFlag(),
            shortForm ? platform::answercap::kShortUsageReport : platform::answercap::kUsageReport,
            platform::URLConnection::OverCap::cut));
        if (UsageUtil::isDebugLogEnabled())
            (void)answer.saveToDisk();
    }
    if (shortForm)
        return answer.isSuccess();

    // Only a 2xx answer delivered the report; a redirect that was not followed did not.
    const bool success = answer.isSuccess();
    if (current)
        current->setInternetAvailable(success);
    if (!success) {
        UsageUtil::debugLog("UsageAnalytics: Could not connect to server.");
        return false;
    }
    UsageSession::removeSentSessions(saved);
    UsageSession::setSentSession();
    UsageUtil::debugLog("UsageAnalytics: Sent " + std::to_string(records.size()) + " session(s).");
    if ((appCircle || video || appSpot || reEngage) && !answer.body.empty()) {
        UsageSession::ReplyParsers parsers;
        {
            std::lock_guard parsersLock(g_parsersMutex);
            parsers = g_parsers;
        }
        UsageSession::parseReplyBlocks(answer.body.data(), answer.body.size(), parsers, appCircle, video,
                                       appSpot, reEngage);
    }
    return true;
}

} // namespace

bool UsageSession::sendSessionsToServer(bool shortForm, bool appCircle, bool video, bool appSpot,
                                        bool reEngage, bool sendCurrentSession) {
    std::unique_lock lock(networkLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        UsageUtil::debugLog("Could not acquire network lock. Skipping");
        return false;
    }
    // Whatever goes wrong in the upload is reported, and ends only this upload.
    try {
        return sendUnderLock(shortForm, appCircle, video, appSpot, reEngage, sendCurrentSession);
    } catch (...) {
        UsageUtil::handleException(std::current_exception());
        return false;
    }
}

void UsageSession::sendSessionsToServerForAppCircle() {
    const bool appCircle = UsageAnalytics::appCircleEnabled();
    const bool video = UsageAnalytics::videoAdsEnabled();
    const bool appSpot = UsageAnalytics::appSpotEnabled();
    const bool reEngage = UsageAnalytics::reEngageEnabled();
    sendSessionsToServer(false, appCircle, video, appSpot, reEngage, false);
    if (appCircle || video || appSpot || reEngage)
        UsageAdStateCallbacks::sendSavedAdStateCallbacks();
}

void UsageSession::sendSessionsToServerForSessionPause() {
    sendSessionsToServer(true, false, false, false, false, true);
}

void UsageSession::sendSessionsToServerForEndOfSession() {
    sendSessionsToServer(true, false, false, false, false, true);
}
