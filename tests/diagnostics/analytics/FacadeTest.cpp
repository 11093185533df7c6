/*
 * Exercises the static UsageAnalytics interface from start to termination against local HTTP
 * peers. Calls and application events change the current session and may start uploads on worker
 * threads, so the tests call waitForUploads before they count requests or background tasks. Pauses
 * are measured on a virtual clock, while the heart beat is driven by the main run loop. The first
 * fixture's peer answers its reports at once; the second's can withhold the answer or return an ad
 * block, which shows how waiting, cancelling and exceptions are dealt with. Settings, parsers and
 * device flags are shared by the whole process, so the fixtures put them back.
 */
#include "../../platform/net/LoopbackPeer.h"
#include "../../platform/net/MisbehavingPeers.h"
#include "../NoNewThreads.h"
#include "AnalyticsTestSupport.h"
#include "diagnostics/analytics/UsageHeartBeater.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ChoicePanel.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

class FacadeTest : public AnalyticsTest {
protected:
    void SetUp() override {
        AnalyticsTest::SetUp();
        m_peer.post("/report", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        m_peer.start();
        UsageAnalytics::setServerURL(m_peer.url("/report"));
    }
    void TearDown() override {
        // One test switches multitasking off. Restoring it here works even when that test stops at
        // a failed ASSERT.
        platform::Device::current().multitaskingSupported = true;
        AnalyticsTest::TearDown();
    }

    LoopbackPeer m_peer;
};

TEST_F(FacadeTest, theKeyLosesItsBlanksOnlyAndASecondStartIsRefused) {
    // The spaces go, at the ends and inside, but the tab stays: a tab is not taken for a blank.
    UsageAnalytics::startSession(" QK4 TMRW\t8ZP ");
    EXPECT_EQ(UsageAnalytics::sessionKey(), "QK4TMRW\t8ZP");
    auto first = UsageSession::currentSession();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->snapshot().apiKey, "QK4TMRW\t8ZP");

    platform::LogCapture capture;
    UsageAnalytics::startSession("OTHER");
    EXPECT_EQ(UsageSession::currentSession(), first);
    // The alert for the user appears whether or not the debug log is on; only the log line depends
    // on the switch.
    ASSERT_EQ(platform::ChoicePanel::visiblePanels().size(), 1u);
    // The refusal is a diagnostic line: written only with the debug log on.
    EXPECT_FALSE(capture.contains("startSession called already"));
    UsageAnalytics::setDebugLogEnabled(true);
    UsageAnalytics::startSession("OTHER");
    UsageAnalytics::setDebugLogEnabled(false);
    EXPECT_TRUE(capture.contains("UsageAnalytics: startSession called already. Returning."));
    EXPECT_EQ(UsageSession::currentSession(), first);
    // One alert for each refused call: the second does not take the first away.
    const auto& panels = platform::ChoicePanel::visiblePanels();
    ASSERT_EQ(panels.size(), 2u);
    for (platform::ChoicePanel* panel : panels) {
        // The list holds panels by their base class, so the cast also checks that the refusal
        // really is an alert.
        auto* alert = dynamic_cast<platform::AlertView*>(panel);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), "startSession has been called already. It should only be called once.");
        EXPECT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Cancel");
    }
    // Answering closes just the newest alert, taking the count from 2 to 1. The next refused start
    // raises it to 2 again.
    EXPECT_TRUE(panels.back()->answer(0));
    EXPECT_EQ(platform::ChoicePanel::visiblePanels().size(), 1u);
    UsageAnalytics::startSession("OTHER");
    EXPECT_EQ(platform::ChoicePanel::visiblePanels().size(), 2u);
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
}

