/*
 * Sends blocking requests to an HTTP server on loopback and checks both ends: the result handed to
 * the caller and the requests the server recorded. The fixture registers the routes and starts the
 * peer before a test body runs. A result that is ok means an HTTP answer arrived, whatever its
 * status, while a failed one carries a code from urlerror. The tests that use /slow leave its
 * handler parked inside the peer, so they must call release() themselves once the send has
 * returned.
 */
#include "LoopbackPeer.h"
#include "NetTestSupport.h"

#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using platform::URLConnection;
using platform::URLRequest;
namespace urlerror = platform::urlerror;

namespace {

class SynchronousRequestTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // The field is sent as X-Answer and later looked up as x-answer, which checks that header
        // lookup ignores case.
        m_peer.get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Answer", "42");
            res.set_content("hello there", "text/plain");
        });
        // Returns the body under the request's own Content-Type. The status is 201 rather than 200
        // so that a client that merely assumed success would be noticed.
        m_peer.post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_content(req.body, req.get_header_value("Content-Type"));
        });
        // The status comes from the path: /status/503 matches with "503" as the first group and is
        // answered with 503.
        m_peer.get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("status body", "text/plain");
        });
        m_peer.post(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_header("Location", "/landing");
        });
        // Redirects to itself, so following it can never reach a final answer.
        m_peer.get("/loop",
                   [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        // Parks the handler until the test calls release(), so the answer cannot arrive while the
        // send is waiting.
        m_peer.get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            m_peer.holdUntilReleased();
            res.set_content("late", "text/plain");
        });
        m_peer.start();
    }

    LoopbackPeer m_peer;
};

TEST_F(SynchronousRequestTest, getReturnsStatusFieldsAndBody) {
    auto result = URLConnection::sendSynchronousRequest(URLRequest(m_peer.url("/hello")));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->response.statusCode, 200);
    EXPECT_EQ(result->response.valueForHeader("x-answer"), "42");
    EXPECT_EQ(result->response.mimeType(), "text/plain");
    EXPECT_EQ(result->response.url, m_peer.url("/hello"));
    EXPECT_EQ(result->bodyText(), "hello there");
}

TEST_F(SynchronousRequestTest, postSendsBodyAndFieldsUnchanged) {
    URLRequest request(m_peer.url("/echo"));
    request.method = "POST";
    request.setValue("text/xml", "Content-Type");
    request.setValue("yes", "X-Extra");
    const std::string xml = "<?xml version=\"1.0\"?><notice>\xc3\xa9\0</notice>";
    request.body.assign(xml.begin(), xml.end());
    auto result = URLConnection::sendSynchronousRequest(request);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->response.statusCode, 201);
    EXPECT_EQ(result->bodyText(), xml);
    auto seen = m_peer.seen();
    // Exactly one request must have arrived, which also makes seen[0] valid for the checks below.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, xml);
    EXPECT_EQ(seen[0].headers.find("X-Extra")->second, "yes");
    // No interim "100 Continue" round trip is asked for.
    EXPECT_EQ(seen[0].headers.count("Expect"), 0u);
}

TEST_F(SynchronousRequestTest, everyHTTPStatusIsAnAnswerNotAnError) {
    // Covers success without content, a cache answer, client errors and server errors. None of
    // them may turn into a failed result.
    for (int status : {204, 304, 403, 422, 500, 503}) {
        SCOPED_TRACE(status);
        auto result = URLConnection::sendSynchronousRequest(
            URLRequest(m_peer.url("/status/" + std::to_string(status))));
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result->response.statusCode, status);
    }
}

TEST_F(SynchronousRequestTest, anUnfollowedRedirectIsTheAnswer) {
    URLRequest request(m_peer.url("/redirect/302"));
    request.method = "POST";
    // With following turned off, the 302 and its Location are handed back as they came. The single
    // recorded request shows that /landing was not asked for.
    request.followRedirects = false;
    auto result = URLConnection::sendSynchronousRequest(request);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->response.statusCode, 302);
    EXPECT_EQ(result->response.valueForHeader("Location"), "/landing");
    EXPECT_EQ(m_peer.seen().size(), 1u);
}

TEST_F(SynchronousRequestTest, endlessRedirectsStop) {
    auto result = URLConnection::sendSynchronousRequest(URLRequest(m_peer.url("/loop")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, urlerror::kHTTPTooManyRedirects);
}

TEST_F(SynchronousRequestTest, aPeerTooSlowForTheTimeOutFails) {
    URLRequest request(m_peer.url("/slow"));
    // 0.2 seconds is the only thing that can end this send, because the handler stays parked until
    // release() on the line after it.
    request.timeoutInterval = 0.2;
    auto result = URLConnection::sendSynchronousRequest(request);
    // Comes before the assertions because a failed ASSERT returns from the test at once and would
    // skip it.
    m_peer.release();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, urlerror::kTimedOut);
}

TEST_F(SynchronousRequestTest, settingTheCancelFlagStopsAWaitingTransfer) {
    // Written by the canceller thread while the sending thread watches it through the pointer,
    // hence atomic. It must outlive the send.
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        // Cancels once the peer has the request, so the transfer is really under way.
        while (m_peer.seen().empty())
            std::this_thread::yield();
        cancelled = true;
    });
    auto result = URLConnection::sendSynchronousRequest(URLRequest(m_peer.url("/slow")), &cancelled);
    // The thread holds references to locals of this test, so it is joined before anything can
    // return.
    canceller.join();
    m_peer.release();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, urlerror::kCancelled);
}

TEST_F(SynchronousRequestTest, anOfflineDeviceFailsWithoutSending) {
    // Zero flags mean no reachability. The peer is up and would answer /hello, so the failure
    // comes from the flags, and the empty record proves nothing was sent.
    platform::Reachability::setDeviceFlags(0);
    auto result = URLConnection::sendSynchronousRequest(URLRequest(m_peer.url("/hello")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, urlerror::kNotConnectedToInternet);
    EXPECT_TRUE(m_peer.seen().empty());
}

// One request that must fail before reaching the peer, with the code expected for it. The URL is a
// std::string because some are put together at run time from a port number.
struct RefusedCase {
    const char* name;
    std::string url;
    std::string method;
    int code;
};

TEST_F(SynchronousRequestTest, requestsThatCannotBeSentFailWithTheirReason) {
    URLRequest injected(m_peer.url("/hello"));
    // Written out as is, the line break would end X-Note and make X-Injected a header of its own.
    // The send must fail, and the peer must not see even a cleaned-up form of the request.
    injected.setValue("x\r\nX-Injected: 1", "X-Note");
    auto result = URLConnection::sendSynchronousRequest(injected);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(m_peer.seen().empty());

    const RefusedCase cases[] = {
        {"nobody listening", "http://127.0.0.1:" + std::to_string(LoopbackPeer::closedPort()) + "/", "GET",
         urlerror::kCannotConnectToHost},
        {"not http", "ftp://127.0.0.1/file", "GET", urlerror::kUnsupportedURL},
        {"local file", "file:///etc/passwd", "GET", urlerror::kUnsupportedURL},
        {"no URL", "::::", "GET", urlerror::kBadURL},
        {"method with a space", m_peer.url("/hello"), "GET /x", urlerror::kUnknown},
    };
    // The peer is running throughout, so the final check on its record also covers the last case,
    // whose URL is valid and whose method alone is at fault.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLRequest request(c.url);
        request.method = c.method;
        auto failed = URLConnection::sendSynchronousRequest(request);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().code, c.code) << failed.error().message;
    }
    EXPECT_TRUE(m_peer.seen().empty());
}

} // namespace
