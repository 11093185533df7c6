/*
 * Drives the agent's blocking HTTP calls against a loopback server and checks the status, headers,
 * body and error that come back. The fixture registers its routes and then starts the peer, so
 * each test has an address to send to. Ordinary sends run on a worker thread while the test waits
 * for the value. The hidden-page mode also needs the main run loop, so its test turns that loop
 * itself while the worker sends. The connection delegate is tested without a network, by calling
 * its callbacks by hand.
 */
#include "../../platform/net/LoopbackPeer.h"
#include "AnalyticsTestSupport.h"
#include "diagnostics/analytics/UsageConnectionDelegate.h"
#include "diagnostics/analytics/UsageHTTPEater.h"
#include "platform/net/URLConnection.h"
#include "platform/web/WebView.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

class HTTPEaterTest : public AnalyticsTest {
protected:
    void SetUp() override {
        AnalyticsTest::SetUp();
        // The body is method, colon, request body, so a PUT of lap comes back as PUT:lap. X-Echo
        // is set even when the request had no X-Probe, and is then empty.
        const auto answer = [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_header("X-Echo", req.get_header_value("X-Probe"));
            res.set_content(req.method + ":" + req.body, "text/plain");
        };
        m_peer.get("/echo", answer);
        m_peer.post("/echo", answer);
        m_peer.put("/echo", answer);
        // Tells a client that follows redirects from one that does not: the first ends with the
        // 201 of /echo, the second with this 302.
        const auto moved = [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/echo");
        };
        m_peer.get("/moved", moved);
        m_peer.post("/moved", moved);
        m_peer.start();
    }

    LoopbackPeer m_peer;
};

// Sends block; the agent calls them on workers.
UsageHTTPResponse onWorker(const std::function<UsageHTTPResponse()>& send) {
    // get() blocks until the send is done, so lambdas may capture the test's locals by reference.
    // The calling thread does not turn its run loop meanwhile.
    return std::async(std::launch::async, send).get();
}

TEST_F(HTTPEaterTest, eachOperationSendsItsMethodBodyAndFieldsAndReturnsTheAnswer) {
    const std::string url = m_peer.url("/echo");
    const platform::Data body{'l', 'a', 'p'};
    const platform::HeaderFields probe{{"X-Probe", "7"}};
    struct Case {
        const char* what;
        std::function<UsageHTTPResponse()> send;
        std::string answer;
        std::string echoed;
    };
    // The last row dereferences the optional that sendMethod() returns, which holds an answer when
    // the final flag is false.
    const Case kCases[] = {
        {"get", [&] { return UsageHTTPEater::get(url); }, "GET:", ""},
        {"get with fields", [&] { return UsageHTTPEater::get(url, probe); }, "GET:", "7"},
        {"post", [&] { return UsageHTTPEater::post(url, body); }, "POST:lap", ""},
        {"post with fields", [&] { return UsageHTTPEater::post(url, body, probe); }, "POST:lap", "7"},
        {"any method", [&] { return *UsageHTTPEater::sendMethod("PUT", url, body, probe, 5, false); },
         "PUT:lap", "7"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const UsageHTTPResponse answer = onWorker(c.send);
        EXPECT_EQ(answer.statusCode, 201);
        EXPECT_TRUE(answer.isSuccess());
        EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), c.answer);
        // Ends the test when the field is missing, so the lookup below never runs without its key.
        ASSERT_TRUE(answer.headers.count("X-Echo"));
        EXPECT_EQ(answer.headers.at("X-Echo").asString(), c.echoed);
        EXPECT_FALSE(answer.error.has_value());
    }
}