TEST_F(FacadeTest, theLifeCycleOperationsDoNothingWhileUsageInfoMayNotBeSent) {
    using Session = std::shared_ptr<UsageSession>;
    // before brings the agent into the state the call needs, refused is the call made while
    // sending is forbidden, and unchanged receives the session that was current just before that
    // call.
    struct Case {
        const char* name;
        // What comes before, while usage info may be sent; no session is started when null.
        std::function<void()> before;
        std::function<void()> refused;
        // What the refused call would have changed.
        std::function<void(const Session&)> unchanged;
    };
    const auto start = [] { UsageAnalytics::startSession("KEY"); };
    const Case kCases[] = {
        {"startSession", nullptr, start,
         [](const Session&) {
             EXPECT_EQ(UsageSession::currentSession(), nullptr);
             EXPECT_FALSE(UsageAnalytics::sessionKey().has_value());
         }},
        {"createAndSendSession", nullptr, [] { UsageAnalytics::createAndSendSession(); },
         [](const Session&) { EXPECT_EQ(UsageSession::currentSession(), nullptr); }},
        {"pauseSession", start, [] { UsageAnalytics::pauseSession(); },
         [](const Session& session) {
             // A pause that went through would set both times, as the background test below shows,
             // so both have to be missing.
             EXPECT_FALSE(session->snapshot().pauseTime.has_value());
             EXPECT_FALSE(session->snapshot().endTime.has_value());
         }},
        {"resumeSession after a long pause",
         [&] {
             start();
             UsageAnalytics::pauseSession();
             // 60 seconds is well past the 10-second continue interval, so a permitted resume
             // would replace the session. The check looks for the same session, still paused.
             m_clock.advance(60.0);
         },
         [] { UsageAnalytics::resumeSession(); },
         [](const Session& session) {
             EXPECT_EQ(UsageSession::currentSession(), session);
             EXPECT_TRUE(session->snapshot().pauseTime.has_value());
         }},
        {"endSession", start, [] { UsageAnalytics::endSession(); },
         [](const Session& session) {
             EXPECT_EQ(UsageSession::currentSession(), session);
             EXPECT_EQ(session->snapshot().endTime, std::nullopt);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        UsageAnalytics::reset();
        // The case starts from a reset agent, so the peer's address is given again.
        UsageAnalytics::setServerURL(m_peer.url("/report"));
        if (c.before)
            c.before();
        // Uploads begun by before have to finish first, or they would arrive later and upset the
        // request count taken below.
        EXPECT_TRUE(UsageAnalytics::waitForUploads());
        const Session session = UsageSession::currentSession();
        const size_t requests = m_peer.seen().size();
        UsageAnalytics::setUsageInfoRefused(true);
        c.refused();
        // The wait comes before sending is allowed again, so an upload started by mistake would
        // have arrived by the time the requests are counted.
        EXPECT_TRUE(UsageAnalytics::waitForUploads());
        UsageAnalytics::setUsageInfoRefused(false);
        c.unchanged(session);
        EXPECT_EQ(m_peer.seen().size(), requests) << "an upload was started";
    }
}

TEST_F(FacadeTest, theFacadesDiagnosticLinesComeInOrderWithoutTheKey) {
    UsageAnalytics::setDebugLogEnabled(true);
    platform::LogCapture capture;
    UsageAnalytics::setAppVersion("9.9");
    UsageAnalytics::setUserID("runner");
    UsageAnalytics::setGender("f");
    // The key holds spaces, so that trimming has something to do.
    UsageAnalytics::startSession(" QK4 TMRW ");
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    UsageAnalytics::pauseSession();
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    UsageAnalytics::setDebugLogEnabled(false);

    const char* expected[] = {
        "UsageAnalytics: setAppVersion[9.9]",
        "UsageAnalytics: setUserID[runner]",
        "UsageAnalytics: setGender[f]",
        "UsageAnalytics: startSession called for the first time",
        "UsageAnalytics: Start session called",
        "UsageAnalytics: Trim white space from apiKey",
        "UsageAnalytics: Finish starting session",
        "UsageAnalytics: start background task",
        "UsageAnalytics: stop background task",
    };
    const std::vector<std::string> lines = capture.lines();
    auto at = lines.begin();
    for (const char* line : expected) {
        // Each search begins at the previous match, which enforces the order but lets other lines
        // stand in between. The expected lines are all different; a line listed twice in a row
        // would be satisfied by a single occurrence.
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << line;
    }
    // "TMRW" is part of the key both before and after trimming, so either form would be noticed in
    // the log.
    for (const auto& line : lines)
        EXPECT_EQ(line.find("TMRW"), std::string::npos) << line;
}

TEST_F(FacadeTest, anUploadThatCannotStartIsReportedAndDroppedWithoutAWaitAtTheEnd) {
    // The peer's workers start with its first connection; they must not be refused below.
    (void)httplib::Client("127.0.0.1", m_peer.port()).Get("/ready");
    UsageAnalytics::setDebugLogEnabled(true);
    UsageAnalytics::setShowErrorInLogEnabled(true);
    platform::LogCapture capture;
    {
        NoNewThreads noThreads;
        // Each of these starts an upload thread; none may throw at the caller.
        UsageAnalytics::startSession("KEY");
        UsageAnalytics::pauseSession();
        // After 60 seconds the resume begins a new session instead of continuing, and so tries an
        // upload of its own.
        m_clock.advance(60.0);
        UsageAnalytics::resumeSession();
    }
    UsageAnalytics::setDebugLogEnabled(false);
    UsageAnalytics::setShowErrorInLogEnabled(false);
    EXPECT_TRUE(capture.contains("Usage: Caught Exception in Usage Analytics Code"));
    // std::system_error is what std::thread throws when no thread can be started.
    EXPECT_TRUE(capture.contains("Usage: Name:std::system_error Reason:"));
    // The start went on past the failed upload, and nothing is left counted as under way or held
    // as a background task.
    EXPECT_NE(UsageSession::currentSession(), nullptr);
    EXPECT_EQ(UsageAnalytics::sessionKey(), "KEY");
    // With a limit of zero seconds this is true only if no upload is still counted as under way.
    EXPECT_TRUE(UsageAnalytics::waitForUploads(0.0));
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
    // The warm-up request to "/ready" does not count among the seen ones, so an empty list means
    // that no report went out.
    EXPECT_TRUE(m_peer.seen().empty());
    // Once threads can be had again, the observers are in place and uploads run.
    platform::Application::shared().enterBackground();
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    // Exactly one report: the failed uploads were dropped and are not repeated alongside it.
    EXPECT_EQ(m_peer.seen().size(), 1u);
}

// pause is in seconds of the virtual clock; sameSession tells whether the session from before the
// pause is still current after the return.
struct PauseCase {
    const char* name;
    double pause;
    bool sameSession;
};

// The limit is inclusive: 10.0 seconds continue the session and 10.001 replace it. The cases run
// on one after another without a reset, so the third pauses the session that the second brought
// in.
TEST_F(FacadeTest, backgroundAndForegroundPauseOrRenewTheSessionInVirtualTime) {
    constexpr PauseCase kCases[] = {
        {"exactly the continue interval", 10.0, true},
        {"a millisecond more", 10.001, false},
        {"a short look away", 2.0, true},
    };
    UsageAnalytics::startSession("KEY");
    auto& app = platform::Application::shared();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto before = UsageSession::currentSession();
        app.enterBackground(); // resigns active first: the pause
        EXPECT_TRUE(before->snapshot().pauseTime.has_value());
        // A pause also sets an end time, so a session that is never resumed already has one.
        EXPECT_TRUE(before->snapshot().endTime.has_value());
        m_clock.advance(c.pause);
        app.enterForeground();
        app.becomeActive();
        EXPECT_TRUE(UsageAnalytics::waitForUploads());
        auto after = UsageSession::currentSession();
        EXPECT_EQ(after == before, c.sameSession);
        if (c.sameSession) {
            EXPECT_FALSE(after->snapshot().pauseTime.has_value());
        } else {
            // The old session went to the queue (and, delivered, out of it again).
            EXPECT_EQ(after->snapshot().totalPauseIntervalMillis, 0);
        }
        EXPECT_EQ(app.backgroundTaskCount(), 0u);
    }
    // Every pause sent a report.
    EXPECT_GE(m_peer.seen().size(), 3u);
}

TEST_F(FacadeTest, withoutReportsOnPauseAPauseSendsNothingAndHoldsNoTask) {
    UsageAnalytics::setSessionReportsOnPauseEnabled(false);
    UsageAnalytics::startSession("KEY");
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    const size_t requests = m_peer.seen().size();
    UsageAnalytics::pauseSession();
    // Checked before the wait, because a task that an upload held would be gone afterwards.
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    EXPECT_EQ(m_peer.seen().size(), requests);
}

TEST_F(FacadeTest, eachPauseUploadEndsOnlyItsOwnBackgroundTask) {
    UsageAnalytics::startSession("KEY");
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    UsageAnalytics::pauseSession();
    UsageAnalytics::pauseSession(); // the second ends the first's task and holds its own
    // Two pauses without a resume between them leave one task, not two, so nothing is held after
    // the uploads have ended.
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 1u);
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);

    platform::Device::current().multitaskingSupported = false;
    const size_t requests = m_peer.seen().size();
    UsageAnalytics::pauseSession();
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    // Without multitasking no background task is taken, yet the report is still sent.
    EXPECT_EQ(m_peer.seen().size(), requests + 1);
}

