/*
 * Drives the adnet commands the way a device script does: each line of text goes through a
 * TouchScript, and the tests check what it printed, which views stand in the window and which
 * requests a server saw. A typical run places an ad, answers its request from a named path and
 * then reads the state. The first three tests use the fixture's m_server, while the last sets up a
 * loopback server to see what a command waits for. Commands build on one another, so their order
 * within a test matters.
 */
#include "ads/adnet/ADNDeviceCommands.h"

#include "../../platform/net/LoopbackPeer.h"
#include "AdnLoaderSupport.h"
#include "ads/adnet/ADNMAdUnits.h"
#include "ads/adnet/ADNWebAppViewController.h"
#include "platform/device/TouchScript.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Window.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace {

class AdnDeviceCommandsTest : public AdnLoaderTest {
protected:
    void SetUp() override {
        AdnLoaderTest::SetUp();
        m_window.setRootViewController(&m_controller);
        m_window.makeKeyAndVisible();
        ADNDeviceCommands::install();
    }
    // Presented controllers go first, while the window and the commands still exist, and settle()
    // runs before the commands are reset. The base fixture goes last, mirroring SetUp.
    void TearDown() override {
        ADNViewController::relinquishAll();
        settle();
        ADNDeviceCommands::reset();
        AdnLoaderTest::TearDown();
    }
    // Numbers the lines from 1 and hands any failure back in the result, for the test to check.
    platform::Expected<void> line(const std::string& text) { return m_script.runLine(text, ++m_line); }

    platform::Window m_window;
    std::ostringstream m_output;
    // Built from m_window and m_output, so it must stay declared after them: members are
    // constructed in declaration order.
    platform::TouchScript m_script{m_window, m_output};
    int m_line = 0;
};

TEST_F(AdnDeviceCommandsTest, aScriptPlacesABannerAndShowsAnAdFromTheServer) {
    ASSERT_TRUE(line("adnet banner").ok());
    ASSERT_TRUE(line("adnet answer /ad").ok());
    EXPECT_NE(m_output.str().find("adnet banner state 6"), std::string::npos);
    EXPECT_EQ(m_server.countFor("/ad"), 1u);
    // A word that adnet does not accept makes the line fail with a message; error() is read only
    // once the failure is certain.
    auto result = line("adnet fly");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("adnet needs"), std::string::npos);
}

// The slot mediates, its one network is served by the SDK's own banner, and the refresh 5 s
// later slides the next banner in over the first.
TEST_F(AdnDeviceCommandsTest, aScriptShowsAMediatedBannerSlidingInMidway) {
    m_server.reply("/mediation",
                   {200,
                    R"({"ad_networks":[{"id":"1","data":"mediated","adapters":["ADNMAdapterAdNetAds"]}],)"
                    R"("ad_type":"banner","settings":{"refresh":5,"ad_transition_anim":5}})",
                    "application/json",
                    {}});
    m_server.reply("/ad2", {200, "<p>second</p>", "text/html", {}});
    // The order matters: the mediation answer lets the slot choose its network, and only then is
    // there a banner request for /ad to answer.
    for (const char* command : {"adnet banner", "adnet answer /mediation gwhirl", "adnet answer /ad"})
        ASSERT_TRUE(line(command).ok()) << command;
    auto* container = dynamic_cast<ADNMView*>(m_window.viewWithTag(ADNMView::kContainerTag));
    ASSERT_TRUE(container);
    platform::View* first = container->currentAd();
    ASSERT_TRUE(first);
    // Waiting 5.5 s passes the refresh of 5 s, the two answers bring the second banner, and the
    // last 0.2 s stops inside its slide.
    for (const char* command :
         {"wait 5.5", "adnet answer /mediation gwhirl", "adnet answer /ad2", "wait 0.2"})
        ASSERT_TRUE(line(command).ok()) << command;
    platform::View* second = container->currentAd();
    ASSERT_TRUE(second && second != first);
    EXPECT_EQ(container->subviews().size(), 2u);
    // Half of a 320 wide screen, and negative: the new banner is still left of its place while the
    // old one remains a subview.
    EXPECT_NEAR(second->presentationFrame().x(), -160, 1.0);
    ASSERT_TRUE(line("wait 0.3").ok());
    // 0.5 s after the second answer the slide is over and the first banner has left the container.
    EXPECT_EQ(container->subviews(), std::vector<platform::View*>{second});
    EXPECT_EQ(m_server.countFor("/ad2"), 1u);
}

