#pragma once

// An HTTP answer: the URL it finally came from (after redirects), the status code and the header
// fields in the order they arrived.

#include "platform/net/URLRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct URLResponse {
    std::string url;
    int statusCode = 0;
    HeaderFields headers;

    // The only answers that mean "delivered" or "here it is": 2xx.
    bool succeeded() const { return statusCode >= 200 && statusCode < 300; }
    // All fields of that name (any case) joined with ", ", as the platform folds repeated fields.
    std::optional<std::string> valueForHeader(const std::string& field) const;
    // The Content-Length, or -1 when the answer did not give one.
    int64_t expectedContentLength() const;
    // The media type of Content-Type without its parameters, in lower case; empty when absent.
    std::string mimeType() const;
};

// The redirects a request that follows them goes on from: 301, 302, 303, 307 and 308. Any other
// 3xx (300, 304, 305...) is an answer in its own right, whatever Location it names.
inline bool isFollowedRedirectStatus(int statusCode) {
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 ||
           statusCode == 308;
}

// A whole answer, for the calls that wait for all of it.
struct URLResult {
    URLResponse response;
    std::vector<uint8_t> body;

    std::string bodyText() const { return std::string(body.begin(), body.end()); }
};

} // namespace platform