TEST_F(HTTPEaterTest, aPostsRedirectIsTheAnswerAGetFollowsAndANetworkFailureHasNoStatus) {
    // The POST stops at the 302: the peer has seen one request, so nothing was sent on to /echo.
    const UsageHTTPResponse moved =
        onWorker([&] { return UsageHTTPEater::post(m_peer.url("/moved"), {'r'}); });
    EXPECT_EQ(moved.statusCode, 302);
    EXPECT_FALSE(moved.isSuccess());
    ASSERT_EQ(m_peer.seen().size(), 1u);

    const UsageHTTPResponse followed = onWorker([&] { return UsageHTTPEater::get(m_peer.url("/moved")); });
    EXPECT_EQ(followed.statusCode, 201);
    EXPECT_EQ(std::string(followed.body.begin(), followed.body.end()), "GET:");
    EXPECT_EQ(m_peer.seen().back().path, "/echo");

    // This connection fails before any HTTP status exists, which shows as status 0 together with
    // an error.
    const std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackPeer::closedPort()) + "/x";
    const UsageHTTPResponse failed = onWorker([&] { return UsageHTTPEater::get(closed); });
    EXPECT_EQ(failed.statusCode, 0);
    EXPECT_TRUE(failed.error.has_value());
    EXPECT_TRUE(failed.body.empty());
    EXPECT_TRUE(failed.isError());
}

TEST_F(HTTPEaterTest, theConnectionDelegateKeepsTheLastResponseAndEveryPieceOfBody) {
    UsageConnectionDelegate connection;
    platform::URLResponse first;
    // Two responses with a piece of body after each: the later status and headers replace the
    // earlier ones while the body keeps growing, which gives 204 with a, then b.
    first.statusCode = 100;
    platform::URLResponse second;
    second.statusCode = 204;
    second.headers = {{"X-Kind", "empty"}};
    connection.didReceiveResponse(first);
    connection.didReceiveData({'a'});
    connection.didReceiveResponse(second);
    connection.didReceiveData({'b'});
    EXPECT_FALSE(connection.isDone());
    connection.didFinishLoading();
    EXPECT_TRUE(connection.isDone());
    const UsageHTTPResponse answer(connection.response(), connection.body(), connection.error());
    EXPECT_EQ(answer.statusCode, 204);
    EXPECT_EQ(answer.body, (platform::Data{'a', 'b'}));
    EXPECT_EQ(answer.headers.at("X-Kind").asString(), "empty");

    UsageConnectionDelegate failing;
    // A failure ends the connection just as finishing does. No response came, so the status stays
    // 0 while the error keeps its code.
    failing.didFailWithError({-1004, "refused"});
    EXPECT_TRUE(failing.isDone());
    const UsageHTTPResponse none(failing.response(), failing.body(), failing.error());
    EXPECT_EQ(none.statusCode, 0);
    EXPECT_EQ(none.error->code, -1004);
}

TEST_F(HTTPEaterTest, theWebViewModeHandsTheRequestToAHiddenPageAndReturnsNothing) {
    const std::string url = m_peer.url("/echo");
    auto sent = std::async(std::launch::async, [&] {
        return UsageHTTPEater::sendMethod("POST", url, {'h', 'i'}, {{"X-Probe", "9"}}, 20, true);
    });
    // The worker waits for the main thread to take the request over; the bound only ends a hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Each turn gives the worker a millisecond and then lets the main loop handle what is due.
    while (sent.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < limit)
        platform::RunLoop::main().runFor(0.0);
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_FALSE(sent.get().has_value());
    platform::WebView* page = UsageHTTPEater::lastWebView();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->frame().size.width, 10.0);
    EXPECT_EQ(page->superview(), nullptr);
    // The call has returned without an answer, so the reply can be seen only in the page, once its
    // html is filled.
    ASSERT_TRUE(platform::URLConnection::waitUntil([&] { return !page->html().empty(); }, 30.0));
    EXPECT_EQ(page->html(), "POST:hi");
    ASSERT_EQ(m_peer.seen().size(), 1u);
    EXPECT_EQ(m_peer.seen()[0].headers.find("X-Probe")->second, "9");
}

} // namespace