// The script turns the phone under a full-screen ad: the canvas turns with it, and its page hears
// the turn.
TEST_F(AdnDeviceCommandsTest, aTurnOfThePhoneReachesTheFullScreenAdsPage) {
    m_server.reply("/full", {200, "<p>Run Club</p>", "text/html", {}});
    for (const char* command : {"adnet interstitial", "adnet answer /full", "adnet show"})
        ASSERT_TRUE(line(command).ok()) << command;
    ASSERT_EQ(ADNViewController::presentedCount(), 1u);
    auto* canvas = dynamic_cast<ADNWebAppViewController*>(ADNViewController::presentedAt(0));
    ASSERT_TRUE(canvas);
    EXPECT_NE(m_output.str().find("adnet screen canvas orientation 1"), std::string::npos) << m_output.str();
    ASSERT_TRUE(line("rotate landscape-left").ok());
    // Printed again because m_output only grows: the earlier print, with orientation 1, is still
    // in it.
    ASSERT_TRUE(line("adnet state").ok());
    EXPECT_NE(m_output.str().find("adnet screen canvas orientation 3"), std::string::npos) << m_output.str();
    // Looks at the last script alone, so the turn must be the latest thing the page was told.
    EXPECT_NE(canvas->webView().evaluatedScripts().back().find("return 90;"), std::string::npos);
    ASSERT_TRUE(line("rotate portrait").ok());
}

// Over the device's own connections, each on a thread of its own, against a server that answers
// late (a loaded machine) and never answers a ping: each command waits for its loader's own work
// (the hidden page built, the ad fetched and rendered), and for no ping.
TEST_F(AdnDeviceCommandsTest, commandsWaitForTheirLoadersOwnWorkAndNeverForAPing) {
    LoopbackPeer server;
    // Makes a handler that answers after 150 ms, so a command that did not wait would print its
    // state too early. The handler copies body and type, which end with this call, and refers to
    // server, which outlives it.
    auto late = [&server](std::string body, std::string type) {
        return [&server, body, type](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            response.set_header("X-Afma-Tracking-Urls", server.url("/silent"));
            response.set_content(body, type);
        };
    };
    server.get("/sdk-core-v40.js", late("function AFMA_buildAdURL(p){}", "text/javascript"));
    server.get("/full", late("<p>Run Club</p>", "text/html"));
    server.get("/ad", late("<p>Run more</p>", "text/html"));
    server.get("/silent", [&server](const httplib::Request&, httplib::Response& response) {
        server.holdUntilReleased(120.0);
        response.status = 204;
    });
    server.start();
    ADNSettings::shared().serverAddress = server.url("");
    ADNMConnectionFactory::setSharedFactory(nullptr);
    auto pings = [&server] {
        size_t n = 0;
        for (const auto& seen : server.seen())
            n += seen.path == "/silent";
        return n;
    };

    for (const char* command : {"adnet interstitial", "adnet answer /full", "adnet show"})
        ASSERT_TRUE(line(command).ok()) << command << "\n" << m_output.str();
    EXPECT_NE(m_output.str().find("adnet interstitial state 6 shown"), std::string::npos) << m_output.str();
    ASSERT_TRUE(line("adnet close").ok());
    for (const char* command : {"adnet banner", "adnet answer /ad"})
        ASSERT_TRUE(line(command).ok()) << command << "\n" << m_output.str();
    EXPECT_NE(m_output.str().find("adnet banner state 6"), std::string::npos) << m_output.str();
    // The inner address is encoded so that its own colon and slashes stay inside the one value of
    // u.
    ASSERT_TRUE(
        line("adnet page gmsg://x/httpTrack?u=" + ADNNetworkUtilities::encodeURL(server.url("/silent")))
            .ok());
    // The two impressions and the page's own ping are still under way: nobody waited for them.
    EXPECT_GT(platform::URLConnection::pendingConnections(), 0);
    // Must come before the wait, which would otherwise sit on the held pings.
    server.release();
    EXPECT_TRUE(platform::URLConnection::waitForPendingConnections(60.0));
    // One ping for the interstitial, one for the banner and one from the page.
    EXPECT_EQ(pings(), 3u);
}

} // namespace
