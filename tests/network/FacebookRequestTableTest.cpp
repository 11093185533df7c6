// Facebook requests (and with them every client on the sharing layer's connection: Twitter,
// OAuth) against peers that redirect elsewhere, fail or stay silent: a failure reaches the
// delegate, the post body reaches nobody else, and starting never waits for the peer.

#include "../platform/net/LoopbackPeer.h"
#include "../platform/net/NetTestSupport.h"
#include "sharing/facebook/FBRequest.h"

namespace {

class Recorder : public FBRequestDelegate {
public:
    void didLoad(FBRequest&, const platform::Value&) override { outcome = "loaded"; }
    void didFailWithError(FBRequest&, const platform::Error&) override { outcome = "failed"; }
    std::string outcome = "nothing";
};

class FacebookRequestTableTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        auto landing = [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"id":"1"})", "application/json");
        };
        m_elsewhere.get("/landing", landing);
        m_elsewhere.post("/landing", landing);
        m_elsewhere.start();
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            const std::string where = req.matches[1];
            res.status = std::stoi(req.matches[2]);
            if (where == "other")
                res.set_header("Location",
                               "http://localhost:" + std::to_string(m_elsewhere.port()) + "/landing");
            else if (where == "plain")
                res.set_header("Location", "http://192.0.2.2:9/landing");
            res.set_content(R"({"id":"2"})", "application/json");
        };
        m_service.get(R"(/(status|other|plain)/(\d+))", answer);
        m_service.post(R"(/(status|other|plain)/(\d+))", answer);
        m_service.get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            m_service.holdUntilReleased();
            ++m_answered;
            res.status = 504;
        });
        m_service.start();
    }
    void TearDown() override {
        m_service.release();
        NetTest::TearDown();
    }

    std::atomic<int> m_answered{0};
    LoopbackPeer m_service;
    LoopbackPeer m_elsewhere;
};

struct Row {
    const char* method;
    const char* path;
    const char* outcome;
};

TEST_F(FacebookRequestTableTest, failuresReachTheDelegateAndBodiesGoNowhereElse) {
    constexpr Row kRows[] = {
        {"GET", "/status/200", "loaded"}, {"POST", "/status/200", "loaded"},
        {"GET", "/status/403", "failed"}, {"GET", "/status/404", "failed"},
        {"GET", "/status/500", "failed"}, {"POST", "/status/500", "failed"},
        {"POST", "/other/302", "failed"}, {"POST", "/other/307", "failed"},
        {"POST", "/plain/302", "failed"}, {"POST", "/plain/307", "failed"},
        {"GET", "/plain/302", "failed"},  {"GET", "/plain/307", "failed"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.path);
        Recorder recorder;
        FBRequest request({{"message", "walked 5 km"}, {"access_token", "secret"}}, row.method, &recorder,
                          m_service.url(row.path));
        request.connect();
        ASSERT_TRUE(platform::URLConnection::waitForPendingConnections());
        EXPECT_EQ(recorder.outcome, row.outcome);
    }
    EXPECT_TRUE(m_elsewhere.seen().empty());
}

TEST_F(FacebookRequestTableTest, startingNeverWaitsForASilentPeer) {
    Recorder recorder;
    FBRequest request({}, "GET", &recorder, m_service.url("/silent"));
    request.connect();
    // connect() came back while the peer still holds its answer.
    EXPECT_EQ(m_answered.load(), 0);
    EXPECT_EQ(recorder.outcome, "nothing");
    m_service.release();
    ASSERT_TRUE(platform::URLConnection::waitForPendingConnections());
    EXPECT_EQ(recorder.outcome, "failed");
}

} // namespace
