/*
 * Checks which redirects a client follows and what it carries along. The fixture runs two peers:
 * one answers with the status and target spelled in the request's path, the other records whatever
 * is sent on to it. Tests send through URLConnection, then read the result together with both
 * peers' records, because a leaked body or credential shows only on the receiving side. The last
 * test needs no peer and asks redirectRefusal directly about pairs of addresses.
 */
#include "LoopbackPeer.h"
#include "NetTestSupport.h"
#include "platform/net/Transfer.h"

using platform::URLConnection;
using platform::URLRequest;
namespace urlerror = platform::urlerror;

namespace {

// Two loopback peers: `m_service` answers with redirects, `m_elsewhere` is where they point.
class RedirectPolicyTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        m_elsewhere.get("/landing", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("landed", "text/plain");
        });
        // No test expects a POST here. The route exists so that one sent on by mistake would be
        // recorded, as only requests that match a registered route appear in seen().
        m_elsewhere.post("/landing", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("landed", "text/plain");
        });
        m_elsewhere.start();
        auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            const std::string target = req.matches[2];
            res.set_header("Location", target == "same"    ? m_service.url("/landing")
                                       : target == "other" ? otherHost("/landing")
                                                           : "http://192.0.2.2:9/landing");
        };
        m_service.post(R"(/redirect/(\d+)/(\w+))", redirect);
        m_service.put(R"(/redirect/(\d+)/(\w+))", redirect);
        m_service.get(R"(/redirect/(\d+)/(\w+))", redirect);
        m_service.get("/landing", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("landed at home", "text/plain");
        });
        m_service.start();
    }

    // The other peer under another host name for the same machine.
    std::string otherHost(const std::string& path) const {
        return "http://localhost:" + std::to_string(m_elsewhere.port()) + path;
    }

    LoopbackPeer m_service;
    LoopbackPeer m_elsewhere;
};

// Even a redirect to the same host fails a send that has a body, whatever the status. This
// includes 307 and 308, which by the HTTP standard would repeat the method and body at the new
// address.
TEST_F(RedirectPolicyTest, aRedirectAnswerToABodyFailsTheSendAndTheBodyGoesNowhereElse) {
    for (const char* method : {"POST", "PUT"}) {
        for (int status : {301, 302, 303, 307, 308}) {
            for (const char* target : {"same", "other", "plain"}) {
                SCOPED_TRACE(std::string(method) + " " + std::to_string(status) + " " + target);
                URLRequest request(m_service.url("/redirect/" + std::to_string(status) + "/" + target));
                request.method = method;
                request.setValue("secret-key", "X-API-Key");
                request.setBody("<notice/>");
                auto result = URLConnection::sendSynchronousRequest(request);
                ASSERT_FALSE(result.ok()) << "answered " << result->response.statusCode;
                EXPECT_EQ(result.error().code, urlerror::kBadServerResponse);
            }
        }
    }
    // 2 methods * 5 statuses * 3 targets = 30. A redirect to "same" followed as a GET would reach
    // this peer's landing and push the count higher.
    EXPECT_EQ(m_service.seen().size(), 30u); // only the sends themselves
    EXPECT_TRUE(m_elsewhere.seen().empty());
}

TEST_F(RedirectPolicyTest, aGetFollowsOnThisMachineAndDropsCredentialsForAnotherHost) {
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        URLRequest request(m_service.url("/redirect/" + std::to_string(status) + "/other"));
        request.setValue("Bearer token", "Authorization");
        request.setValue("session=1", "Cookie");
        // An ordinary header that must survive the change of host, which shows that the client
        // drops the credentials in particular and not every header.
        request.setValue("kept", "X-Note");
        auto result = URLConnection::sendSynchronousRequest(request);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result->response.statusCode, 200);
        // The response reports the address that finally answered, not the one first asked for.
        EXPECT_EQ(result->response.url, otherHost("/landing"));
        EXPECT_EQ(result->bodyText(), "landed");
    }
    auto seen = m_elsewhere.seen();
    // One landing for each status. The count is asserted first, since the loop below would pass
    // without checking anything if the list were empty.
    ASSERT_EQ(seen.size(), 5u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.headers.count("Authorization"), 0u);
        EXPECT_EQ(request.headers.count("Cookie"), 0u);
        EXPECT_EQ(request.headers.count("X-Note"), 1u);
    }

    // The same host keeps them.
    URLRequest home(m_service.url("/redirect/302/same"));
    home.setValue("Bearer token", "Authorization");
    auto result = URLConnection::sendSynchronousRequest(home);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->bodyText(), "landed at home");
    // This peer saw the redirect request first and the landing after it, so back() is the followed
    // request, the one whose headers matter.
    EXPECT_EQ(m_service.seen().back().headers.count("Authorization"), 1u);
}

TEST_F(RedirectPolicyTest, aGetDoesNotFollowToPlainHttpOffThisMachine) {
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        URLRequest request(m_service.url("/redirect/" + std::to_string(status) + "/plain"));
        // Bounds the wait in case the client does try to connect, so that a broken check fails the
        // test within seconds.
        request.timeoutInterval = 5.0;
        auto result = URLConnection::sendSynchronousRequest(request);
        ASSERT_FALSE(result.ok()) << "answered " << result->response.statusCode;
        // Refused before any attempt to reach it: an attempt would time out on that address.
        EXPECT_EQ(result.error().code, urlerror::kAppTransportSecurityRequiresSecureConnection);
    }
}

struct RefusalCase {
    const char* from;
    const char* to;
    bool followed;
};

TEST(RedirectRefusalTest, onlyHttpsOrThisMachineWithoutLeavingHttps) {
    constexpr RefusalCase kCases[] = {
        {"https://a.example/x", "https://b.example/y", true},
        {"http://a.example/x", "https://b.example/y", true},
        {"http://127.0.0.1:5000/x", "http://127.0.0.1:6000/y", true},
        {"http://127.0.0.1:5000/x", "http://localhost/y", true},
        {"http://a.example/x", "http://b.example/y", false},
        {"http://a.example/x", "http://a.example/y", false},
        {"https://a.example/x", "http://a.example/y", false},
        {"https://a.example/x", "http://127.0.0.1/y", false},
        {"https://127.0.0.1/x", "http://127.0.0.1/y", false},
        {"http://127.0.0.1/x", "http://192.0.2.2/y", false},
        {"http://127.0.0.1/x", "ftp://127.0.0.1/y", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        auto refusal = platform::net_detail::redirectRefusal(c.from, c.to);
        // An empty refusal means the redirect may be followed. Only its presence is compared here,
        // not which error it holds.
        EXPECT_EQ(!refusal, c.followed);
    }
}

} // namespace
