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
// Whether a send went through is URLResponse::succeeded(): a 2xx, nothing else.
//
// Redirects (unless the request turns them off and takes the 3xx itself): a GET or HEAD follows
// them only to https, or to plain http on this machine from a plain http page; never from https
// down to http (urlerror::kAppTransportSecurityRequiresSecureConnection). Authorization and
// Cookie fields set by the caller are dropped when the scheme, host or port changes. Any other
// method never follows: its body and keys go nowhere but the address given, and a redirect answer
// fails the send with urlerror::kBadServerResponse.
// TLS peers are checked (certificate chain and host name) and no stored credentials are ever
// sent: a server that asks for authentication gets its 401 back to the caller.
//
// cancel() (or destroying the connection) guarantees that no delegate call follows it; the
// transfer itself stops on its worker thread within a few dozen milliseconds. Each transfer runs
// on a worker thread of its own, joined as soon as the transfer has ended, and the connection
// hands every callback to the main loop with RunLoop::performOnMain.
//
// Tests and the device drive the main loop; with a virtual clock nothing moves while a transfer
// is under way on its thread, so waitForPendingConnections() runs the loop's due work, without
// advancing a virtual clock, until every started connection has delivered its last callback.
//
// The system browser: handing a URL to another application is Application::openURL
// (platform/ui), which records what was opened.

#include "platform/foundation/Expected.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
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
    // A body longer than `maxBytes` stops being read the moment it passes the cap and the
    // connection fails with urlerror::kDataLengthExceedsMaximum; the pieces before the cap have
    // been delivered by then, nothing after it is read or held.
    URLConnection(URLRequest request, URLConnectionDelegate* delegate,
                  size_t maxBytes = std::numeric_limits<size_t>::max());
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Main thread; once.
    void start();
    void cancel();
    bool isStarted() const { return m_started; }
    const URLRequest& originalRequest() const { return m_request; }

    // What a blocking send does with a body longer than its cap: fails with
    // urlerror::kDataLengthExceedsMaximum, or keeps the answer with its body cut at the cap.
    // Either way nothing past the cap is read.
    enum class OverCap { refuse, cut };

    static void sendAsynchronousRequest(URLRequest request, Completion completion);
    // `cancelled`, when given, stops the transfer once it becomes true (from any thread).
    static Expected<URLResult> sendSynchronousRequest(const URLRequest& request,
                                                      const std::atomic<bool>* cancelled = nullptr,
                                                      size_t maxBytes = std::numeric_limits<size_t>::max(),
                                                      OverCap overCap = OverCap::refuse);

    // Main thread. False when the real-time limit passed first.
    static bool waitForPendingConnections(double realSecondsLimit = 30.0);
    // Main thread: runs the loop's due work (without advancing a virtual clock) until `done`
    // holds, sleeping between the hand-overs of the transfers under way, whatever else they are
    // doing: a transfer nobody waits for (a ping to a silent host) holds nobody. False when the
    // real-time limit passed first, or once no transfer is under way and `done` still does not
    // hold, for nothing here could make it hold then.
    static bool waitUntil(const std::function<bool()>& done, double realSecondsLimit);
    // Started connections whose last callback has not been delivered (or dropped) yet.
    static int pendingConnections();

    // Leaving the application: waits up to `realSecondsLimit` for the transfers under way, then
    // cancels every transfer (those of URLTask, downloads and blocking sends on other threads
    // included, and any started later) and joins every worker thread. Callbacks not yet
    // delivered are not delivered by this call. False when the limit passed first. Runs by
    // itself when the process exits, waiting until WorkerGroup::exitDeadline(), the moment the
    // other clients' workers are waited for too.
    static bool finishPendingTransfers(double realSecondsLimit);
    static constexpr double kExitWaitSeconds = WorkerGroup::kExitWaitSeconds;

    // For a caller that turns redirects off and takes each 3xx itself: why a GET may not go on
    // from `from` to `to` (both absolute), or nothing when it may, by the rule a followed redirect
    // keeps (https, or plain http on this machine from a plain http page).
    static std::optional<Error> redirectRefusal(const std::string& from, const std::string& to);

private:
    struct Shared;

    URLRequest m_request;
    URLConnectionDelegate* m_delegate;
    size_t m_maxBytes;
    std::shared_ptr<Shared> m_shared;
    bool m_started = false;
};

} // namespace platform
