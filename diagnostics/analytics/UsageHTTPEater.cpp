/*
 * Sends one HTTP request and waits for its outcome on the calling thread, and builds the URL texts
 * for such requests. Each get() and post() ends in sendMethod(), which makes the request once and
 * then goes one of two ways. Normally a synchronous connection's result passes through a
 * UsageConnectionDelegate into a UsageHTTPResponse. In web-view mode the request is handed to the
 * main thread and no answer comes back. The hidden web view is the only state kept between calls.
 */
#include "diagnostics/analytics/UsageHTTPEater.h"

#include "diagnostics/analytics/UsageConnectionDelegate.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/net/URLConnection.h"
#include "platform/web/WebView.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Both ways of sending use the request built here, so its cookie and redirect rules hold for the
// web view's load too.
platform::URLRequest requestFor(const std::string& method, const std::string& url, const platform::Data& body,
                                const platform::HeaderFields& headerFields, int32_t timeoutInterval) {
    platform::URLRequest request(url);
    request.method = method;
    request.headers = headerFields;
    request.body = body;
    request.timeoutInterval = double(timeoutInterval);
    request.handleCookies = false;
    // A report's 3xx answer is the result: only a 2xx delivered it. A GET asks for what is at the
    // end of its redirects.
    request.followRedirects = method == "GET" || method == "HEAD";
    return request;
}

// Main thread only; kept until the next web-view send replaces it.
std::unique_ptr<platform::WebView>& hiddenWebView() {
    // Allocated once and not deleted, so no web view is torn down among the static destructors at
    // process exit.
    static auto* view = new std::unique_ptr<platform::WebView>();
    return *view;
}

// Main thread: a web view never shown loads the request, method, fields and body as given.
void loadInHiddenWebView(const platform::URLRequest& request) {
    auto view = std::make_unique<platform::WebView>(platform::Rect(10, 10, 10, 10));
    // The loader takes the place of the view's own fetching: the view supplies only the address,
    // and method, fields, body and timeout come from the captured copy. It has to be set before
    // loadRequest() starts the load.
    view->setAsyncLoader([request](const std::string& url, platform::WebView::PageDone done) {
        platform::URLRequest sent = request;
        sent.url = url;
        // Shared by the completion and the cancel function returned below. Cancelling does not
        // stop the connection; it only makes a late result be dropped instead of reaching `done`.
        auto cancelled = std::make_shared<bool>(false);
        platform::URLConnection::sendAsynchronousRequest(
            std::move(sent),
            [done = std::move(done), cancelled](platform::Expected<platform::URLResult> result) {
                if (*cancelled)
                    return;
                if (!result)
                    done(result.error());
                else
                    done(result->bodyText());
            });
        return std::function<void()>([cancelled] { *cancelled = true; });
    });
    view->loadRequest(request.url);
    // Storing the new view destroys the one from the previous send.
    hiddenWebView() = std::move(view);
}

// Runs `call` on the main thread and waits until it has returned; a worker that leaving cancels
// stops waiting.
void runOnMainAndWait(std::function<void()> call) {
    // On the main thread the call runs directly: queued and waited for, it would never start, as
    // the wait would block the very loop that has to run it.
    if (platform::Thread::isMainThread()) {
        call();
        return;
    }
    struct HandOver {
        std::mutex mutex;
        std::condition_variable returned;
        bool done = false;
    };
    // Owned by the waiter and the queued call together, because a cancelled waiter returns while
    // the call may still be pending and will later write to it.
    auto handOver = std::make_shared<HandOver>();
    platform::RunLoop::performOnMain([handOver, call = std::move(call)] {
        call();
        // Set under the lock, so the change cannot slip in between the waiter's test of `done` and
        // its going to sleep.
        std::lock_guard lock(handOver->mutex);
        handOver->done = true;
        handOver->returned.notify_all();
    });
    const std::atomic<bool>* cancelled = platform::WorkerGroup::cancelFlag();
    std::unique_lock lock(handOver->mutex);
    // Nothing signals the condition variable when the cancel flag is set, so the wait is cut into
    // slices of 20 ms and the flag is looked at after each. Without a flag the loop ends only when
    // the call has returned.
    while (!handOver->done && !(cancelled && cancelled->load()))
        handOver->returned.wait_for(lock, std::chrono::milliseconds(20));
}

} // namespace

