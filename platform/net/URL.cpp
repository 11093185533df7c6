/*
 * Splits a text into a URL through libcurl's parser and answers questions about the result. The
 * other methods work on the fields parse filled and compare scheme and host exactly, so they count
 * on its lower-casing.
 */
#include "platform/net/URL.h"

#include "platform/net/HeaderText.h"
#include "platform/net/URLError.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <memory>

namespace platform {

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// A part the URL lacks comes back as an empty string, just like a failed read. libcurl allocates
// the text, so curl_free must release it.
std::string part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || !text)
        return {};
    std::string result(text);
    curl_free(text);
    return result;
}

} // namespace

Expected<URL> URL::parse(const std::string& text) {
    std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle)
        return Error{urlerror::kUnknown, "out of memory parsing a URL"};
    // With flags 0 libcurl guesses no scheme, so "example.com/a" is an error.
    if (text.empty() || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return Error{urlerror::kBadURL, "not a URL: " + text};
    URL url;
    url.scheme = net_detail::lowered(part(handle.get(), CURLUPART_SCHEME));
    url.host = net_detail::lowered(part(handle.get(), CURLUPART_HOST));
    std::string port = part(handle.get(), CURLUPART_PORT);
    url.port = port.empty() ? 0 : std::atoi(port.c_str());
    url.path = part(handle.get(), CURLUPART_PATH);
    if (url.path.empty())
        url.path.push_back('/');
    url.query = part(handle.get(), CURLUPART_QUERY);
    url.fragment = part(handle.get(), CURLUPART_FRAGMENT);
    return url;
}

bool URL::isLoopback() const {
    // libcurl leaves the brackets on an IPv6 host, hence both spellings.
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

int URL::effectivePort() const {
    if (port != 0)
        return port;
    if (scheme == "https")
        return 443;
    return scheme == "http" ? 80 : 0;
}

} // namespace platform
