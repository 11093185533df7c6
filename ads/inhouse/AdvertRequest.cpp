#include "ads/inhouse/AdvertRequest.h"

#include "platform/net/Download.h"

namespace advertrequest {

namespace {

// The platform's errors do not say where; the service's failure reports do.
platform::Error naming(const platform::URLRequest& request, platform::Error error) {
    error.message = request.url + ": " + error.message;
    return error;
}

} // namespace

platform::URLRequest make(const std::string& url, double timeout) {
    platform::URLRequest request(url);
    request.timeoutInterval = timeout;
    request.handleCookies = false;
    request.followRedirects = false;
    return request;
}

platform::Expected<Reply> fetch(const platform::URLRequest& request, size_t maxBytes) {
    auto result = platform::downloadToMemory(request, maxBytes);
    if (!result)
        return naming(request, result.error());
    return Reply{result->response.statusCode, result->bodyText()};
}

platform::Expected<Reply> fetchToFile(const platform::URLRequest& request, const std::string& file,
                                      size_t maxBytes) {
    auto response = platform::downloadToFile(request, file, maxBytes);
    if (!response)
        return naming(request, response.error());
    return Reply{response->statusCode, {}};
}

} // namespace advertrequest

std::string percentEscape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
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
        if (!out.empty())
            out += '&';
        out += percentEscape(key) + "=" + percentEscape(value);
    }
    return out;
}
