/*
 * Runs the advert clients' HTTP exchanges and encodes the text that goes into their addresses and
 * bodies. A caller builds a request with make() and hands it to one of the three fetch functions.
 * Each of these puts the address through allowed() first, then makes the platform's blocking call
 * with this thread's cancel flag, and passes a failure through naming(). The flag belongs to the
 * thread, so it has to be set on the thread that fetches, before the fetch.
 */
#include "ads/inhouse/AdvertRequest.h"

#include "platform/net/Download.h"
#include "platform/net/URL.h"
#include "platform/net/URLError.h"

namespace advertrequest {

namespace {

// Only the pointer is kept: the flag must outlive its use here, until setCancelFlag() replaces it
// on the same thread.
thread_local const std::atomic<bool>* t_cancelled = nullptr;

// The platform's errors do not say where; the service's failure reports do. The query stays out:
// it carries the installation id and the service's user id, and these reports reach the log.
platform::Error naming(const platform::URLRequest& request, platform::Error error) {
    error.message = withoutQuery(request.url) + ": " + error.message;
    return error;
}

// Ids, profile values and the service's texts travel in these exchanges: never in the clear,
// except to this machine.
platform::Expected<void> allowed(const platform::URLRequest& request) {
    auto url = platform::URL::parse(request.url);
    // An address that does not parse falls through to the same refusal as a plain http one.
    if (url && url->isSecureOrLoopback())
        return {};
    return naming(request, platform::Error{platform::urlerror::kUnsupportedURL,
                                           "refused: only https, or http to this machine"});
}

} // namespace

std::string withoutQuery(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

void setCancelFlag(const std::atomic<bool>* cancelled) {
    t_cancelled = cancelled;
}

platform::URLRequest make(const std::string& url, double timeout) {
    platform::URLRequest request(url);
    request.timeoutInterval = timeout;
    request.handleCookies = false;
    return request;
}

platform::Expected<Reply> fetch(const platform::URLRequest& request, size_t maxBytes) {
    if (auto ok = allowed(request); !ok)
        return ok.error();
    auto result = platform::downloadToMemory(request, maxBytes, t_cancelled);
    if (!result)
        return naming(request, result.error());
    return Reply{result->response.statusCode, result->bodyText()};
}

platform::Expected<int> fetchStatus(const platform::URLRequest& request) {
    if (auto ok = allowed(request); !ok)
        return ok.error();
    auto head = platform::fetchResponseHead(request, t_cancelled);
    if (!head)
        return naming(request, head.error());
    return head->statusCode;
}

platform::Expected<Reply> fetchToFile(const platform::URLRequest& request, const std::string& file,
                                      size_t maxBytes) {
    if (auto ok = allowed(request); !ok)
        return ok.error();
    auto response = platform::downloadToFile(request, file, maxBytes, t_cancelled);
    if (!response)
        return naming(request, response.error());
    return Reply{response->statusCode, {}};
}

} // namespace advertrequest

std::string percentEscape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a byte above 127 could otherwise be negative and c >> 4 would index before
    // the table. The two UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        // Empty only before the first pair, since even an empty key and value add "=".
        if (!out.empty())
            out += '&';
        out += percentEscape(key) + "=" + percentEscape(value);
    }
    return out;
}
