// The advert clients' workers and transport: a worker goes with its job, leaving the application
// cancels what is pending, only https (or this machine) is spoken, and failures log no ids.

#include "AdvertTest.h"
#include "SilentPeer.h"
#include "ads/inhouse/AdvertRequest.h"
#include "ads/inhouse/RTAdsTrack.h"
#include "ads/inhouse/RTAdvertService.h"
#include "ads/richmedia/RMAdDownloader.h"
#include "ads/richmedia/RMGlobalSettings.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLError.h"
#include "tests/platform/foundation/MainLoopWait.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Counts a report whether or not it carries a message, so a check that failed still shows up as
// one that answered.
struct Listener : RTAdvertServiceDelegate {
    int messages = 0;
    std::vector<platform::Error> failures;
    void didFinishRequestingMessageObject(const RTMessageObject*) override { ++messages; }
    void didFailedDownloadNewAdvertsWithError(const platform::Error& error) override {
        failures.push_back(error);
    }
    void didDownloadedNewAdverts() override {}
};

class AdvertWorkerTest : public ListeningAdvertTest<Listener> {
protected:
    // Runs the main loop's due work until `done` holds: the workers run in real time.
    template <typename Done> bool runUntil(Done done) { return runMainLoopUntil(done); }
};

} // namespace

TEST_F(AdvertWorkerTest, aWorkerIsReleasedWithItsJob) {
    // An empty array names no advert, so each check ends after its first request.
    peer.answer("/json/", {200, "[]"});
    constexpr int kChecks = 40;
    // The reports are delivered by the main run loop, which does not turn here, so the count stays
    // at 0 until runUntil() starts.
    for (int i = 0; i < kChecks; ++i)
        RTAdvertService::checkNewAdvertsMessagesWithDelegate(&listener);
    // The last report can arrive while its worker is still finishing, so the worker count is
    // waited for below rather than compared at once.
    ASSERT_TRUE(runUntil([&] { return listener.messages == kChecks; }));
    // Nobody waited for or joined them: each went as its job ended.
    EXPECT_TRUE(runUntil([] { return RTAdvertService::workersRunning() == 0; }));
}

TEST_F(AdvertWorkerTest, leavingTheApplicationCancelsWhatIsPending) {
    SilentPeer silent;
    AdvertSettings& settings = AdvertSettings::shared();
    settings.serviceAddress = silent.address();
    // Tracking has an address of its own. Left at the answering peer, that job could finish before
    // the three workers are counted.
    settings.trackStateAddress = silent.address() + "/track/state.php";
    settings.requestTimeout = 3600.0; // only the cancel can end these exchanges
    RTAdvertService::checkNewAdvertsMessagesWithDelegate(&listener);
    RTAdvertService::checkNewAdvertsScreensWithDelegate(&listener);
    RTAdsTrack::track();
    EXPECT_EQ(RTAdvertService::workersRunning(), 3);

    // Posting the notification by hand stands for the application's end, so the cancel runs inside
    // the test process.
    platform::NotificationCenter::defaultCenter().post(platform::ApplicationNotifications::kWillTerminate);
    // Cancelled, they end by themselves, however slowly the machine runs.
    ASSERT_TRUE(runUntil([] { return RTAdvertService::workersRunning() == 0; }));
    // Cancelling does not silence a job: the message check still reports once, and the screens
    // check reports the cancel as its error code.
    EXPECT_EQ(listener.messages, 1);
    ASSERT_EQ(listener.failures.size(), 1u);
    EXPECT_EQ(listener.failures[0].code, platform::urlerror::kCancelled);

    // Later jobs are not born cancelled.
    settings.serviceAddress = peer.address();
    // settle() waits for the workers, so the hour-long time-out must not stay in force for the
    // next check.
    settings.requestTimeout = 60.0;
    peer.answer("/json/", {200, "[]"});
    RTAdvertService::checkNewAdvertsMessagesWithDelegate(&listener);
    settle();
    // One report from the cancelled check and one from this check.
    EXPECT_EQ(listener.messages, 2);
    EXPECT_EQ(peer.seen("/json/").size(), 1u);
}

