#pragma once

// An answer of the analytics service as the agent keeps it: status code (0 when no HTTP answer
// came), body, header fields and the transport error. Only a 2xx status is a success: a redirect
// that was not followed delivered nothing. It can be kept in, and read back from, a property-list
// file (keys "statusCode", "body", "headers"), which the agent uses to replay a recorded answer.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLResponse.h"

#include <optional>
#include <string>

class UsageHTTPResponse {
public:
    UsageHTTPResponse() = default;
    UsageHTTPResponse(platform::Data body, int32_t statusCode, platform::Dictionary headers,
                      std::optional<platform::Error> error);
    // A connection's answer: without a response, no body, no headers and status 0; the error is kept
    // either way.
    UsageHTTPResponse(const std::optional<platform::URLResponse>& response, platform::Data body,
                      std::optional<platform::Error> error);

    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
    bool isError() const { return !isSuccess(); }
    std::string description() const;

    // Written atomically as "<Documents>/usageResponse<seconds since 1970>"; the path, or nothing.
    std::optional<std::string> saveToDisk() const;
    // A file path, a file:// URL, or an https URL (plain http only on this machine) whose 2xx
    // answer is the file; a status kept as any number counts by its whole part, and anything
    // unreadable gives an empty answer with status 0.
    static UsageHTTPResponse readFromURL(const std::string& url);
    static std::string filePath(int64_t seconds);

    platform::Data body;
    int32_t statusCode = 0;
    platform::Dictionary headers;
    std::optional<platform::Error> error;
};
