/*
 * Runs URL connections against a loopback peer and checks what their delegates and completion
 * handlers receive. A test starts a connection, then waits for the pending ones, which runs the
 * main loop that delivers the callbacks; the recorded calls are compared afterwards. The peer
 * offers a large body, an error page, a redirect, an endless stream and an answer held back until
 * released. The last two tests give the reader a size cap and use the peer's count of bytes sent
 * to show that reading really stopped.
 */
#include "LoopbackPeer.h"
#include "NetTestSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

using platform::URLConnection;
using platform::URLRequest;
namespace urlerror = platform::urlerror;

namespace {

// Writes down every delegate call, checking each arrives on the main thread.
class RecordingDelegate : public platform::URLConnectionDelegate {
public:
    void didReceiveResponse(URLConnection&, const platform::URLResponse& response) override {
        note("response " + std::to_string(response.statusCode));
    }
    void didReceiveData(URLConnection&, const std::vector<uint8_t>& data) override {
        body.append(data.begin(), data.end());
        // How many pieces a body arrives in is not fixed, so pieces in a row are noted as one
        // entry and the call lists can be compared exactly. The bytes of each piece are still
        // added to the body.
        if (calls.empty() || calls.back() != "data")
            note("data");
    }
    void didFinishLoading(URLConnection&) override { note("finish"); }
    void didFailWithError(URLConnection&, const platform::Error& error) override {
        note("fail " + std::to_string(error.code));
    }

    std::vector<std::string> calls;
    std::string body;
    bool allOnMain = true;

private:
    void note(std::string call) {
        // Once one noted call has come on another thread this stays false, whatever follows.
        allOnMain = allOnMain && platform::Thread::isMainThread();
        calls.push_back(std::move(call));
    }
};

class AsynchronousConnectionTest : public NetTest {
protected:
    // All routes are registered before the peer starts, so no request can arrive ahead of its
    // handler.
    void SetUp() override {
        NetTest::SetUp();
        m_peer.get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(300000, 'z'), "application/octet-stream");
        });
        m_peer.get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        m_peer.get("/moved",
                   [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/big"); });
        // Streams until the reader goes away, or 64 MB have gone.
        m_peer.get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            setEndlessContent(res, m_endlessSent, kEndless);
        });
        // The handler blocks until the test releases it, which lets a test cancel or destroy a
        // connection before any answer exists.
        m_peer.get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            m_peer.holdUntilReleased();
            res.set_content("late", "text/plain");
        });
        m_peer.start();
    }

    static constexpr size_t kEndless = size_t(64) << 20;
    // Atomic because the peer's handler updates it while the test reads it. Being declared before
    // the peer, it is also destroyed after it, so the handler's reference stays valid for the
    // peer's lifetime.
    std::atomic<size_t> m_endlessSent{0};
    LoopbackPeer m_peer;
};

TEST_F(AsynchronousConnectionTest, callbacksArriveOnTheMainLoopInOrder) {
    RecordingDelegate delegate;
    URLConnection connection(URLRequest(m_peer.url("/big")), &delegate);
    connection.start();
    // Nothing reaches the delegate until the main loop runs.
    EXPECT_TRUE(delegate.calls.empty());
    const platform::Date before = platform::now();
    ASSERT_TRUE(URLConnection::waitForPendingConnections());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"response 200", "data", "finish"}));
    EXPECT_EQ(delegate.body, std::string(300000, 'z'));
    EXPECT_TRUE(delegate.allOnMain);
    // Waiting for the network does not move the virtual clock.
    EXPECT_EQ(platform::now(), before);
}

TEST_F(AsynchronousConnectionTest, errorStatusAndRedirectReachTheDelegateAsAnswers) {
    RecordingDelegate missing;
    RecordingDelegate moved;
    URLConnection first(URLRequest(m_peer.url("/missing")), &missing);
    URLConnection second(URLRequest(m_peer.url("/moved")), &moved);
    first.start();
    second.start();
    ASSERT_TRUE(URLConnection::waitForPendingConnections());
    // An HTTP error status is still a complete answer: the body arrives and the call list ends in
    // finish, not in fail. Each connection has its own delegate, so the order in which the two
    // transfers progress does not matter.
    EXPECT_EQ(missing.calls, (std::vector<std::string>{"response 404", "data", "finish"}));
    EXPECT_EQ(missing.body, "no such page");
    // Only the final answer of a followed redirect is reported.
    EXPECT_EQ(moved.calls, (std::vector<std::string>{"response 200", "data", "finish"}));
}

TEST_F(AsynchronousConnectionTest, aFailedTransferReportsOneFailureOnly) {
    // With no flags set the device counts as offline, and the request must fail even though the
    // peer is up and listening.
    platform::Reachability::setDeviceFlags(0);
    RecordingDelegate delegate;
    URLConnection connection(URLRequest(m_peer.url("/big")), &delegate);
    connection.start();
    ASSERT_TRUE(URLConnection::waitForPendingConnections());
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"fail " + std::to_string(urlerror::kNotConnectedToInternet)}));
}

TEST_F(AsynchronousConnectionTest, nothingReachesTheDelegateAfterCancelOrDestruction) {
    RecordingDelegate cancelledDelegate;
    RecordingDelegate destroyedDelegate;
    URLConnection cancelled(URLRequest(m_peer.url("/slow")), &cancelledDelegate);
    // Held by pointer so the test can destroy it in the middle of its transfer instead of at the
    // end of the scope.
    auto destroyed = std::make_unique<URLConnection>(URLRequest(m_peer.url("/slow")), &destroyedDelegate);
    cancelled.start();
    destroyed->start();
    cancelled.cancel();
    destroyed.reset();
    // Released only after the cancel and the destruction, so an answer can now come for
    // connections that must no longer report it. The delegates outlive the wait, which means a
    // stray call would be recorded.
    m_peer.release();
    ASSERT_TRUE(URLConnection::waitForPendingConnections());
    EXPECT_TRUE(cancelledDelegate.calls.empty());
    EXPECT_TRUE(destroyedDelegate.calls.empty());
    EXPECT_EQ(URLConnection::pendingConnections(), 0);
}

