/*
 * Runs an HTTP exchange as a loop of hops, each with a new libcurl easy handle and a new Hop that
 * the callbacks fill. performTransfer checks the request, sets up the hop and hands it to
 * performWatched. Meanwhile onHeader gathers the fields, then passes the response to the sink,
 * notes a redirect target or refuses it, and onData forwards the body. Back in the loop, a noted
 * target becomes the next address, while any other outcome ends the exchange. One deadline covers
 * all hops, and the cancel flags are looked at during and after each.
 */
#include "platform/net/Transfer.h"

#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/HeaderText.h"
#include "platform/net/HostAddress.h"
#include "platform/net/Reachability.h"
#include "platform/net/URL.h"
#include "platform/net/URLError.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>

namespace platform::net_detail {

namespace {

// The first request is hop 0, so 16 redirects may be followed, 17 requests in all, before hop 17
// is refused.
constexpr int kMaximumRedirects = 16;
constexpr double kDefaultTimeout = 60.0;

// Threads that arrive together wait until the one running curl_global_init is done, so none goes
// on with libcurl half set up.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// A CR or LF inside a value would end the field early and send the rest as a field of its own.
bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// Accepts visible ASCII outside the separators: "X-Note" passes, "X Note" and an empty text do
// not.
bool isToken(const std::string& text) {
    static const std::string kSeparators = "()<>@,;:\\\"/[]?={} \t";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c > 32 && c < 127 && kSeparators.find(char(c)) == std::string::npos;
    });
}

// The absolute address a Location field points at, when it is one we may follow.
std::string resolveLocation(const std::string& base, const std::string& location) {
    // Setting a second URL on the same handle resolves it against the first: base path /x/y with
    // location "z" gives /x/z on the same host. An empty result makes onHeader treat the answer as
    // final.
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK)
        return {};
    if (curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return {};
    char* text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string result(text);
    curl_free(text);
    auto parsed = URL::parse(result);
    return parsed && parsed->isHTTP() ? result : std::string();
}

// What one hop of the exchange collects from libcurl's callbacks.
struct Hop {
    TransferSink* sink = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
    const URLRequest* request = nullptr;
    URLResponse response;
    // True once the blank line after a non-interim answer's fields has arrived, or once onData has
    // sent the response itself.
    bool headersDone = false;
    std::string redirectTo;       // set when this hop's answer is a redirect we follow
    std::optional<Error> refused; // set when this hop's answer is a redirect we must not follow
    bool refusedAddress = false;  // a connection to a private address was not opened
};

