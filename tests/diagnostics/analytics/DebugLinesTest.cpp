/*
 * Drives the analytics agent through its operations and checks the text of the lines each one
 * writes to the debug log. A single test walks a table of cases in order; every case runs one
 * operation under a log capture, and its expected lines are then looked up in what was captured.
 * The cases build on each other through one session, one virtual clock and a few caches, so a case
 * that is moved or removed changes the times, counts and open events that later ones expect.
 * Requests to a local peer supply one good and one failing answer.
 */
#include "../../platform/net/LoopbackPeer.h"
#include "AnalyticsTestSupport.h"
#include "diagnostics/analytics/UsageAdStateCallbacks.h"
#include "diagnostics/analytics/UsageFileCache.h"
#include "diagnostics/analytics/UsageHTTPEater.h"
#include "diagnostics/analytics/UsageImageCache.h"
#include "diagnostics/analytics/UsagePageViewDelegate.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <functional>
#include <future>

namespace {

// Every diagnostic line of the agent, with its values, as the debug log writes it once the switch
// is on. A line ending in "*" is matched by its beginning (addresses and dates of birth vary).
class DebugLinesTest : public AnalyticsTest {
protected:
    // The base class sets up first, then the peer gets its two answers and is started before its
    // address is handed to the agent. No handler for "/report" is registered here. The debug log
    // is switched on last, so that the lines of the set-up itself stay out of it.
    void SetUp() override {
        AnalyticsTest::SetUp();
        m_peer.get("/fine", [](const httplib::Request&, httplib::Response& res) {
            res.status = 200;
            res.set_content("ok", "text/plain");
        });
        m_peer.get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        m_peer.start();
        UsageAnalytics::setServerURL(m_peer.url("/report"));
        UsageUtil::setDebugLogEnabled(true);
    }
    // The switch outlives a test, so it is turned off again here, before the base class cleans up.
    void TearDown() override {
        UsageUtil::setDebugLogEnabled(false);
        AnalyticsTest::TearDown();
    }