TEST_F(FacadeTest, storedSettingsReachTheNextSessionAndAppVersionIsRefusedLate) {
    UsageAnalytics::setUserID("runner");
    UsageAnalytics::setGender("m");
    UsageAnalytics::setAppVersion("9.9");
    UsageAnalytics::startSession("KEY");
    auto session = UsageSession::currentSession()->snapshot();
    EXPECT_EQ(session.userID, "runner");
    // The facade stores the letter given to it; in the session "m" has become 1.
    EXPECT_EQ(session.gender, 1);
    EXPECT_EQ(session.appVersion, "9.9");
    UsageAnalytics::setAppVersion("10.0");
    // Once a session has started the version is fixed: the late call raises an alert and changes
    // nothing.
    EXPECT_EQ(UsageAnalytics::appVersion(), "9.9");
    ASSERT_EQ(platform::ChoicePanel::visiblePanels().size(), 1u);
    auto* refusal = dynamic_cast<platform::AlertView*>(platform::ChoicePanel::visiblePanels().front());
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->message(), "UsageAnalytics: Please call setAppVersion before startSession.");
    UsageAnalytics::setAge(151);
    // 151 is out of range, so the session's age stays unset.
    EXPECT_FALSE(UsageSession::currentSession()->snapshot().age.has_value());
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
}