// The address the name resolved to is checked here, just before connecting, so that neither a
// literal in an odd form nor a public name pointing inside the network gets through.
curl_socket_t onOpenSocket(void* context, curlsocktype purpose, curl_sockaddr* address) {
    auto& hop = *static_cast<Hop*>(context);
    if (purpose != CURLSOCKTYPE_IPCXN || !address)
        return CURL_SOCKET_BAD;
    if (hop.request->refusePrivateAddresses && isPrivateOrLoopbackAddress(&address->addr)) {
        // This gives up one address only. libcurl may go on to another that the name resolved to,
        // so performTransfer heeds the flag only when the whole transfer failed.
        hop.refusedAddress = true;
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// These two are repeated at the new address unchanged; for any other method onHeader turns a
// followed redirect status into an error.
bool followsRedirects(const std::string& method) {
    return method == "GET" || method == "HEAD";
}

// libcurl calls this once for each complete header line, which has no terminating zero. Returning
// anything but length aborts the transfer, which is how a refused redirect stops before its body.
size_t onHeader(char* buffer, size_t size, size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const size_t length = size * count;
    std::string line(buffer, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: an interim 1xx answer's fields are forgotten.
        size_t space = line.find(' ');
        // For "HTTP/1.1 404 Not Found" the space is at index 8, so atoi reads from index 9 and
        // stops after 404. A line without a space gives status 0.
        hop.response.statusCode = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        hop.response.headers.clear();
        hop.headersDone = false;
        return length;
    }
    if (!line.empty()) {
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            hop.response.headers.emplace_back(trimmed(line.substr(0, colon)),
                                              trimmed(line.substr(colon + 1)));
        return length;
    }
    // An empty line ends the fields. After a 1xx answer another status line is to follow, so the
    // sink hears nothing yet.
    const int status = hop.response.statusCode;
    if (status >= 100 && status < 200)
        return length;
    hop.headersDone = true;
    if (hop.request->handleCookies) {
        // Stored before the redirect is looked at, so a cookie set by a redirecting answer can go
        // out with the next hop, which asks the storage afresh.
        for (const auto& [name, value] : hop.response.headers)
            if (equalsIgnoringCase(name, "Set-Cookie"))
                HTTPCookieStorage::shared().setCookieFromHeader(value, hop.response.url);
    }
    if (hop.request->followRedirects && isFollowedRedirectStatus(status)) {
        if (!followsRedirects(hop.request->method)) {
            // A body goes to the address it was meant for or nowhere: the send failed.
            hop.refused = Error{urlerror::kBadServerResponse, "The server answered " + hop.request->method +
                                                                  " with " + std::to_string(status) +
                                                                  ", a redirect, so nothing was delivered."};
            return 0;
        }
        // Without a usable Location, redirectTo stays empty and the redirect answer itself goes to
        // the sink as the final one.
        if (auto location = hop.response.valueForHeader("Location"))
            hop.redirectTo = resolveLocation(hop.response.url, *location);
        if (!hop.redirectTo.empty()) {
            if (auto refusal = redirectRefusal(hop.response.url, hop.redirectTo)) {
                hop.redirectTo.clear();
                hop.refused = std::move(refusal);
                return 0;
            }
            return length;
        }
    }
    hop.sink->response(hop.response);
    return length;
}

size_t onData(char* buffer, size_t size, size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const size_t length = size * count;
    if (!hop.redirectTo.empty())
        return length; // a followed redirect's own body is nobody's business
    // The sink must have its response before any data, even if the end of the fields was never
    // seen.
    if (!hop.headersDone) {
        hop.headersDone = true;
        hop.sink->response(hop.response);
    }
    // A sink that returns false makes this return 0, which libcurl reports as a write error and
    // errorFor maps to kUnknown.
    return hop.sink->data(reinterpret_cast<const uint8_t*>(buffer), length) ? length : 0;
}

// Nothing sets this back to false, so a stop lasts for the rest of the process.
std::atomic<bool> allStopped{false};

bool isStopped(const std::atomic<bool>* cancelled) {
    return allStopped.load(std::memory_order_acquire) ||
           (cancelled && cancelled->load(std::memory_order_acquire));
}

// A non-zero result makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, the same code
// performWatched gives for its own check.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return isStopped(static_cast<Hop*>(context)->cancelled) ? 1 : 0;
}

struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

// How long a transfer may sit in a wait before it looks at its cancel flag again.
constexpr int kCancelCheckMilliseconds = 50;

// curl_easy_perform, but one that notices a cancel within kCancelCheckMilliseconds even while
// the peer is silent (libcurl's own progress calls come about once a second then).
CURLcode performWatched(CURL* handle, const std::atomic<bool>* cancelled) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        // Only one handle was added, so zero running means it has ended, well or not. Its result
        // comes from the message queue, not from curl_multi_perform's return value.
        if (running == 0) {
            int left = 0;
            CURLMsg* message = curl_multi_info_read(multi.get(), &left);
            code = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
            break;
        }
        if (isStopped(cancelled)) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Returns early when a socket is ready, so a busy transfer is not slowed; a silent one
        // wakes after 50 ms and comes round to isStopped again.
        curl_multi_poll(multi.get(), nullptr, 0, kCancelCheckMilliseconds, nullptr);
    }
    // The easy handle must be detached before multi is cleaned up at return; the caller still owns
    // it and releases it later.
    curl_multi_remove_handle(multi.get(), handle);
    return code;
}

