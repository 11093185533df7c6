#include "sharing/net/URLConnection.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <cctype>
#include <curl/curl.h>
#include <mutex>
#include <thread>

namespace sharenet {

struct URLConnection::State {
    URLConnection* owner = nullptr;            // main thread only
    URLConnectionDelegate* delegate = nullptr; // main thread only
    std::atomic<bool> cancelled{false};
    std::string url;
    std::string method;
    std::string body;
    std::vector<std::string> headerLines;
    long timeoutMs = 60000;
    bool cookies = true;
    std::thread worker;
    // Created before the worker starts and freed with the state, so that cancel() can wake the
    // worker's wait from the main thread at any time.
    CURLM* multi = nullptr;
    ~State() {
        if (multi)
            curl_multi_cleanup(multi);
    }

    // Filled by the worker, read on the main thread after the hand-over.
    HTTPURLResponse response;
    std::string received;
};

namespace {

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t writeBody(char* bytes, size_t size, size_t count, void* user) {
    auto* state = static_cast<URLConnection::State*>(user);
    state->received.append(bytes, size * count);
    return size * count;
}

size_t writeHeader(char* bytes, size_t size, size_t count, void* user) {
    auto* state = static_cast<URLConnection::State*>(user);
    std::string line(bytes, size * count);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.pop_back();
        state->response.headers[name] = value;
    }
    return size * count;
}

int errorCode(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return kErrorTimedOut;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return kErrorCannotConnect;
    case CURLE_ABORTED_BY_CALLBACK:
        return kErrorCancelled;
    default:
        return kErrorOther;
    }
}

// The multi interface, so that a cancel wakes the wait at once instead of at curl's next tick.
CURLcode perform(URLConnection::State& state, CURL* curl) {
    if (!state.multi || curl_multi_add_handle(state.multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running && !state.cancelled.load()) {
        if (curl_multi_perform(state.multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running)
            curl_multi_poll(state.multi, nullptr, 0, 1000, nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(state.multi, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            result = message->data.result;
    if (state.cancelled.load())
        result = CURLE_ABORTED_BY_CALLBACK;
    curl_multi_remove_handle(state.multi, curl);
    return result;
}

void run(std::shared_ptr<URLConnection::State> state) {
    CURL* curl = curl_easy_init();
    CURLcode result = CURLE_FAILED_INIT;
    if (curl) {
        curl_slist* headers = nullptr;
        for (const std::string& line : state->headerLines)
            headers = curl_slist_append(headers, line.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, state->url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, state->timeoutMs);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, state.get());
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, writeHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, state.get());
        if (state->method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, state->body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(state->body.size()));
        } else if (state->method != "GET") {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, state->method.c_str());
            if (!state->body.empty()) {
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, state->body.data());
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(state->body.size()));
            }
        }
        result = perform(*state, curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &state->response.statusCode);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    state->response.URL = state->url;
    const std::string failure = result == CURLE_OK ? std::string() : curl_easy_strerror(result);
    const int code = errorCode(result);
    platform::RunLoop::performOnMain([state, failure, code] {
        // Delivery checks, before each call, that nobody cancelled in the meantime (a delegate
        // may cancel from inside the previous callback).
        auto live = [&] { return !state->cancelled.load() && state->delegate && state->owner; };
        if (!live())
            return;
        if (!failure.empty()) {
            state->delegate->didFailWithError(*state->owner, platform::Error{code, failure});
            return;
        }
        state->delegate->didReceiveResponse(*state->owner, state->response);
        if (!live())
            return;
        if (!state->received.empty())
            state->delegate->didReceiveData(*state->owner, state->received);
        if (!live())
            return;
        state->delegate->didFinishLoading(*state->owner);
    });
}

} // namespace

std::string localizedStringForStatusCode(long statusCode) {
    switch (statusCode) {
    case 400:
        return "bad request";
    case 401:
        return "unauthorized";
    case 403:
        return "forbidden";
    case 404:
        return "not found";
    case 408:
        return "request timed out";
    case 429:
        return "too many requests";
    case 500:
        return "internal server error";
    case 502:
        return "bad gateway";
    case 503:
        return "service unavailable";
    case 504:
        return "gateway timed out";
    default:
        break;
    }
    if (statusCode >= 500)
        return "server error";
    if (statusCode >= 400)
        return "client error";
    if (statusCode >= 300)
        return "redirected";
    if (statusCode >= 200)
        return "success";
    return "informational";
}

URLConnection::URLConnection(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::unique_ptr<URLConnection> URLConnection::start(URLRequest& request, URLConnectionDelegate* delegate) {
    if (request.URL.rfind("http://", 0) != 0 && request.URL.rfind("https://", 0) != 0)
        return nullptr;
    initialiseOnce();
    request.prepare();
    auto state = std::make_shared<State>();
    state->url = request.URL;
    state->method = request.HTTPMethod;
    state->body = request.HTTPBody;
    for (const auto& [name, value] : request.headers)
        state->headerLines.push_back(name + ": " + value);
    // libcurl would otherwise add "Expect: 100-continue" to larger bodies.
    state->headerLines.push_back("Expect:");
    state->timeoutMs =
        request.timeoutInterval > 0 ? static_cast<long>(request.timeoutInterval * 1000.0) : 60000;
    state->cookies = request.HTTPShouldHandleCookies;
    state->delegate = delegate;
    state->multi = curl_multi_init();
    std::unique_ptr<URLConnection> connection(new URLConnection(state));
    state->owner = connection.get();
    state->worker = std::thread(run, state);
    return connection;
}

URLConnection::~URLConnection() {
    cancel();
    if (m_state->worker.joinable())
        m_state->worker.join();
}

void URLConnection::cancel() {
    m_state->cancelled = true;
    if (m_state->multi)
        curl_multi_wakeup(m_state->multi);
    m_state->delegate = nullptr;
    m_state->owner = nullptr;
}

const std::string& URLConnection::URL() const {
    return m_state->url;
}

} // namespace sharenet