    LoopbackPeer m_peer;
};

// Tells whether any captured line matches; neither the order nor extra lines matter. With a
// trailing "*" the star is cut off and the rest must stand at the very start of a line:
// "UsageAnalytics: set age to [198*" accepts any line that begins with "UsageAnalytics: set age to
// [198". Without it the whole line must be equal.
bool logged(const std::vector<std::string>& lines, const std::string& expected) {
    // back() may not be called on an empty string, hence the test before it.
    const bool prefix = !expected.empty() && expected.back() == '*';
    const std::string wanted = prefix ? expected.substr(0, expected.size() - 1) : expected;
    for (const auto& line : lines)
        if (prefix ? line.rfind(wanted, 0) == 0 : line == wanted)
            return true;
    return false;
}

// On a worker, as the agent sends.
template <typename F> auto onWorker(F work) {
    // The async policy forces a separate thread. get() waits for it, so work may refer to the
    // caller's locals, and passes on its result or its exception.
    return std::async(std::launch::async, work).get();
}

// The virtual clock starts at 06:40:00 and moves only where a case advances it by a second: the
// pause is at 06:40:01, the resume at 06:40:02 and the end at 06:40:03.
TEST_F(DebugLinesTest, everyOperationWritesItsLinesWithTheirValues) {
    std::shared_ptr<UsageSession> session;
    const platform::Dictionary parameters{{"kind", "walk"}};
    // The expected text is built with the same description() call, so the test does not depend on
    // how a dictionary is laid out.
    const std::string described = platform::Value(parameters).description();
    const std::string caches = platform::appendingPathComponent(platform::Home::caches(), "Usage");
    const std::string cacheFile = caches + "/usageCache_goal_KEY_79.archive";
    UsageFileCache files("KEY", "79");
    // This second file cache has the same key and version as the one above, and so works in the
    // same folder.
    auto images = std::make_shared<UsageImageCache>(std::make_shared<UsageFileCache>("KEY", "79"));
    platform::ViewController root;
    platform::NavigationController navigation(root);
    std::unique_ptr<UsagePageViewDelegate> proxy;
    // The proxy case expects this one description twice, for the delegate and for the navigation
    // view. The cast makes the pointer that of the ViewController base.
    const std::string proxyName = UsagePageViewDelegate::describe(
        "ViewController", static_cast<const platform::ViewController*>(&navigation));
    const std::string fine = m_peer.url("/fine");
    const std::string broken = m_peer.url("/broken");
    // A case may start its own capture after its set-up, so that only what follows counts.
    std::unique_ptr<platform::LogCapture> capture;

    // One operation, the name shown when it fails, and the lines it has to write. The lines are
    // looked up one by one, so a case may list just some of what is logged.
    struct Case {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> lines;
    };
    // The lambdas capture by reference and so see the session, proxy and capture as earlier cases
    // left them, not as they were when the table was built.
    const Case kCases[] = {
        {"a new session",
         [&] { session = UsageSession::createActiveUsageSession("KEY"); },
         {"UsageAnalytics: Initialized session from scratch with startTime[2012-11-19 06:40:00 +0000]",
          "UsageAnalytics: Created active session"}},
        {"a pause",
         [&] {
             m_clock.advance(1.0);
             session->pauseSession();
         },
         {"UsageAnalytics: Pause session with pauseTime[2012-11-19 06:40:01 +0000]"}},
        {"a resume",
         [&] {
             m_clock.advance(1.0);
             session->resumeSession();
         },
         {"UsageAnalytics: Resume session with resumeTime[2012-11-19 06:40:02 +0000]"}},
        {"the switches",
         [&] {
             session->setSessionReportsOnCloseEnabled(false);
             session->setSessionReportsOnPauseEnabled(true);
             session->setEventLoggingEnabled(true);
         },
         {"UsageAnalytics: Session reports on close enabled[0]",
          "UsageAnalytics: Session reports on pause enabled[1]", "UsageAnalytics: Event logging enabled[1]"}},
        {"an event",
         [&] { session->recordEvent("lap", &parameters, true); },
         {"UsageAnalytics: Recording event eventName[lap] with parameters[" + described + "]",
          "UsageAnalytics: Event count for eventName[lap] updated to count[1]",
          "UsageAnalytics: Event log for eventName[lap] updated",
          "UsageAnalytics: Recording event eventName[lap] with parameters[" + described + "] complete"}},
        {"a refused event",
         [&] { session->recordEvent("", nullptr, false); },
         {"UsageAnalytics: Event eventName[] with parameters[(null)] not recorded"}},
        {"a timed event ended by name",
         [&] {
             // "walk" is opened and closed within this case, at the unchanged time 06:40:02. The
             // "lap" event of an earlier case was timed too and is left open for the ending case.
             session->recordEvent("walk", nullptr, true);
             session->endTimedEvent("walk", nullptr);
         },
         {"UsageAnalytics: event named[walk] ended at 2012-11-19 06:40:02 +0000"}},
        {"impressions",
         [&] {
             session->recordAdImpression(platform::Data{1, 2});
             // The same bytes a second time replace the first impression instead of adding
             // another, which gives the "Replacing" line.
             session->recordAdImpression(platform::Data{1, 2});
             session->recordAppSpotAdImpression(platform::Data{3});
         },
         {"UsageAnalytics: Recording ad impression [0x*", "UsageAnalytics: Replacing ad impression [0x*",
          "UsageAnalytics: Leaving recordAdImpression. Recording ad impression complete.",
          "UsageAnalytics: Leaving recordAppSpotAdImpression. Recording ad impression complete."}},
        {"user facts",
         [&] {
             // The coordinates are cut to three decimals, not rounded: -0.12768 becomes -0.127,
             // where rounding would give -0.128. The accuracy is the mean of the two given, (10 +
             // 20) / 2 = 15.
             session->setLatitude(51.50729, -0.12768, 10.0f, 20.0f);
             session->setUserID("runner-7");
             session->setGender("m");
             // The age is kept as a date of birth. By the virtual clock of 2012 an age of 30 leads
             // to 1982, which the expected "198*" covers.
             session->setAge(30);
         },
         {"UsageAnalytics: New location set with lat[51.507000] long[-0.127000] accuracy[15.000000]",
          "UsageAnalytics: Set userID[runner-7]", "given gender [m], _gender = [1]",
          "UsageAnalytics: set age to [198*"}},
        {"the end, with the open timed event",
         [&] {
             m_clock.advance(1.0);
             // "lap" is still open, so ending the session has to close it by force; "walk" was
             // ended by name and is not listed.
             session->endSessionAndSend(false, false);
         },
         {"UsageAnalytics: Ending session with endTime[2012-11-19 06:40:03 +0000]",
          "UsageAnalytics: ending all unterminated timed events with _endTime[2012-11-19 06:40:03 +0000]...",
          "UsageAnalytics: forcefully terminated event named[lap]",
          "UsageAnalytics: ...finished ending un-ended timed events.",
          "UsageAnalytics: Ending session with endTime[2012-11-19 06:40:03 +0000] complete"}},
        {"the queue over its limit",
         [&] {
             UsageSession::setMaxSessions(1);
             // Three saved sessions against a maximum of 1 leave two to remove. The maximum is
             // raised again before the next case files a session.
             UsageSession::removeOldSessionsIfNecessary({{1}, {2}, {3}});
             UsageSession::setMaxSessions(50);
         },
         {"UsageAnalytics: Max sessions allowed[1] exceeded",
          "UsageAnalytics: Removing [2] sessions from saved sessions"}},
        {"filing and a crashed session",
         [&] {
             // The test gives up its own reference first. Otherwise the old session would outlive
             // the making of the new one, and its dealloc line would be missing from this capture.
             session.reset();
             UsageSession::createActiveUsageSession("KEY");
         },
         {"UsageAnalytics: Add session with startTime[2012-11-19 06:40:00 +0000] to saved sessions",
          "UsageAnalytics: Add crashed former session", "UsageAnalytics: dealloc session"}},
        {"the sent marker and the initial timestamp",
         [&] {
             (void)UsageSession::sentSession();
             (void)UsageSession::initialTimestamp();
             (void)UsageSession::initialTimestamp();
         },
         {"UsageAnalytics: application sent session[0]",
          "UsageAnalytics: Initial timestamp[2012-11-19 06:40:03 +0000] created and saved",
          "UsageAnalytics: Initial timestamp[2012-11-19 06:40:03 +0000] from saved source"}},
        {"the file cache",
         [&] {
             (void)files.save(platform::Value("ten thousand"), "goal", true);
             (void)files.get("goal", true);
             (void)files.get("never", true);
             (void)files.save(platform::Value("x"), "../out", true);
             (void)files.remove("goal", true);
             (void)files.removeCache();
         },
         {"Usage: object[ten thousand] saved to disk at path[" + cacheFile + "]",
          "Usage: object[ten thousand] retrieved from disk at path[" + cacheFile + "]",
          "Usage: object[] retrieved from disk at path[" + caches + "/usageCache_never_KEY_79.archive]",
          "Usage: object[x] cannot be saved to disk",
          "Usage: object at path[" + cacheFile + "] removed from disk successful[1]",
          "Usage: object at path[" + caches + "] removed from disk successful[1]"}},
        {"the image cache",
         [&] {
             images->save(platform::Data{7}, "17");
             (void)images->get("17");
             // One picture is stored at this point, so a maximum of 1 makes the next save evict
             // "17".
             images->setMaxImageCached(1);
             images->save(platform::Data{8}, "18");
             (void)images->encodeWithCoder();
         },
         {"Usage: Image cache saving imageId[17]", "Usage: Image cache retrieving imageId[17]",
          "Usage: Image cache setting imageId[17] as most recently used",
          "Usage: Image cache full, remove oldest entry[17]", "Usage: Image cache removing imageId[17]",
          "Usage: Encode UsageImageCache"}},
        {"the sender",
         [&] { onWorker([&] { return UsageHTTPEater::get(fine); }); },
         {"UsageAnalytics: GET: " + fine,
          "UsageAnalytics: HTTP connection delegate received response[{ URL: " + fine +
              " } { status code: 200 }]",
          "UsageAnalytics: HTTP Response[status:200 error:(null) body:ok]"}},
        {"the reply blocks",
         [&] {
             UsageSession::setAppCircleAdParser([](const uint8_t*, size_t) { return size_t(4); });
             const uint8_t body[] = {0x01, 0x02, 9, 9, 0x02, 0x01, 0, 0};
             UsageSession::parseReplyBlocks(body, sizeof body, UsageSession::replyParsers(), true, false,
                                            true, false);
             // The parsers are set for the whole class of sessions, not for one, so they are
             // cleared for whatever runs next.
             emptyReplyParsers();
         },
         {"UsageAnalytics: AppCircleAdParser set",
          "UsageAnalytics: about to invoke Parser(s). bufferLength [8] remainingBufferLength [8]",
          "UsageAnalytics: about to invoke AppCircle ad parser",
          "UsageAnalytics: gAppCircleAdParser class [UsageSession::ReplyParser] address [0x*",
          "UsageAnalytics: AppCircle ad parser finished. aggregate bytes scanned [4]",
          "UsageAnalytics: buffer length [8] remaining buffer length [4].",
          "UsageAnalytics: about to invoke AppSpot ad parser",
          "UsageAnalytics: AppSpot ad parser is not available."}},
        {"ad-state callbacks over the list's limit",
         [&] {
             onWorker([&] {
                 // The loop runs from 0 up to and including the maximum of 100, which makes 101
                 // callbacks. Each is answered with 500 and therefore saved, so the last one
                 // exceeds the limit and one is removed.
                 for (size_t i = 0; i <= UsageAdStateCallbacks::kMaximumSaved; ++i)
                     UsageAdStateCallbacks::sendAdStateCompleted({broken, 0});
                 return 0;
             });
         },
         {"Usage: HTTP Response for ad state notification [status:500 error:(null) body:]",
          "Usage: Add ad state callback [" + broken + "] to saved callbacks",
          "Usage: Max ad states allowed[100] exceeded",
          "Usage: Removing [1] callbacks from saved callbacks"}},
        {"an unreadable callback list",
         [&] {
             UsageAdStateCallbacks::reset();
             // The reset comes first, so the callbacks of the case before play no part in the
             // read. A failing ASSERT leaves this lambda only; the loop over the cases goes on.
             ASSERT_TRUE(platform::writeFileAtomically(UsageSession::adStateCallbacksFilePath(),
                                                       std::string_view("junk")));
             (void)UsageAdStateCallbacks::savedAdStateCallbacks();
         },
         {"main: Caught Error *"}},
        {"the page-view proxy",
         [&] {
             proxy = UsagePageViewDelegate::createDelegateOnTarget(navigation);
             proxy->didShowViewController(navigation, root, true);
         },
         {"Usage: UsagePageViewDelegate session[<UsageSession: 0x*",
          "Usage: UsagePageViewDelegate [" + proxyName + "]", "Usage: Navigation View [" + proxyName + "]",
          "Usage: pageViewCount[1]"}},
        {"the facade's stored user facts, applied to the session a start makes",
         [&] {
             UsageAnalytics::setUserID("runner-7");
             UsageAnalytics::setGender("f");
             // The old capture is destroyed before the new one is made. A plain assignment would
             // construct the new one first, and the two would overlap. Starting afresh here also
             // proves that the expected lines come from startSession and not from the two setters.
             capture = nullptr;
             capture = std::make_unique<platform::LogCapture>();
             UsageAnalytics::startSession("KEY");
         },
         {"UsageAnalytics: setUserID[runner-7]", "UsageAnalytics: setGender[f]"}},
        {"a pause upload ending its background task",
         [&] {
             UsageAnalytics::pauseSession();
             capture = nullptr;
             capture = std::make_unique<platform::LogCapture>();
             // The pause's own lines go with the old capture. Waiting lets the upload finish, so
             // that its stop line falls into the new one.
             EXPECT_TRUE(UsageAnalytics::waitForUploads());
         },
         {"UsageAnalytics: stop background task"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        capture = std::make_unique<platform::LogCapture>();
        c.run();
        // Read through the pointer, because the case may have replaced the capture. The lines are
        // a copy and outlast the reset below, which ends this capture before the next is made.
        const auto lines = capture->lines();
        capture.reset();
        for (const auto& expected : c.lines)
            EXPECT_TRUE(logged(lines, expected)) << "missing: " << expected;
    }
    proxy->restore();
}

} // namespace