Error errorFor(CURLcode code, const char* detail) {
    // The error buffer stays empty when libcurl had nothing specific to say; its general text for
    // the code is used then.
    std::string message = detail && *detail ? detail : curl_easy_strerror(code);
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return {urlerror::kTimedOut, "The request timed out. (" + message + ")"};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {urlerror::kCannotFindHost,
                "A server with the specified hostname could not be found. (" + message + ")"};
    case CURLE_COULDNT_CONNECT:
        return {urlerror::kCannotConnectToHost, "Could not connect to the server. (" + message + ")"};
    case CURLE_ABORTED_BY_CALLBACK:
        return {urlerror::kCancelled, "cancelled"};
    case CURLE_PEER_FAILED_VERIFICATION:
        return {urlerror::kServerCertificateUntrusted,
                "The certificate for this server is invalid. (" + message + ")"};
    case CURLE_SSL_CONNECT_ERROR:
        return {urlerror::kSecureConnectionFailed, "A TLS error occurred. (" + message + ")"};
    case CURLE_URL_MALFORMAT:
        return {urlerror::kBadURL, "bad URL (" + message + ")"};
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {urlerror::kUnsupportedURL, "unsupported URL (" + message + ")"};
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return {urlerror::kNetworkConnectionLost, "The network connection was lost. (" + message + ")"};
    default:
        return {urlerror::kUnknown, message};
    }
}

// The effective port makes an explicit default equal to a missing one: https with port 443 and
// https with none are one origin, while http on the same host, port 80, is another.
std::string origin(const URL& url) {
    return url.scheme + "://" + url.host + ":" + std::to_string(url.effectivePort());
}

} // namespace

Error answerOverCap(size_t maxBytes) {
    return Error{urlerror::kDataLengthExceedsMaximum,
                 "The answer is longer than " + std::to_string(maxBytes) + " bytes."};
}

std::optional<Error> redirectRefusal(const std::string& from, const std::string& to) {
    auto source = URL::parse(from);
    auto target = URL::parse(to);
    if (!source || !target)
        return Error{urlerror::kBadURL, "not a redirect target: " + to};
    // Plain http is only for this machine, and an https page never leads back to it.
    if (!target->isSecureOrLoopback() || (source->scheme == "https" && target->scheme != "https"))
        return Error{urlerror::kAppTransportSecurityRequiresSecureConnection,
                     "A redirect to " + to +
                         " was not followed: only https is, and never from https to http."};
    return std::nullopt;
}

void stopAllTransfers() {
    allStopped.store(true, std::memory_order_release);
}

