#pragma once

// The advert clients' HTTP: one synchronous request on the calling (worker) thread, http and
// https only, with a time-out and a cap on the reply's size. A reply over the cap is a failure,
// not a truncated success; a body can go straight to a file so that pictures never sit in memory.

#include "platform/foundation/Expected.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct AdvertHttpRequest {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    double timeout = 60.0;
    size_t maxBytes = 1 << 20;
    // When set, the body is written to this file (created or truncated) instead of being kept.
    std::string toFile;
};

struct AdvertHttpReply {
    long status = 0;
    std::string body; // empty when written to a file
    size_t bytes = 0;
};

// Transport failures (no connection, time-out, too big, bad URL) are errors; any HTTP status is a
// reply, which the caller judges.
platform::Expected<AdvertHttpReply> advertHttpFetch(const AdvertHttpRequest& request);

// Percent-escapes everything but the unreserved characters of RFC 3986 (letters, digits, - . _ ~).
std::string percentEscape(std::string_view text);
// key=value pairs, each side escaped, joined with "&": a query or an
// application/x-www-form-urlencoded body.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs);
