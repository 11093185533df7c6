#pragma once

// HTTP(S) requests over libcurl, in the three shapes the application's clients use:
//
//   1. A connection with a delegate: the answer arrives piece by piece on the main run loop.
//        m_connection = std::make_unique<platform::URLConnection>(request, this);
//        m_connection->start();
//        // later, on the main thread: didReceiveResponse, didReceiveData..., then
//        // didFinishLoading or didFailWithError — exactly one of the two, and nothing after it.
//   2. A completion on the main run loop, the connection keeping itself alive until then:
//        platform::URLConnection::sendAsynchronousRequest(request, [](platform::Expected<platform::URLResult>
//        r) {...});
//   3. A blocking send, for worker threads (it works on any thread, but blocks it):
//        auto result = platform::URLConnection::sendSynchronousRequest(request);
//
// An HTTP answer of any status is a result; only transport failures (no network, time-out,
// refused connection, bad certificate, cancellation) are errors, with the codes of URLError.h.
// TLS peers are checked (certificate chain and host name) and no stored credentials are ever
// sent: a server that asks for authentication gets its 401 back to the caller.
//
// cancel() (or destroying the connection) guarantees that no delegate call follows it; the
// transfer itself stops on its worker thread shortly after. Each transfer runs on its own
// worker thread, and the connection hands every callback to the main loop with
// RunLoop::performOnMain.
//
// Tests and the device drive the main loop; with a virtual clock nothing moves while a transfer
// is under way on its thread, so waitForPendingConnections() runs the loop's due work, without
// advancing a virtual clock, until every started connection has delivered its last callback.
//
// The system browser: handing a URL to another application is Application::openURL
// (platform/ui), which records what was opened.

#include "platform/foundation/Expected.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class URLConnection;

// Every call happens on the main thread. Implement what you need.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    // Once per answer; after a followed redirect only the final answer is reported.
    virtual void didReceiveResponse(URLConnection&, const URLResponse&) {}
    virtual void didReceiveData(URLConnection&, const std::vector<uint8_t>& /*data*/) {}
    virtual void didFinishLoading(URLConnection&) {}
    virtual void didFailWithError(URLConnection&, const Error&) {}
};

class URLConnection {
public:
    using Completion = std::function<void(Expected<URLResult>)>;

    // The delegate is not owned and must outlive the connection (or cancel it first).
    URLConnection(URLRequest request, URLConnectionDelegate* delegate);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Main thread; once.
    void start();
    void cancel();
    bool isStarted() const { return m_started; }
    const URLRequest& originalRequest() const { return m_request; }

    static void sendAsynchronousRequest(URLRequest request, Completion completion);
    // `cancelled`, when given, stops the transfer once it becomes true (from any thread).
    static Expected<URLResult> sendSynchronousRequest(const URLRequest& request,
                                                      const std::atomic<bool>* cancelled = nullptr);

    // Main thread. False when the real-time limit passed first.
    static bool waitForPendingConnections(double realSecondsLimit = 30.0);
    // Started connections whose last callback has not been delivered (or dropped) yet.
    static int pendingConnections();

private:
    struct Shared;

    URLRequest m_request;
    URLConnectionDelegate* m_delegate;
    std::shared_ptr<Shared> m_shared;
    bool m_started = false;
};

} // namespace platform