TEST_F(AsynchronousConnectionTest, cancellingFromTheResponseCallbackStopsTheRest) {
    class CancelOnResponse : public RecordingDelegate {
    public:
        void didReceiveResponse(URLConnection& connection, const platform::URLResponse& response) override {
            // The response is recorded before the cancel. The expected list therefore holds
            // exactly that entry, and any data or finish after it would show that the cancel came
            // too late.
            RecordingDelegate::didReceiveResponse(connection, response);
            connection.cancel();
        }
    } delegate;
    URLConnection connection(URLRequest(m_peer.url("/big")), &delegate);
    connection.start();
    ASSERT_TRUE(URLConnection::waitForPendingConnections());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"response 200"}));
}

TEST_F(AsynchronousConnectionTest, completionGetsTheWholeAnswerOnTheMainLoop) {
    std::vector<std::string> answers;
    bool onMain = true;
    for (const char* path : {"/missing", "/big"}) {
        // The handler captures the locals by reference, so the wait below must finish before they
        // go out of scope. A failed assertion inside it leaves only the handler; the missing
        // answer then shows up in the final comparison.
        URLConnection::sendAsynchronousRequest(URLRequest(m_peer.url(path)),
                                               [&](platform::Expected<platform::URLResult> r) {
                                                   onMain = onMain && platform::Thread::isMainThread();
                                                   ASSERT_TRUE(r.ok());
                                                   answers.push_back(std::to_string(r->response.statusCode) +
                                                                     ":" + std::to_string(r->body.size()));
                                               });
    }
    ASSERT_TRUE(URLConnection::waitForPendingConnections());
    // The two requests run side by side and may finish in either order, so the answers are sorted
    // before comparing. The 404 body, "no such page", is 12 bytes long.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"200:300000", "404:12"}));
    EXPECT_TRUE(onMain);
}

TEST_F(AsynchronousConnectionTest, aCappedAnswerIsReadUpToTheCapAndNoFurther) {
    // The cap is inclusive: a 300000-byte body passes a cap of 300000 and fails one of 299999. The
    // endless stream meets a cap of 1 MB, far below the 64 MB the peer would send.
    struct Case {
        const char* path;
        size_t cap;
        bool whole;
    } cases[] = {
        {"/big", 300000, true},
        {"/big", 299999, false},
        {"/endless", size_t(1) << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " capped at " + std::to_string(c.cap));
        RecordingDelegate delegate;
        URLConnection connection(URLRequest(m_peer.url(c.path)), &delegate, c.cap);
        connection.start();
        ASSERT_TRUE(URLConnection::waitForPendingConnections());
        ASSERT_FALSE(delegate.calls.empty());
        // The status is reported before the body is counted, so even an answer that breaks its cap
        // begins with a response.
        EXPECT_EQ(delegate.calls.front(), "response 200");
        if (c.whole) {
            EXPECT_EQ(delegate.calls.back(), "finish");
            EXPECT_EQ(delegate.body.size(), c.cap);
        } else {
            EXPECT_EQ(delegate.calls.back(), "fail " + std::to_string(urlerror::kDataLengthExceedsMaximum));
            // How much was delivered before the failure is left open; it must only never exceed
            // the cap.
            EXPECT_LE(delegate.body.size(), c.cap);
        }
    }
    // The reader stopped at the cap: the peer never got to send the rest.
    EXPECT_LT(m_endlessSent.load(), kEndless);
}

// A blocking send reads no further than its cap either: past it the answer is refused, or kept
// with its body cut there, as the caller asks.
TEST_F(AsynchronousConnectionTest, aBlockingSendRefusesOrCutsAnAnswerPastItsCap) {
    using OverCap = URLConnection::OverCap;
    // The body size matters only where the answer is kept. A cap of 0 with cutting gives a
    // successful answer with an empty body, so zero is a real limit and does not mean unlimited.
    struct Case {
        const char* path;
        size_t cap;
        OverCap overCap;
        bool kept;
        size_t bodySize;
    } cases[] = {
        {"/big", 300000, OverCap::refuse, true, 300000},
        {"/big", 299999, OverCap::refuse, false, 0},
        {"/big", 299999, OverCap::cut, true, 299999},
        {"/big", 0, OverCap::cut, true, 0},
        {"/endless", size_t(1) << 20, OverCap::refuse, false, 0},
        {"/endless", size_t(1) << 20, OverCap::cut, true, size_t(1) << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " capped at " + std::to_string(c.cap) +
                     (c.overCap == OverCap::cut ? ", cut" : ", refused"));
        auto answer =
            URLConnection::sendSynchronousRequest(URLRequest(m_peer.url(c.path)), nullptr, c.cap, c.overCap);
        // This has to stop the test on a mismatch, because the branches below read either the
        // answer or the error according to what the case expects.
        ASSERT_EQ(answer.ok(), c.kept);
        if (c.kept) {
            EXPECT_EQ(answer->response.statusCode, 200);
            EXPECT_EQ(answer->body.size(), c.bodySize);
        } else {
            EXPECT_EQ(answer.error().code, urlerror::kDataLengthExceedsMaximum);
        }
    }
    // Cutting must end the transfer as refusing does, not read everything and trim the body
    // afterwards.
    EXPECT_LT(m_endlessSent.load(), kEndless);
}

} // namespace
