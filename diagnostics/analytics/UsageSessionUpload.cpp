/*
 * Uploads session reports and hands the ad blocks in the answer to registered parsers. The
 * sendSessionsToServerFor... methods choose the flags for sendSessionsToServer(), which lets one
 * upload run at a time and turns exceptions into a false result. A full upload removes the saved
 * sessions once the server has accepted them and then walks the reply; a short one only reports
 * whether it succeeded. Parsers are kept under a mutex of their own and are copied out before use,
 * so they should be set before the upload whose answer they are to read.
 */
#include "diagnostics/analytics/UsageAdStateCallbacks.h"
#include "diagnostics/analytics/UsageAnalytics.h"
#include "diagnostics/analytics/UsageHTTPEater.h"
#include "diagnostics/analytics/UsageHTTPResponse.h"
#include "diagnostics/analytics/UsageSession.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/net/AnswerCaps.h"

#include <cstdio>
#include <mutex>

namespace {

// Tags are compared in the byte order of the reply, high byte first: this one arrives as the bytes
// 01 02.
constexpr uint16_t kAdBlockTag = 0x0102;
constexpr uint16_t kAppSpotBlockTag = 0x0201;
constexpr int32_t kFullTimeout = 20;
constexpr int32_t kShortTimeout = 5;

// The mutex is created on first use and never deleted, so a thread still uploading while the
// process destroys its statics does not find it gone.
std::mutex& networkLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

// Guards g_parsers for the setters and replyParsers(). It is separate from the network lock, so a
// parser can be set while an upload is running.
std::mutex g_parsersMutex;
UsageSession::ReplyParsers g_parsers;

} // namespace

namespace {

// Each setter fills its own slot and leaves the other three as they are.
void setParser(UsageSession::ReplyParser UsageSession::ReplyParsers::*slot, UsageSession::ReplyParser parser,
               const char* line) {
    {
        // The inner scope releases the mutex before the line is logged, so logging does not hold
        // up others who need the parsers.
        std::lock_guard lock(g_parsersMutex);
        g_parsers.*slot = std::move(parser);
    }
    UsageUtil::debugLog(line);
}

} // namespace

void UsageSession::setAppCircleAdParser(ReplyParser parser) {
    setParser(&ReplyParsers::appCircle, std::move(parser), "UsageAnalytics: AppCircleAdParser set");
}

void UsageSession::setVideoAdParser(ReplyParser parser) {
    setParser(&ReplyParsers::video, std::move(parser), "UsageAnalytics: ClipsVideoAdParser set");
}

void UsageSession::setAppSpotAdParser(ReplyParser parser) {
    setParser(&ReplyParsers::appSpot, std::move(parser), "UsageAnalytics: AppSpotAdParser set");
}

void UsageSession::setReEngageAdParser(ReplyParser parser) {
    setParser(&ReplyParsers::reEngage, std::move(parser), "UsageAnalytics: ReEngageAdParser set");
}

// Returns a copy, so the parsers run without g_parsersMutex held and may call the setters
// themselves. A parser set after the copy was taken first counts for the next upload.
UsageSession::ReplyParsers UsageSession::replyParsers() {
    std::lock_guard lock(g_parsersMutex);
    return g_parsers;
}

namespace {

// A parser slot as the debug log names it.
struct Slot {
    // Points into the ReplyParsers given to parseReplyBlocks(). Null means that no slot was chosen
    // for the block, which is different from a chosen slot whose parser is unset.
    const UsageSession::ReplyParser* parser = nullptr;
    const char* name = "";
    const char* variable = "";
    // The re-engagement slot is chosen and run without "about to invoke" or "not available" lines.
    bool announced = true;
};

std::string addressText(const void* object) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", object);
    return text;
}

} // namespace

