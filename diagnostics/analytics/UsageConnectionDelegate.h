#pragma once

// Collects the answer of one of the analytics sender's connections: the last response, the body
// pieces in order, and the transport error, until the connection is done (finished or failed).
// It serves exactly one request, then is read and dropped.
//
// The platform's connections call their delegates on the main loop, and the sender runs on
// workers: it waits on a blocking send, whose answer receive() hands over in the order a
// connection would. No callback is needed for redirects, credentials or caching: the sender sets
// the request's redirect rule itself (a GET or HEAD follows, and the answer collected here is the
// one at the end; any other method, a report's POST, keeps its 3xx answer as the result: see
// UsageHTTPEater.h), no stored credentials are ever sent, and nothing is cached.

#include "platform/foundation/Expected.h"
#include "platform/net/URLResponse.h"

#include <optional>
#include <string>
#include <vector>

class UsageConnectionDelegate {
public:
    void didReceiveResponse(const platform::URLResponse& response);
    void didReceiveData(const std::vector<uint8_t>& data);
    void didFinishLoading() { m_done = true; }
    void didFailWithError(const platform::Error& error);

    void receive(const platform::Expected<platform::URLResult>& result);

    const std::vector<uint8_t>& body() const { return m_body; }
    const std::optional<platform::URLResponse>& response() const { return m_response; }
    const std::optional<platform::Error>& error() const { return m_error; }
    bool isDone() const { return m_done; }

    // "{ URL: <address> } { status code: <n> }", as the debug log shows an answer.
    static std::string describe(const platform::URLResponse& response);

private:
    std::vector<uint8_t> m_body;
    std::optional<platform::URLResponse> m_response;
    std::optional<platform::Error> m_error;
    bool m_done = false;
};
