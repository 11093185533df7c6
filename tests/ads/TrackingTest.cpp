/*
 * Runs the launch's tracker post and the download ping against a scripted peer and checks the
 * requests that reach it. A test scripts an answer for a path, starts the request, waits with
 * settle() and then reads what peer.seen() recorded. The tracker is a chain: the JSON reply to the
 * state query decides whether the post follows. The device's network flags and the "RMStartResult"
 * default outlive a single request, so a table of cases either sets them anew per case or relies
 * on the order of its rows.
 */
#include "AdvertTest.h"
#include "ads/inhouse/RTAdsTrack.h"
#include "ads/richmedia/RMDownloadTrack.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

namespace {

class TrackingTest : public AdvertTest {
protected:
    // The device flags are process-wide and the network test sets them to 0. Left at 0, the
    // launches of later tests would send nothing.
    void TearDown() override {
        RTAdsTrack::reset();
        platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
        AdvertTest::TearDown();
    }
    void track() {
        RTAdsTrack::track();
        settle();
    }
};

} // namespace

TEST_F(TrackingTest, theLaunchIsPostedOnlyWhenTheServiceEnablesTracking) {
    struct Case {
        const char* name;
        AdvertPeer::Answer state;
        bool posted;
    };
    // The JSON decides, not the HTTP status: a 500 with an enabling body still posts. The body's
    // status is read leniently, so 200, 200.0, "200" and " 200" pass, while "2OO" with two letters
    // O does not.
    const Case cases[] = {
        {"enabled", {200, R"({"status":200,"enabled":true})"}, true},
        {"status as text", {200, R"({"status":"200","enabled":1})"}, true},
        {"disabled", {200, R"({"status":200,"enabled":false})"}, false},
        {"enabled missing", {200, R"({"status":200})"}, false},
        {"status other", {200, R"({"status":403,"enabled":true})"}, false},
        {"status text read as an integer", {200, R"({"status":" 200","enabled":true})"}, true},
        {"status with a fraction", {200, R"({"status":200.0,"enabled":true})"}, true},
        {"status text not a number", {200, R"({"status":"2OO","enabled":true})"}, false},
        {"http error, the body enables", {500, R"({"status":200,"enabled":true})"}, true},
        {"http error page", {500, "<html>Internal Server Error</html>"}, false},
        {"not json", {200, "enabled"}, false},
        {"an array", {200, R"([{"status":200,"enabled":true}])"}, false},
    };
    peer.answer("/track/track.php", {200, R"({"status":200})"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the requests of the case before; otherwise the second case would count two state
        // queries.
        peer.forget();
        peer.answer("/track/state.php", c.state);
        track();
        auto state = peer.seen("/track/state.php");
        ASSERT_EQ(state.size(), 1u);
        EXPECT_EQ(state[0].target, "/track/state.php?app_id=com.zirezudiz.app");
        EXPECT_EQ(peer.seen("/track/track.php").size(), c.posted ? 1u : 0u);
    }
}

TEST_F(TrackingTest, theRecordIsAStrictlyEscapedFormWithA64BitTimestamp) {
    // 4102444800 is above 2147483647, the largest signed 32-bit number, so a timestamp narrowed to
    // int32_t would show in the body.
    clock.setNow(platform::Date::fromUnixTime(4102444800.0)); // 2100-01-01, past 32 bits
    // Left unescaped, the & would end os_version early and start a field named x.
    platform::Device::current().systemVersion = "4.3 beta&x=1";
    peer.answer("/track/state.php", {200, R"({"status":200,"enabled":true})"});
    // The HTTP exchange succeeds and the refusal stands in the body alone, which is enough for the
    // "track error" line.
    peer.answer("/track/track.php", {200, R"({"status":500})"});
    platform::LogCapture capture;
    track();
    auto posts = peer.seen("/track/track.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].contentType, "application/x-www-form-urlencoded");
    // The whole body is compared, so the order of the fields counts too. A space must become %20,
    // not the + that form encoders often write.
    EXPECT_EQ(posts[0].body,
              "app_id=com.zirezudiz.app&app_version=1.0&mac_id=" + RTAdvertService::getInstallationId() +
                  "&device_type=iPhone&os_name=iPhone%20OS&os_version=4.3%20beta%26x%3D1"
                  "&country_code=GB&device_language=en&timestamp=4102444800");
    // Read back by an outside form decoder.
    std::string command =
        "python3 -c \"import sys,urllib.parse as u; d=dict(u.parse_qsl(sys.argv[1])); "
        "sys.exit(0 if d['os_version']=='4.3 beta&x=1' and d['os_name']=='iPhone OS' else 1)\" '" +
        posts[0].body + "'";
    // The shell gets the body in single quotes, which holds as long as no field contains one. Exit
    // code 0 means both fields decoded to their original text.
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(capture.contains("track error"));
}

TEST_F(TrackingTest, theDownloadPingRemembersTheFirstAnsweredStart) {
    struct Case {
        const char* name;
        int status;
        bool firstStartSent;
        bool remembered;
    };
    // The rows build on each other, as the default is not cleared between them: 404 and 500 leave
    // it false, so the third start still sends firststart=true; its 200 sets the default and the
    // fourth start sends false.
    const Case cases[] = {
        {"not found", 404, true, false},
        {"server error", 500, true, false},
        {"answered", 200, true, true},
        {"later launches", 200, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.forget();
        peer.answer("/oapi/dl.jsp", {c.status, ""});
        RMDownloadTrack ping;
        ping.sendPingToRMServer();
        settle();
        auto seen = peer.seen("/oapi/dl.jsp");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].target,
                  "/oapi/dl.jsp?app=com.zirezudiz.app&ownid=" + RTAdvertService::getInstallationId() +
                      "&firststart=" + (c.firstStartSent ? "true" : "false"));
        EXPECT_EQ(platform::UserDefaults::standard().boolForKey("RMStartResult"), c.remembered);
    }
}

// Only the status is read: a body past any reply cap is no failure.
TEST_F(TrackingTest, theDownloadPingReadsTheStatusAlone) {
    AdvertSettings::shared().maxReplyBytes = 64;
    peer.answer("/oapi/dl.jsp", {200, std::string(4096, 'x')});
    RMDownloadTrack ping;
    ping.sendPingToRMServer();
    settle();
    EXPECT_EQ(peer.seen("/oapi/dl.jsp").size(), 1u);
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("RMStartResult"));
}