TEST_F(FacadeTest, terminationSendsAndFilesTheSession) {
    UsageAnalytics::startSession("KEY");
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    UsageAnalytics::logEvent("lap");
    const size_t requests = m_peer.seen().size();
    // Taken before the termination, after which there is no current session to ask. The two
    // ASSERTs below make sure that the later comparisons with the report's head are not between
    // empty strings.
    const UsageSession::Snapshot ending = UsageSession::currentSession()->snapshot();
    ASSERT_FALSE(ending.apiKey.empty());
    ASSERT_FALSE(ending.appVersion.empty());
    platform::Application::shared().terminate();
    // Filed at once; sent by a worker.
    EXPECT_EQ(UsageSession::currentSession(), nullptr);
    EXPECT_EQ(UsageSession::savedSessions().size(), 1u);
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    ASSERT_EQ(m_peer.seen().size(), requests + 1);
    // Headed by the ended session, though it is no longer current when its report is built.
    const ReportHead head = readReportHead(m_peer.seen().back().body);
    EXPECT_EQ(head.apiKey, ending.apiKey);
    EXPECT_EQ(head.appVersion, ending.appVersion);
    EXPECT_EQ(head.sessionStartMillis, int64_t(ending.startTime.timeIntervalSince1970() * 1000.0));
    // The short form does not look at the answer: the session stays queued for the next start.
    EXPECT_EQ(UsageSession::savedSessions().size(), 1u);
}

TEST_F(FacadeTest, theHeartBeatTicksEverySecondAndASecondStartKeepsTheFirstTimer) {
    int beats = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        this, note::UsageHeartBeatNotification, [&](auto&) { ++beats; });
    EXPECT_EQ(UsageHeartBeater::instance(), nullptr);
    UsageHeartBeater* first = UsageHeartBeater::createAndStartInstance(1.0);
    EXPECT_EQ(UsageHeartBeater::createAndStartInstance(0.1), first);
    EXPECT_EQ(UsageHeartBeater::instance(), first);
    platform::RunLoop::main().runFor(3.5);
    // In 3.5 seconds a one-second timer fires at 1, 2 and 3; the half second keeps the count clear
    // of a boundary. Had the second start taken over with its 0.1-second interval, there would be
    // many more.
    EXPECT_EQ(beats, 3);
}

// https is accepted for any of these hosts, plain http only for the loopback address. A refused
// address leaves none in use.
TEST_F(FacadeTest, onlyHttpsOrALoopbackAddressIsUsed) {
    struct Case {
        const char* address;
        const char* used;
    };
    constexpr Case kCases[] = {
        {"https://analytics.example.com/r", "https://analytics.example.com/r"},
        {"http://analytics.example.com/r", ""},
        {"http://127.0.0.1:9/r", "http://127.0.0.1:9/r"},
        {"file:///etc/passwd", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.address);
        UsageAnalytics::setServerURL(c.address);
        EXPECT_EQ(UsageAnalytics::serverURL(), c.used);
    }
}

TEST_F(FacadeTest, theSecureTransportSwitchIsKeptAndPutsBackTheStoredAddress) {
    // The address the bundle keeps (none in this test's bundle).
    const platform::Value* setting =
        platform::Bundle::main().objectForInfoDictionaryKey(UsageAnalytics::kAddressSetting);
    // A setting that is absent or not a string counts as no address.
    const std::string stored = setting && setting->isString() ? setting->asString() : std::string();
    EXPECT_FALSE(UsageAnalytics::secureTransportEnabled());
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        // A different address is set in each round, so that the return to the stored one shows for
        // switching on and for switching off. It also means that an address given by a call has to
        // be set after the switch, or it is lost.
        UsageAnalytics::setServerURL("https://elsewhere.example.com/r");
        UsageAnalytics::setSecureTransportEnabled(on);
        EXPECT_EQ(UsageAnalytics::secureTransportEnabled(), on);
        EXPECT_EQ(UsageAnalytics::serverURL(), stored);
    }
}

