#pragma once

// An asynchronous HTTP exchange whose callbacks arrive on the main run loop, in order: the
// response (status and headers), the body, then either the end or a failure. Exactly one of
// didFinishLoading and didFailWithError ends every connection that is not cancelled; after
// cancel() (or destruction) nothing more is delivered.
//
//   m_connection = sharenet::URLConnection::start(request, this);
//   if (!m_connection) ... // the URL is not one we can send
//
// The request is prepared (signed) here and then sent by the platform's connection, which runs
// the transfer on a worker thread and delivers on the main thread. The request's time-out
// bounds the whole exchange.

#include "platform/foundation/Expected.h"
#include "sharing/net/URLRequest.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace sharenet {

struct HTTPURLResponse {
    long statusCode = 0;
    std::string URL;
    // Lower-case names.
    std::map<std::string, std::string> headers;

    // The service took the request: a 2xx, nothing else.
    bool succeeded() const { return statusCode >= 200 && statusCode < 300; }
};

class URLConnection;

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    virtual void didReceiveResponse(URLConnection&, const HTTPURLResponse&) {}
    virtual void didReceiveData(URLConnection&, const std::string& /*data*/) {}
    virtual void didFailWithError(URLConnection&, const platform::Error&) {}
    virtual void didFinishLoading(URLConnection&) {}
};

// The platform's text for an HTTP status ("not found" for 404), as connection errors show it.
std::string localizedStringForStatusCode(long statusCode);

class URLConnection {
public:
    // Calls `prepare` on the request, then starts it. Nothing when the URL's scheme is not http
    // or https. A body longer than `maxBytes` (platform/net/AnswerCaps.h) fails the connection
    // with platform::urlerror::kDataLengthExceedsMaximum, nothing past it read.
    static std::unique_ptr<URLConnection> start(URLRequest& request, URLConnectionDelegate* delegate,
                                                size_t maxBytes);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    void cancel();
    const std::string& URL() const;

    // The exchange's shared state (worker and main thread); opaque to callers.
    struct State;

private:
    explicit URLConnection(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace sharenet
