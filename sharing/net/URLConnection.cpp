/*
 * Runs an HTTP exchange by wrapping the platform's connection and translating its callbacks. start
 * copies the prepared request into a platform request and creates a State, which is the platform
 * connection's delegate and also owns that connection. State passes events to the caller's
 * delegate together with the owning URLConnection, and drops them once cancel has cleared the
 * delegate.
 */
#include "sharing/net/URLConnection.h"

#include "platform/net/HTTPStatusText.h"
#include "platform/net/URLConnection.h"

#include <cctype>

namespace sharenet {

// Hands the platform connection's calls on in this client's terms.
struct URLConnection::State : platform::URLConnectionDelegate {
    sharenet::URLConnection* owner = nullptr;
    sharenet::URLConnectionDelegate* delegate = nullptr;
    std::string url;
    std::unique_ptr<platform::URLConnection> connection;

    void didReceiveResponse(platform::URLConnection&, const platform::URLResponse& response) override {
        HTTPURLResponse converted;
        converted.statusCode = response.statusCode;
        converted.URL = response.url;
        for (const auto& [name, value] : response.headers) {
            // Lower-casing lets callers look names up directly in the map. Names that differ only
            // in case share one entry, where the later value replaces the earlier.
            std::string lower = name;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            converted.headers[lower] = value;
        }
        if (delegate)
            delegate->didReceiveResponse(*owner, converted);
    }
    void didReceiveData(platform::URLConnection&, const std::vector<uint8_t>& data) override {
        if (delegate)
            delegate->didReceiveData(*owner, std::string(data.begin(), data.end()));
    }
    void didFinishLoading(platform::URLConnection&) override {
        if (delegate)
            delegate->didFinishLoading(*owner);
    }
    void didFailWithError(platform::URLConnection&, const platform::Error& error) override {
        if (delegate)
            delegate->didFailWithError(*owner, error);
    }
};

std::string localizedStringForStatusCode(long statusCode) {
    switch (statusCode) {
    case 408:
        return "request timed out";
    case 429:
        return "too many requests";
    default:
        return platform::httpStatusText(statusCode);
    }
}

URLConnection::URLConnection(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::unique_ptr<URLConnection> URLConnection::start(URLRequest& request, URLConnectionDelegate* delegate,
                                                    size_t maxBytes) {
    // rfind from position 0 tests only the prefix. A refused URL returns before prepare, leaving
    // the caller's request untouched.
    if (request.URL.rfind("http://", 0) != 0 && request.URL.rfind("https://", 0) != 0)
        return nullptr;
    // Must come before the copying below, or header fields and other changes made by prepare would
    // not be sent.
    request.prepare();
    platform::URLRequest sent(request.URL);
    sent.method = request.HTTPMethod;
    sent.headers = request.headers;
    sent.setBody(request.HTTPBody);
    // Zero or a negative time-out means 60 seconds, not an unlimited wait.
    sent.timeoutInterval = request.timeoutInterval > 0 ? request.timeoutInterval : 60.0;
    sent.handleCookies = request.HTTPShouldHandleCookies;
    auto state = std::make_shared<State>();
    state->delegate = delegate;
    state->url = request.URL;
    std::unique_ptr<URLConnection> connection(new URLConnection(state));
    // Set before the connection starts, because the callbacks dereference owner.
    state->owner = connection.get();
    state->connection = std::make_unique<platform::URLConnection>(std::move(sent), state.get(), maxBytes);
    state->connection->start();
    return connection;
}

URLConnection::~URLConnection() {
    cancel();
}

void URLConnection::cancel() {
    // Cleared first, so that a callback arriving during or after the platform's cancel finds no
    // one to call.
    m_state->delegate = nullptr;
    if (m_state->connection)
        m_state->connection->cancel();
}

const std::string& URLConnection::URL() const {
    return m_state->url;
}

} // namespace sharenet