// Walks the reply block by block and returns how many bytes the parsers took. The blocks are not
// measured here, so each step depends on what a parser reports. With 10 bytes, a first parser that
// takes 6 leaves 4; if the next takes those 4, the walk ends and 10 is returned.
size_t UsageSession::parseReplyBlocks(const uint8_t* body, size_t length, const ReplyParsers& parsers,
                                      bool appCircle, bool video, bool appSpot, bool reEngage) {
    const std::string bodyLength = std::to_string(length);
    UsageUtil::debugLog("UsageAnalytics: about to invoke Parser(s). bufferLength [" + bodyLength +
                        "] remainingBufferLength [" + bodyLength + "]");
    size_t at = 0;
    // A tag needs two bytes, so a single byte left over ends the walk. The subtraction cannot
    // wrap, because at is never moved beyond length.
    while (length - at >= 2) {
        const uint16_t tag = uint16_t(body[at] << 8 | body[at + 1]);
        Slot slot;
        if (tag == kAdBlockTag) {
            // One parser gets the block, the first in this order whose flag is on. With both
            // AppCircle and video requested, it goes to AppCircle's parser.
            if (appCircle)
                slot = {&parsers.appCircle, "AppCircle", "gAppCircleAdParser"};
            else if (video)
                slot = {&parsers.video, "Clips", "gVideoAdParser"};
            else if (reEngage)
                slot = {&parsers.reEngage, "ReEngage", "gReEngageAdParser", false};
        } else if (tag == kAppSpotBlockTag) {
            if (appSpot)
                slot = {&parsers.appSpot, "AppSpot", "gAppSpotAdParser"};
        } else {
            // The tag is logged as a signed number, so 0xFFFF shows as -1.
            UsageUtil::debugLog("UsageAnalytics: unrecognized block tag [" + std::to_string(int16_t(tag)) +
                                "].");
        }
        // An unknown tag, or a known one that was not requested, ends the walk: without a parser
        // the block's length is unknown and the next tag cannot be found.
        if (!slot.parser)
            break;
        const std::string name = slot.name;
        if (slot.announced)
            UsageUtil::debugLog("UsageAnalytics: about to invoke " + name + " ad parser");
        // An unset parser ends the walk for the same reason, even if later blocks have parsers.
        if (!*slot.parser) {
            if (slot.announced)
                UsageUtil::debugLog("UsageAnalytics: " + name + " ad parser is not available.");
            break;
        }
        UsageUtil::debugLog(std::string("UsageAnalytics: ") + slot.variable +
                            " class [UsageSession::ReplyParser] address [" + addressText(slot.parser) + "]");
        // The parser reads from this block on and says how much it took; nothing, or more than
        // there is, ends the walk.
        const size_t taken = (*slot.parser)(body + at, length - at);
        if (taken == 0 || taken > length - at)
            break;
        at += taken;
        UsageUtil::debugLog("UsageAnalytics: " + name + " ad parser finished. aggregate bytes scanned [" +
                            std::to_string(at) + "]");
        UsageUtil::debugLog("UsageAnalytics: buffer length [" + bodyLength + "] remaining buffer length [" +
                            std::to_string(length - at) + "].");
    }
    return at;
}

