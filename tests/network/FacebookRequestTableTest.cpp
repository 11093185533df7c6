// Facebook requests (and with them every client on the sharing layer's connection: Twitter,
// OAuth) against peers that redirect elsewhere, fail or stay silent: a failure reaches the
// delegate, the post body reaches nobody else, and starting never waits for the peer.

#include "../platform/net/MisbehavingPeers.h"
#include "../platform/net/NetTestSupport.h"
#include "platform/net/AnswerCaps.h"
#include "sharing/facebook/FBRequest.h"
#include "sharing/oauth/OADataFetcher.h"

#include <functional>
#include <optional>

namespace {

class Recorder : public FBRequestDelegate {
public:
    void didLoad(FBRequest&, const platform::Value&) override { outcome = "loaded"; }
    void didFailWithError(FBRequest&, const platform::Error&) override { outcome = "failed"; }
    std::string outcome = "nothing";
};

class FacebookRequestTableTest : public NetTest {
protected:
    void TearDown() override {
        m_peers.service.release();
        NetTest::TearDown();
    }

    MisbehavingPeers m_peers{R"({"id":"2"})", "application/json"};
};

struct Row {
    const char* method;
    const char* path;
    const char* outcome;
};

TEST_F(FacebookRequestTableTest, failuresReachTheDelegateAndBodiesGoNowhereElse) {
    constexpr Row kRows[] = {
        {"GET", "/status/200", "loaded"},
        {"POST", "/status/200", "loaded"},
        {"GET", "/status/403", "failed"},
        {"GET", "/status/404", "failed"},
        {"GET", "/status/500", "failed"},
        {"POST", "/status/500", "failed"},
        {"POST", "/other/302", "failed"},
        {"POST", "/other/307", "failed"},
        {"POST", "/plain/302", "failed"},
        {"POST", "/plain/307", "failed"},
        {"GET", "/plain/302", "failed"},
        {"GET", "/plain/307", "failed"},
        // Statuses no redirect is followed for, with a well-formed body: below 400 the service took
        // the request and its reply speaks for itself.
        {"POST", "/status/300", "loaded"},
        {"GET", "/status/300", "loaded"},
        {"POST", "/status/399", "loaded"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.path);
        Recorder recorder;
        FBRequest request({{"message", "walked 5 km"}, {"access_token", "secret"}}, row.method, &recorder,
                          m_peers.url(row.path));
        request.connect();
        ASSERT_TRUE(platform::URLConnection::waitForPendingConnections());
        EXPECT_EQ(recorder.outcome, row.outcome);
    }
    EXPECT_TRUE(m_peers.seenElsewhere().empty());
}

TEST_F(FacebookRequestTableTest, startingNeverWaitsForASilentPeer) {
    Recorder recorder;
    FBRequest request({}, "GET", &recorder, m_peers.url("/silent"));
    request.connect();
    // connect() came back while the peer still holds its answer.
    EXPECT_EQ(m_peers.answeredSilent.load(), 0);
    EXPECT_EQ(recorder.outcome, "nothing");
    m_peers.release();
    ASSERT_TRUE(platform::URLConnection::waitForPendingConnections());
    EXPECT_EQ(recorder.outcome, "failed");
}

// An endless answer is refused at the client's cap, and the service never gets to send all of it.
TEST_F(FacebookRequestTableTest, anAnswerPastItsCapIsRefused) {
    struct Case {
        const char* name;
        std::function<bool(const std::string& url)> loads; // whether the client took the answer
    };
    const Case cases[] = {
        {"Facebook request",
         [](const std::string& url) {
             Recorder recorder;
             FBRequest request({{"message", "walked 5 km"}}, "POST", &recorder, url);
             request.connect();
             EXPECT_TRUE(platform::URLConnection::waitForPendingConnections());
             EXPECT_NE(recorder.outcome, "nothing");
             return recorder.outcome == "loaded";
         }},
        {"OAuth fetcher",
         [](const std::string& url) {
             OADataFetcher fetcher;
             std::optional<bool> succeeded;
             fetcher.fetchDataWithRequest(
                 std::make_unique<OAMutableURLRequest>(url, OAConsumer("key", "secret"), std::nullopt,
                                                       std::nullopt, nullptr),
                 [&](const OAServiceTicket& ticket, const std::string&) { succeeded = ticket.didSucceed; },
                 [&](const OAServiceTicket&, const platform::Error&) { succeeded = false; });
             EXPECT_TRUE(platform::URLConnection::waitForPendingConnections());
             EXPECT_TRUE(succeeded.has_value());
             return succeeded.value_or(true);
         }},
    };
    // Each client would take this answer whole: well-formed, just past the larger of the two caps.
    m_peers.setBody(R"({"id":"2","padding":")" + std::string(platform::answercap::kFacebookRequest, 'x') +
                        R"("})",
                    "application/json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = m_peers.endlessSent();
        // The endless body is no JSON: refused with or without a cap, only what was sent shows it.
        EXPECT_FALSE(c.loads(m_peers.url("/endless")));
        EXPECT_LT(m_peers.endlessSent() - before, MisbehavingPeers::kEndlessBytes);
        EXPECT_FALSE(c.loads(m_peers.url("/status/200")));
    }
}

} // namespace