// A launch reports at launch or not at all: a launch without a network (a phone in flight mode,
// the simulated device started without its network) sends neither the tracker's query nor the
// ping, not even when the network comes later, and the next launch still says "firststart=true".
// "At once" switches the network on while the launch's workers have not yet got to their
// exchanges, as a script's first line does.
TEST_F(TrackingTest, aLaunchReportsOnlyWhileItHasANetwork) {
    enum class Later { nothing, networkOnAtOnce, networkOffAndOnLater };
    struct Case {
        const char* name;
        bool onlineAtLaunch;
        Later later;
        size_t received; // each of the ping, the state query and the post
    };
    const Case cases[] = {
        {"offline launch", false, Later::nothing, 0},
        {"offline launch, network on at once", false, Later::networkOnAtOnce, 0},
        {"offline launch, network on later", false, Later::networkOffAndOnLater, 0},
        {"online launch", true, Later::nothing, 1},
        {"online launch, network off and on later", true, Later::networkOffAndOnLater, 1},
    };
    peer.answer("/track/state.php", {200, R"({"status":200,"enabled":true})"});
    peer.answer("/track/track.php", {200, R"({"status":200})"});
    peer.answer("/oapi/dl.jsp", {200, ""});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.forget();
        // An online case leaves the default set; removing it makes each case a first start.
        platform::UserDefaults::standard().removeObjectForKey("RMStartResult");
        platform::Reachability::setDeviceFlags(c.onlineAtLaunch ? platform::Reachability::kReachable : 0);
        // Holding has to begin before the two calls below. Their workers then run with the network
        // already on, so a decision taken at the moment of the launch is what keeps them from
        // sending.
        RTAdvertService::holdWorkers(c.later == Later::networkOnAtOnce);
        RMDownloadTrack ping;
        ping.sendPingToRMServer();
        RTAdsTrack::track();
        if (c.later == Later::networkOnAtOnce) {
            platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
            RTAdvertService::holdWorkers(false);
        }
        platform::RunLoop::main().runFor(1.0);
        settle();
        if (c.later == Later::networkOffAndOnLater) {
            // For the offline launch this is no change and just the return to reachable is one.
            // The minute that follows gives a late retry the time to show up in the counts.
            platform::Reachability::setDeviceFlags(0);
            platform::RunLoop::main().runFor(1.0);
            platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
            platform::RunLoop::main().runFor(60.0);
            settle();
        }
        EXPECT_EQ(peer.seen("/oapi/dl.jsp").size(), c.received);
        EXPECT_EQ(peer.seen("/track/state.php").size(), c.received);
        EXPECT_EQ(peer.seen("/track/track.php").size(), c.received);
        EXPECT_EQ(platform::UserDefaults::standard().boolForKey("RMStartResult"), c.received == 1);
        // The ping's record exists even when nothing was sent, and the assertion guards the
        // dereference on the next line.
        ASSERT_TRUE(ping.lastPing);
        EXPECT_TRUE(ping.lastPing->firstStart);
    }
}