UsageHTTPResponse UsageHTTPEater::get(const std::string& url) {
    return get(url, {});
}

UsageHTTPResponse UsageHTTPEater::get(const std::string& url, const platform::HeaderFields& headerFields,
                                      size_t answerCap) {
    // Dereferencing is sound because sendMethod() returns nothing only when useWebView is true.
    return *sendMethod("GET", url, {}, headerFields, kDefaultTimeout, false, answerCap);
}

UsageHTTPResponse UsageHTTPEater::post(const std::string& url, const platform::Data& body) {
    return post(url, body, {});
}

UsageHTTPResponse UsageHTTPEater::post(const std::string& url, const platform::Data& body,
                                       const platform::HeaderFields& headerFields, size_t answerCap) {
    return *sendMethod("POST", url, body, headerFields, kDefaultTimeout, false, answerCap);
}

std::optional<UsageHTTPResponse> UsageHTTPEater::sendMethod(const std::string& method, const std::string& url,
                                                            const platform::Data& body,
                                                            const platform::HeaderFields& headerFields,
                                                            int32_t timeoutInterval, bool useWebView,
                                                            size_t answerCap) {
    UsageUtil::debugLog("UsageAnalytics: " + method + ": " + url);
    const platform::URLRequest request = requestFor(method, url, body, headerFields, timeoutInterval);
    if (useWebView) {
        // The request is captured by value: a cancelled worker may leave this function before the
        // main thread gets to the call.
        runOnMainAndWait([request] { loadInHiddenWebView(request); });
        return std::nullopt;
    }
    UsageConnectionDelegate connection;
    connection.receive(platform::URLConnection::sendSynchronousRequest(
        request, platform::WorkerGroup::cancelFlag(), answerCap, platform::URLConnection::OverCap::cut));
    UsageHTTPResponse answer(connection.response(), connection.body(), connection.error());
    // The description copies the whole body, so it is built only when it will be logged.
    if (UsageUtil::isDebugLogEnabled())
        UsageUtil::debugLog("UsageAnalytics: HTTP Response[" + answer.description() + "]");
    return answer;
}

platform::WebView* UsageHTTPEater::lastWebView() {
    return hiddenWebView().get();
}

std::string UsageHTTPEater::percentEncoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: as a negative char, anything from 0x80 up would index outside
    // kHex. Byte 0xC3 gives 0xC3 >> 4 = 12, "C", and 0xC3 & 0x0F = 3, "3", so "%C3". A space
    // (0x20) becomes "%20", not "+".
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string UsageHTTPEater::queryDictionaryToString(const QueryItems& items) {
    std::string out;
    for (const auto& [key, value] : items) {
        // Each item adds at least its "=", so `out` is empty only before the first item, even when
        // a key and its value are both empty.
        if (!out.empty())
            out += '&';
        out += percentEncoded(key) + "=" + percentEncoded(value);
    }
    return out;
}

std::string UsageHTTPEater::urlWithProtocol(const std::string& protocol, const std::string& host,
                                            int32_t port, const std::string& path, const Query& query) {
    std::string url = (protocol.empty() ? std::string("http") : protocol) + "://" + host;
    if (port != 0 && port != 80)
        url += ":" + std::to_string(port);
    // The slash is added here, so the path is expected without one: "v1/ping" gives "/v1/ping",
    // while "/v1/ping" would give "//v1/ping".
    if (!path.empty())
        url += "/" + path;
    // A monostate query matches neither branch and adds nothing. An empty item list or empty text
    // still adds the "?".
    if (const auto* items = std::get_if<QueryItems>(&query))
        url += "?" + queryDictionaryToString(*items);
    else if (const auto* text = std::get_if<std::string>(&query))
        url += "?" + *text;
    return url;
}