// The uploads' threads against a service that holds its answer, or whose reply cannot be read:
// the main thread never waits for the service, leaving waits a bounded time and then cancels, and
// nothing thrown in an upload ends the application.
class UploadThreadTest : public AnalyticsTest {
protected:
    void TearDown() override {
        // The held answers are released first, so that no upload is still stuck in the peer when
        // the base class cleans up.
        m_peers.release();
        emptyReplyParsers();
        UsageAnalytics::setDebugLogEnabled(false);
        UsageAnalytics::setShowErrorInLogEnabled(false);
        AnalyticsTest::TearDown();
    }

    // An answer that holds one ad block.
    MisbehavingPeers m_peers{std::string("\x01\x02\x09\x09", 4), "application/octet-stream"};
};

TEST_F(UploadThreadTest, terminationFilesTheSessionAndLeavesItsReportToAWorker) {
    UsageAnalytics::setServerURL(m_peers.url("/status/200"));
    // The launch report goes to an address that answers and is finished before the change, so the
    // silent address receives only the report of the termination.
    UsageAnalytics::startSession("KEY");
    ASSERT_TRUE(UsageAnalytics::waitForUploads());
    UsageAnalytics::setServerURL(m_peers.url("/silent"));
    platform::Application::shared().terminate();
    // Back on the main thread with the session filed, while the service still holds the report.
    EXPECT_EQ(UsageSession::currentSession(), nullptr);
    EXPECT_EQ(UsageSession::savedSessions().size(), 1u);
    // A limit of zero turns the wait into a question: false means that the upload is still
    // running.
    EXPECT_FALSE(UsageAnalytics::waitForUploads(0.0));
    EXPECT_EQ(m_peers.answeredSilent.load(), 0);
    m_peers.release();
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    EXPECT_EQ(m_peers.service.seen().back().path, "/silent");
}

TEST_F(UploadThreadTest, leavingCancelsTheUploadsItWaitedForAndJoinsThem) {
    UsageAnalytics::setServerURL(m_peers.url("/silent"));
    UsageAnalytics::startSession("KEY");
    // The launch upload has reached the service, which holds it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_peers.service.seen().empty() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(m_peers.service.seen().size(), 1u);
    // False says that the upload had not finished within the zero seconds allowed. It was then
    // cancelled and joined, so nothing is under way on return.
    EXPECT_FALSE(UsageAnalytics::finishUploads(0.0));
    // Ended by the cancel, not by an answer, as an upload that did not get through.
    EXPECT_FALSE(UsageAnalytics::uploadsUnderWay());
    EXPECT_EQ(m_peers.answeredSilent.load(), 0);
    EXPECT_FALSE(UsageSession::currentSession()->snapshot().internetAvailable);
    EXPECT_FALSE(UsageSession::sentSession());
}

TEST_F(UploadThreadTest, anExceptionInAnUploadIsReportedAndEndsOnlyThatUpload) {
    UsageSession::setAppCircleAdParser(
        [](const uint8_t*, size_t) -> size_t { throw std::runtime_error("unreadable block"); });
    // The peer's answer holds an ad block; with AppCircle switched on it is handed to the throwing
    // parser, on the upload's own thread.
    UsageAnalytics::setAppCircleEnabled(true);
    UsageAnalytics::setDebugLogEnabled(true);
    UsageAnalytics::setShowErrorInLogEnabled(true);
    UsageAnalytics::setServerURL(m_peers.url("/status/200"));
    platform::LogCapture capture;
    UsageAnalytics::startSession("KEY");
    ASSERT_TRUE(UsageAnalytics::waitForUploads());
    EXPECT_TRUE(capture.contains("Usage: Caught Exception in Usage Analytics Code"));
    EXPECT_TRUE(capture.contains("Usage: Name:std::runtime_error Reason:unreadable block"));
    // The report was delivered before its reply was read, and the agent goes on.
    EXPECT_TRUE(UsageSession::sentSession());
    UsageAnalytics::pauseSession();
    EXPECT_TRUE(UsageAnalytics::waitForUploads());
    // One request for the launch and one for the pause: the exception neither repeated the first
    // nor prevented the second.
    EXPECT_EQ(m_peers.service.seen().size(), 2u);
}

} // namespace
