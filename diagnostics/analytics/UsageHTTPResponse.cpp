#include "diagnostics/analytics/UsageHTTPResponse.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

UsageHTTPResponse::UsageHTTPResponse(platform::Data answerBody, int32_t status, platform::Dictionary fields,
                                     std::optional<platform::Error> failure)
    : body(std::move(answerBody)), statusCode(status), headers(std::move(fields)), error(std::move(failure)) {
}

UsageHTTPResponse::UsageHTTPResponse(const std::optional<platform::URLResponse>& response,
                                     platform::Data received, std::optional<platform::Error> failure)
    : error(std::move(failure)) {
    if (!response)
        return;
    body = std::move(received);
    statusCode = int32_t(response->statusCode);
    for (const auto& [name, value] : response->headers)
        headers[name] = value;
}

std::string UsageHTTPResponse::description() const {
    return "status:" + std::to_string(statusCode) + " error:" + (error ? error->message : "(null)") +
           " body:" + std::string(body.begin(), body.end());
}

std::string UsageHTTPResponse::filePath(int64_t seconds) {
    return platform::appendingPathComponent(platform::Home::documents(),
                                            "usageResponse" + std::to_string(seconds));
}

std::optional<std::string> UsageHTTPResponse::saveToDisk() const {
    const std::string path = filePath(int64_t(std::trunc(platform::now().timeIntervalSince1970())));
    platform::Dictionary file{{"statusCode", int64_t(statusCode)}};
    if (!body.empty())
        file["body"] = body;
    if (!headers.empty())
        file["headers"] = headers;
    if (!platform::writePropertyListFile(path, platform::Value(file), platform::PropertyListFormat::Binary))
        return std::nullopt;
    return path;
}

UsageHTTPResponse UsageHTTPResponse::readFromURL(const std::string& url) {
    std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
    if (path.empty() || path[0] != '/' || !platform::FileManager::fileExists(path))
        return {};
    auto read = platform::readPropertyListFile(path);
    if (!read || !read->isDictionary())
        return {};
    const auto& file = read->asDictionary();
    UsageHTTPResponse response;
    if (auto status = file.find("statusCode"); status != file.end() && status->second.isNumber())
        response.statusCode =
            int32_t(std::clamp<int64_t>(status->second.integerValue(), INT32_MIN, INT32_MAX));
    if (auto answer = file.find("body"); answer != file.end() && answer->second.isData())
        response.body = answer->second.asData();
    if (auto fields = file.find("headers"); fields != file.end() && fields->second.isDictionary())
        response.headers = fields->second.asDictionary();
    return response;
}