TEST_F(AdvertWorkerTest, onlyHttpsOrThisMachineIsSpoken) {
    peer.answer("/x", {200, "ok"});
    const std::string port = peer.address().substr(peer.address().rfind(':'));
    struct Case {
        std::string url;
        bool refused;
    };
    const Case cases[] = {
        {"http://adverts.example/json/?universal_id=1", true},
        {"http://10.0.0.1/x", true},
        {"ftp://127.0.0.1/x", true},
        {"file:///etc/passwd", true},
        {"not a url", true},
        {"http://127.0.0.1" + port + "/x", false},
        {"http://localhost" + port + "/x", false},
        {"https://127.0.0.1:9/x", false}, // tried, and fails on the way
    };
    for (const Case& c : cases) {
        auto reply = advertrequest::fetch(advertrequest::make(c.url, 60.0), 1024);
        // Only this error code counts as refused. The https case fails as well, but with another
        // code, which shows that it was let through.
        const bool refused = !reply && reply.error().code == platform::urlerror::kUnsupportedURL;
        EXPECT_EQ(refused, c.refused) << c.url;
        // Fetching to a file is a second way out and must keep the same rule, so each address is
        // tried both ways.
        auto toFile = advertrequest::fetchToFile(advertrequest::make(c.url, 60.0),
                                                 platform::Home::caches() + "/picture", 1024);
        EXPECT_EQ(!toFile && toFile.error().code == platform::urlerror::kUnsupportedURL, c.refused) << c.url;
    }
    // Two plain-http addresses of this machine were accepted, each fetched twice: 2 x 2 = 4.
    EXPECT_EQ(peer.seen("/x").size(), 4u);

    // The clients keep to it: nothing leaves for a plain-http service elsewhere.
    AdvertSettings& settings = AdvertSettings::shared();
    settings.serviceAddress = "http://adverts.example";
    RTAdvertService::checkNewAdvertsScreensWithDelegate(&listener);
    settle();
    ASSERT_EQ(listener.failures.size(), 1u);
    EXPECT_EQ(listener.failures[0].code, platform::urlerror::kUnsupportedURL);
}

TEST_F(AdvertWorkerTest, aFailedCheckLogsNoIdentifier) {
    // Both ids must exist before the checks, or their absence from the log would prove nothing.
    RTAdvertService::storeUserId("user-7731");
    const std::string installation = RTAdvertService::getInstallationId();
    platform::LogCapture capture;
    // Not answered, refused before sending, and too big: each failure is logged, no id with it.
    AdvertSettings::shared().serviceAddress = "http://127.0.0.1:9";
    RTAdvertService::checkNewAdvertsMessagesWithDelegate(&listener);
    settle();
    AdvertSettings::shared().serviceAddress = "http://adverts.example";
    RTAdvertService::checkNewAdvertsMessagesWithDelegate(&listener);
    settle();
    AdvertSettings::shared().serviceAddress = peer.address();
    // 2 << 20 is 2,097,152 spaces, given as the answer to the id query, the first request of a
    // check.
    peer.answer("/json/", {200, std::string(2 << 20, ' ')}, "onlyid=1");
    RTAdvertService::checkNewAdvertsMessagesWithDelegate(&listener);
    settle();
    // A failed check still reports to its delegate, once each.
    EXPECT_EQ(listener.messages, 3);
    int failures = 0;
    for (const std::string& line : capture.lines()) {
        failures += line.find("message check failed") != std::string::npos;
        // Every captured line is searched, not just the failure lines counted above.
        EXPECT_EQ(line.find(installation), std::string::npos) << line;
        EXPECT_EQ(line.find("user-7731"), std::string::npos) << line;
    }
    // Without this count the searches for ids would also pass on an empty log.
    EXPECT_EQ(failures, 3);
}

TEST_F(AdvertWorkerTest, theRichMediaDebugLogHidesTheInstallationId) {
    RMGlobalSettings::globalSettings().logLevel = 4;
    platform::LogCapture capture;
    RMAdDownloader downloader;
    std::string url = downloader.requestString();
    // The level is shared by the whole process, so it is put back before the first ASSERT can
    // leave the test early.
    RMGlobalSettings::globalSettings().logLevel = 0;
    const std::string installation = RTAdvertService::getInstallationId();
    // The length matters to the search below: an empty id would be found in any line.
    ASSERT_EQ(installation.size(), 32u);
    // The address handed back keeps the real id; only the logged copy has it replaced.
    EXPECT_NE(url.find("&ownid=" + installation), std::string::npos);
    EXPECT_TRUE(capture.contains("Replaced url: "));
    EXPECT_TRUE(capture.contains("&ownid=(hidden)&client=rm_ios_505"));
    for (const std::string& line : capture.lines())
        EXPECT_EQ(line.find(installation), std::string::npos) << line;
}
