// Every way the application's clients reach the network, against peers that misbehave: a 2xx is
// the only success, a body never travels past a redirect, a GET never lands on plain http off
// this machine, and a silent peer holds up nothing but its own worker.
//
// Who uses which way:
//   blocking send     crash notices, analytics upload and ad-state callbacks (their own threads)
//   delegate          Twitter, Facebook requests, OAuth, the ad SDK's connections and pings
//   completion        one-off requests
//   task              page loads (Facebook dialog, ad SDK browser and canvases), pictures
//   download          advert and message service, rich-media (their own threads)

#include "MisbehavingPeers.h"
#include "NetTestSupport.h"
#include "platform/net/Download.h"
#include "platform/net/URLTask.h"

#include <atomic>
#include <functional>
#include <thread>

using platform::URLConnection;
using platform::URLRequest;
namespace urlerror = platform::urlerror;

namespace {

// What a client learns: whether its send went, and the status or error code.
struct Outcome {
    bool succeeded = false;
    int code = 0; // HTTP status, or the error's code
};

Outcome outcomeOf(const platform::Expected<platform::URLResult>& result) {
    if (!result)
        return {false, result.error().code};
    return {result->response.succeeded(), result->response.statusCode};
}

// Runs `request` the way one client family does and waits for the outcome.
using Way = std::function<Outcome(const URLRequest&)>;

struct NamedWay {
    const char* name;
    Way run;
};

class CollectingDelegate : public platform::URLConnectionDelegate {
public:
    void didReceiveResponse(URLConnection&, const platform::URLResponse& response) override {
        status = response.statusCode;
    }
    void didFinishLoading(URLConnection&) override { outcome = {status >= 200 && status < 300, status}; }
    void didFailWithError(URLConnection&, const platform::Error& error) override {
        outcome = {false, error.code};
    }

    int status = 0;
    Outcome outcome{false, 1}; // 1: nothing arrived
};

std::vector<NamedWay> everyWay() {
    return {
        {"blocking send",
         [](const URLRequest& request) {
             platform::Expected<platform::URLResult> result = platform::Error{1, "not run"};
             std::thread([&] { result = URLConnection::sendSynchronousRequest(request); }).join();
             return outcomeOf(result);
         }},
        {"delegate",
         [](const URLRequest& request) {
             CollectingDelegate delegate;
             URLConnection connection(request, &delegate);
             connection.start();
             EXPECT_TRUE(URLConnection::waitForPendingConnections());
             return delegate.outcome;
         }},
        {"completion",
         [](const URLRequest& request) {
             Outcome outcome{false, 1};
             URLConnection::sendAsynchronousRequest(
                 request, [&outcome](platform::Expected<platform::URLResult> r) { outcome = outcomeOf(r); });
             EXPECT_TRUE(URLConnection::waitForPendingConnections());
             return outcome;
         }},
        {"task",
         [](const URLRequest& request) {
             Outcome outcome{false, 1};
             auto task = platform::URLTask::fetch(
                 request, 1 << 20,
                 [&outcome](platform::Expected<platform::URLResult> r) { outcome = outcomeOf(r); });
             EXPECT_TRUE(URLConnection::waitForPendingConnections());
             return outcome;
         }},
        {"download",
         [](const URLRequest& request) {
             platform::Expected<platform::URLResult> result = platform::Error{1, "not run"};
             std::thread([&] { result = platform::downloadToMemory(request, 1 << 20); }).join();
             return outcomeOf(result);
         }},
    };
}

class NetworkPolicyTableTest : public NetTest {
protected:
    void TearDown() override {
        m_peers.service.release();
        NetTest::TearDown();
    }

    URLRequest request(const std::string& method, const std::string& path) const {
        URLRequest request(m_peers.url(path));
        request.method = method;
        request.setValue("secret-key", "X-API-Key");
        request.setValue("Bearer token", "Authorization");
        if (method == "POST")
            request.setBody("<notice>body</notice>");
        request.timeoutInterval = 60.0;
        return request;
    }

    MisbehavingPeers m_peers;
};

struct Row {
    const char* method;
    const char* path;
    bool succeeded;
    int code;
};

TEST_F(NetworkPolicyTableTest, onlyA2xxSucceedsAndNothingIsSentElsewhere) {
    constexpr Row kRows[] = {
        {"GET", "/status/200", true, 200},
        {"POST", "/status/201", true, 201},
        {"GET", "/status/403", false, 403},
        {"GET", "/status/404", false, 404},
        {"GET", "/status/500", false, 500},
        {"POST", "/status/403", false, 403},
        {"POST", "/status/404", false, 404},
        {"POST", "/status/500", false, 500},
        {"POST", "/other/302", false, urlerror::kBadServerResponse},
        {"POST", "/other/307", false, urlerror::kBadServerResponse},
        {"POST", "/plain/302", false, urlerror::kBadServerResponse},
        {"POST", "/plain/307", false, urlerror::kBadServerResponse},
        {"GET", "/plain/302", false, urlerror::kAppTransportSecurityRequiresSecureConnection},
        {"GET", "/plain/307", false, urlerror::kAppTransportSecurityRequiresSecureConnection},
        // Loopback stands in for an https host here; the landing gets no credentials.
        {"GET", "/other/302", true, 200},
        {"GET", "/other/307", true, 200},
    };
    for (const auto& way : everyWay()) {
        for (const auto& row : kRows) {
            SCOPED_TRACE(std::string(way.name) + ": " + row.method + " " + row.path);
            Outcome outcome = way.run(request(row.method, row.path));
            EXPECT_EQ(outcome.succeeded, row.succeeded);
            EXPECT_EQ(outcome.code, row.code);
        }
    }
    for (const auto& seen : m_peers.seenElsewhere()) {
        EXPECT_EQ(seen.method, "GET");
        EXPECT_TRUE(seen.body.empty());
        EXPECT_EQ(seen.headers.count("Authorization"), 0u);
    }
    EXPECT_EQ(m_peers.seenElsewhere().size(), 2 * everyWay().size());
    EXPECT_TRUE(m_peers.plain.seen().empty());
}

TEST_F(NetworkPolicyTableTest, aSilentPeerHoldsUpNoStartOnTheMainThread) {
    // Each start returns while the peer still holds every answer back.
    CollectingDelegate delegate;
    URLConnection connection(request("GET", "/silent"), &delegate);
    connection.start();
    Outcome completion{false, 1};
    URLConnection::sendAsynchronousRequest(
        request("GET", "/silent"),
        [&](platform::Expected<platform::URLResult> r) { completion = outcomeOf(r); });
    Outcome task{false, 1};
    auto fetch =
        platform::URLTask::fetch(request("GET", "/silent"), 1000,
                                 [&](platform::Expected<platform::URLResult> r) { task = outcomeOf(r); });
    EXPECT_EQ(m_peers.answeredSilent.load(), 0);
    EXPECT_EQ(URLConnection::pendingConnections(), 3);

    // The two that are cancelled report nothing; the one left gets the late answer, a failure.
    connection.cancel();
    fetch->cancel();
    m_peers.release();
    ASSERT_TRUE(URLConnection::waitForPendingConnections());
    EXPECT_EQ(delegate.outcome.code, 1);
    EXPECT_EQ(task.code, 1);
    EXPECT_FALSE(completion.succeeded);
    EXPECT_EQ(completion.code, 504);
}

} // namespace
