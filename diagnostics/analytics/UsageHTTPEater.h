#pragma once

// The analytics agent's transport: one HTTP request, waited for on the calling thread (meant for
// a worker: it blocks until the answer is in, the send failed, or leaving cancelled it), and the
// URL text helpers.
//
//   UsageHTTPResponse answer = *UsageHTTPEater::post(url, report, {{"Content-Type",
//   "application/octet-stream"}}); if (answer.isSuccess()) ... UsageHTTPEater::urlWithProtocol("",
//   "stats.example", 8080, "v1/ping", QueryItems{{"a", "1"}})
//     -> "http://stats.example:8080/v1/ping?a=1"
//
// Where it differs from a plain HTTP client, on purpose: only a 2xx answer is a success
// (UsageHTTPResponse); a redirect of anything but a GET or HEAD is not followed, its 3xx answer is
// the result (followed, the report would turn into a GET whose 2xx looks like a delivery, or go to
// an address nobody checked), while a GET follows as the platform lets it (to https, never down to
// http) and its final answer counts; query texts are percent-encoded. No cookies are sent or kept,
// nothing is cached.
//
// The web-view mode hands the request to a hidden web view on the main thread and returns nothing;
// no answer is collected. Web views here run no scripts, so whatever the service answers is only
// kept as the hidden page.

#include "diagnostics/analytics/UsageHTTPResponse.h"
#include "platform/net/AnswerCaps.h"
#include "platform/net/URLRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {
class WebView;
}

class UsageHTTPEater {
public:
    static constexpr int32_t kDefaultTimeout = 20;

    // GET or POST with 20 seconds to answer. `answerCap` bounds the body read (cut there).
    static UsageHTTPResponse get(const std::string& url);
    static UsageHTTPResponse get(const std::string& url, const platform::HeaderFields& headerFields,
                                 size_t answerCap = platform::answercap::kUsageReport);
    static UsageHTTPResponse post(const std::string& url, const platform::Data& body);
    static UsageHTTPResponse post(const std::string& url, const platform::Data& body,
                                  const platform::HeaderFields& headerFields,
                                  size_t answerCap = platform::answercap::kUsageReport);
    // The answer, or nothing in web-view mode.
    static std::optional<UsageHTTPResponse> sendMethod(const std::string& method, const std::string& url,
                                                       const platform::Data& body,
                                                       const platform::HeaderFields& headerFields,
                                                       int32_t timeoutInterval, bool useWebView,
                                                       size_t answerCap = platform::answercap::kUsageReport);
    // Main thread: the hidden web view of the last web-view send, or none.
    static platform::WebView* lastWebView();

    // Key and value pairs, in the order they are written.
    using QueryItems = std::vector<std::pair<std::string, std::string>>;
    // No query, items, or query text appended as it is.
    using Query = std::variant<std::monostate, QueryItems, std::string>;

    // "key=value" items joined by "&"; keys and values are percent-encoded, so a value holding
    // "&", "=" or "#" stays one value.
    static std::string queryDictionaryToString(const QueryItems& items);
    // Every byte but letters, digits and "-._~" as "%XX".
    static std::string percentEncoded(const std::string& text);
    // "http" without a protocol; no port for 0 or 80; "/path" and "?query" when given.
    static std::string urlWithProtocol(const std::string& protocol, const std::string& host, int32_t port,
                                       const std::string& path, const Query& query = {});
};