namespace {

// The upload past the network lock.
bool sendUnderLock(bool shortForm, bool appCircle, bool video, bool appSpot, bool reEngage,
                   bool sendCurrentSession, const std::optional<UsageSession::ReportHeader>& header,
                   bool useWebView) {
    UsageUtil::debugLog(std::string("UsageAnalytics: Sending sessions to server withTimeout[") +
                        (shortForm ? "1" : "0") + "]");
    std::vector<platform::Data> saved = UsageSession::savedSessions();
    // saved is kept apart from records, which may also gain the current session, because only what
    // was loaded from the saved sessions is to be removed after delivery.
    std::vector<platform::Data> records = saved;
    auto current = UsageSession::currentSession();
    if (sendCurrentSession && current)
        if (auto record = current->data())
            records.push_back(std::move(*record));

    UsageHTTPResponse answer;
    // A recorded answer takes the place of the request: nothing is posted, but the steps below
    // treat it like an answer from the server.
    if (auto recorded = UsageAnalytics::savedResponseURL()) {
        answer = UsageHTTPResponse::readFromURL(*recorded);
    } else {
        auto sent = UsageHTTPEater::sendMethod(
            "POST", UsageAnalytics::serverURL(),
            UsageSession::dataForSessions(records, appCircle, video, appSpot, reEngage, header),
            {{"Content-Type", "application/octet-stream"}}, shortForm ? kShortTimeout : kFullTimeout,
            useWebView,
            shortForm ? platform::answercap::kShortUsageReport : platform::answercap::kUsageReport);
        // The web-view mode collects no answer: nothing is known to be delivered.
        if (!sent)
            return false;
        answer = std::move(*sent);
        // Keeping a copy of the answer is a debugging aid, so its result is dropped and cannot
        // fail the upload.
        if (UsageUtil::isDebugLogEnabled())
            (void)answer.saveToDisk();
    }
    // A short upload ends here, before the saved sessions are removed and the reply is parsed.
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
    // Done before the reply is parsed, so that a parser that throws does not leave delivered
    // sessions behind to be sent again.
    UsageSession::removeSentSessions(saved);
    UsageSession::setSentSession();
    UsageUtil::debugLog("UsageAnalytics: Sent " + std::to_string(records.size()) + " session(s).");
    if ((appCircle || video || appSpot || reEngage) && !answer.body.empty()) {
        UsageSession::parseReplyBlocks(answer.body.data(), answer.body.size(), UsageSession::replyParsers(),
                                       appCircle, video, appSpot, reEngage);
    }
    return true;
}

} // namespace

bool UsageSession::sendSessionsToServer(bool shortForm, bool appCircle, bool video, bool appSpot,
                                        bool reEngage, bool sendCurrentSession,
                                        const std::optional<ReportHeader>& header, bool useWebView) {
    // An upload that finds another one running is skipped, not queued. The lock is held until the
    // reply has been parsed, so a parser must not start an upload on its own thread: try_lock on a
    // std::mutex the thread already owns is undefined.
    std::unique_lock lock(networkLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        UsageUtil::debugLog("Could not acquire network lock. Skipping");
        return false;
    }
    // Whatever goes wrong in the upload is reported, and ends only this upload.
    try {
        return sendUnderLock(shortForm, appCircle, video, appSpot, reEngage, sendCurrentSession, header,
                             useWebView);
    } catch (...) {
        UsageUtil::handleException(std::current_exception());
        return false;
    }
}

void UsageSession::sendSessionsToServerForAppCircle() {
    // The switches are read once, so the request and the check after it agree even if a switch
    // changes during the upload.
    const bool appCircle = UsageAnalytics::appCircleEnabled();
    const bool video = UsageAnalytics::videoAdsEnabled();
    const bool appSpot = UsageAnalytics::appSpotEnabled();
    const bool reEngage = UsageAnalytics::reEngageEnabled();
    sendSessionsToServer(false, appCircle, video, appSpot, reEngage, false);
    // Runs whether or not the upload succeeded, and after the network lock has been released.
    if (appCircle || video || appSpot || reEngage)
        UsageAdStateCallbacks::sendSavedAdStateCallbacks();
}

void UsageSession::sendSessionsToServerForSessionPause() {
    sendSessionsToServer(true, false, false, false, false, true);
}

// The ended session's header supplies the report's key, version and start time. The extra record
// still comes from currentSession(), if there is one.
void UsageSession::sendSessionsToServerForEndOfSession(const ReportHeader& ended) {
    sendSessionsToServer(true, false, false, false, false, true, ended);
}

// Sends the saved sessions alone, with the current session supplying only the header's facts. The
// web-view mode gives no answer, so false is the usual result and does not mean the request
// failed.
void UsageSession::sendSessionsToServerForAdditionalInfo() {
    sendSessionsToServer(true, false, false, false, false, false, std::nullopt, true);
}