// Takes the request by value because redirects rewrite its url and headers. The checks before the
// loop return their errors before the sink has heard anything.
Expected<void> performTransfer(URLRequest request, const std::atomic<bool>* cancelled, TransferSink& sink) {
    initialiseCurlOnce();
    if (isStopped(cancelled))
        return Error{urlerror::kCancelled, "cancelled"};
    if (!Reachability::isNetworkReachable())
        return Error{urlerror::kNotConnectedToInternet, "The Internet connection appears to be offline."};
    auto first = URL::parse(request.url);
    if (!first)
        return first.error();
    if (!first->isHTTP())
        return Error{urlerror::kUnsupportedURL, "unsupported URL: " + first->scheme};
    if (!isToken(request.method))
        return Error{urlerror::kUnknown, "not an HTTP method: " + request.method};
    for (const auto& [name, value] : request.headers)
        if (!isToken(name) || hasLineBreak(value))
            return Error{urlerror::kUnknown, "malformed header field " + name};

    // Zero, negative, infinite and NaN intervals fall back to 60 seconds.
    const double timeout = std::isfinite(request.timeoutInterval) && request.timeoutInterval > 0.0
                               ? request.timeoutInterval
                               : kDefaultTimeout;
    // Fixed once for the whole exchange: with 60 s allowed and 20 s spent on the first hop, the
    // second gets 40 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);

    for (int hops = 0;; ++hops) {
        if (hops > kMaximumRedirects)
            return Error{urlerror::kHTTPTooManyRedirects, "too many HTTP redirects"};
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A remainder under one millisecond is cut to 0 and must stop here, because libcurl reads
        // a CURLOPT_TIMEOUT_MS of 0 as no limit.
        if (remaining.count() <= 0)
            return Error{urlerror::kTimedOut, "The request timed out."};

        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy)
            return Error{urlerror::kUnknown, "could not start a transfer"};
        CURL* handle = easy.get();
        // errorText and hop are handed to libcurl by address, so they must stay in place until
        // performWatched returns.
        char errorText[CURL_ERROR_SIZE] = {};
        Hop hop;
        hop.sink = &sink;
        hop.cancelled = cancelled;
        hop.request = &request;
        hop.response.url = request.url;

        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        // Without this, libcurl may use signals to time out name lookups, which does not suit a
        // process with several threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // A cancel or a time-out leaves a name lookup still under way behind, on its own thread,
        // rather than waiting for it: a name server that never answers holds it a minute or more.
        curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(remaining.count()));
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(remaining.count()));
        // The loop follows redirects instead, so that each target passes redirectRefusal first and
        // credentials can be dropped between hops.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        // No Accept-Encoding, so answers come as they are: libcurl (7.88) now and then leaves the
        // decoding writers it builds for a compressed answer unreleased.
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onData);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &hop);
        // Zero turns progress calls on; with libcurl's default of 1, onProgress would never run.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);

        if (request.method == "GET") {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            // With this, libcurl does not wait for the body that a HEAD answer's Content-Length
            // may announce.
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        } else {
            // CUSTOMREQUEST replaces only the verb: a PUT with a body is set up like a POST but
            // sent as PUT, while a DELETE with an empty body sends none.
            if (request.method != "POST")
                curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            if (request.method == "POST" || !request.body.empty()) {
                // The size is given because a body may contain zero bytes. libcurl keeps the body
                // pointer without copying, so request.body must not change during the transfer. An
                // empty POST passes "" because a null pointer would make libcurl ask its read
                // callback for the body.
                curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
                curl_easy_setopt(handle, CURLOPT_POSTFIELDS,
                                 request.body.empty() ? ""
                                                      : reinterpret_cast<const char*>(request.body.data()));
            }
        }

        curl_slist* fields = nullptr;
        // libcurl drops a field written as "Name:" with nothing after it; "Name;" is its form for
        // sending an empty one.
        for (const auto& [name, value] : request.headers)
            fields = curl_slist_append(fields, (value.empty() ? name + ";" : name + ": " + value).c_str());
        // "Expect:" without a value removes the 100-continue request libcurl may add for larger
        // bodies, and with it the wait for an interim answer.
        if (!request.valueForHeader("Expect"))
            fields = curl_slist_append(fields, "Expect:");
        // A Cookie field from the caller wins over the storage. Stored cookies join this hop's
        // list, not request.headers, so each hop gets those for its own address.
        if (request.handleCookies && !request.valueForHeader("Cookie")) {
            std::string cookies = HTTPCookieStorage::shared().cookieHeaderForURL(request.url);
            if (!cookies.empty())
                fields = curl_slist_append(fields, ("Cookie: " + cookies).c_str());
        }
        // libcurl keeps a pointer to the list, so it is released only when the iteration ends,
        // after the transfer.
        std::unique_ptr<curl_slist, ListDeleter> fieldList(fields);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, fields);

        CURLcode code = performWatched(handle, cancelled);
        // The order of these checks matters: a cancel wins even over a finished answer, and a
        // refusal must come before the code, which would show only a write error.
        if (isStopped(cancelled))
            return Error{urlerror::kCancelled, "cancelled"};
        if (hop.refused)
            return *hop.refused;
        if (code != CURLE_OK && hop.refusedAddress)
            return Error{urlerror::kCannotConnectToHost, "Could not connect to the server: " + request.url +
                                                             " leads to a private or loopback address."};
        if (code != CURLE_OK)
            return errorFor(code, errorText);
        if (hop.redirectTo.empty()) {
            // The transfer ended well but neither callback told the sink, so it gets its response
            // here.
            if (!hop.headersDone)
                sink.response(hop.response);
            return {};
        }

        auto from = URL::parse(request.url);
        auto next = URL::parse(hop.redirectTo);
        // The fields are erased from request itself, so a later hop back to the first site goes
        // without them too.
        if (!from || !next || origin(*from) != origin(*next)) {
            // Credentials given for one site are not handed to another.
            std::erase_if(request.headers, [](const auto& entry) {
                return equalsIgnoringCase(entry.first, "Authorization") ||
                       equalsIgnoringCase(entry.first, "Proxy-Authorization") ||
                       equalsIgnoringCase(entry.first, "Cookie");
            });
        }
        request.url = hop.redirectTo;
    }
}

} // namespace platform::net_detail
