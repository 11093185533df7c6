/*
 * Turns the outcome of a connection into status, body, header fields and error, and carries such
 * an answer to and from a property list. saveToDisk() writes it under Documents, and readFromURL()
 * rebuilds one from a local file or an HTTP answer fetched through savedAnswer(). The transport
 * error is not written, so an answer read back never has one.
 */
#include "diagnostics/analytics/UsageHTTPResponse.h"

#include "diagnostics/analytics/UsageHTTPEater.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/WorkerGroup.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"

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

// The body is copied in as raw bytes, so the text can be long and need not be printable.
std::string UsageHTTPResponse::description() const {
    return "status:" + std::to_string(statusCode) + " error:" + (error ? error->message : "(null)") +
           " body:" + std::string(body.begin(), body.end());
}

std::string UsageHTTPResponse::filePath(int64_t seconds) {
    return platform::appendingPathComponent(platform::Home::documents(),
                                            "usageResponse" + std::to_string(seconds));
}

std::optional<std::string> UsageHTTPResponse::saveToDisk() const {
    // Whole seconds name the file: 1700000000.9 gives "usageResponse1700000000". Two saves within
    // the same second therefore share one path.
    const std::string path = filePath(int64_t(std::trunc(platform::now().timeIntervalSince1970())));
    platform::Dictionary file{{"statusCode", int64_t(statusCode)}};
    // Empty parts are left out. readFromURL() then finds no such key and keeps its empty default,
    // so the answer reads back the same.
    if (!body.empty())
        file["body"] = body;
    if (!headers.empty())
        file["headers"] = headers;
    if (!platform::writePropertyListFile(path, platform::Value(file), platform::PropertyListFormat::Binary))
        return std::nullopt;
    return path;
}

namespace {

// The saved answer's property list at `url`, or nothing when it cannot be had.
std::optional<platform::Value> savedAnswer(const std::string& url) {
    if (url.rfind("file://", 0) != 0)
        if (auto address = platform::URL::parse(url); address && address->isHTTP()) {
            // It stands in for the service's answer, so it comes the way that answer would: over
            // https, or plain http on this machine only. Only a 2xx brings the file.
            if (!address->isSecureOrLoopback())
                return std::nullopt;
            platform::URLRequest request(url);
            request.timeoutInterval = double(UsageHTTPEater::kDefaultTimeout);
            request.handleCookies = false;
            auto fetched = platform::URLConnection::sendSynchronousRequest(
                request, platform::WorkerGroup::cancelFlag(), size_t(platform::kLargestPropertyListFile));
            if (!fetched || !fetched->response.succeeded())
                return std::nullopt;
            auto parsed = platform::parsePropertyList(fetched->body);
            return parsed ? std::optional(std::move(*parsed)) : std::nullopt;
        }
    const std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
    // Only absolute paths are taken, so the result does not depend on the working directory.
    if (path.empty() || path[0] != '/' || !platform::FileManager::fileExists(path))
        return std::nullopt;
    auto read = platform::readPropertyListFile(path);
    return read ? std::optional(std::move(*read)) : std::nullopt;
}

} // namespace

UsageHTTPResponse UsageHTTPResponse::readFromURL(const std::string& url) {
    const std::optional<platform::Value> read = savedAnswer(url);
    if (!read || !read->isDictionary())
        return {};
    // Each entry is looked up and type-checked by itself: one that is missing or of the wrong type
    // keeps its default, and the others still count.
    const auto& file = read->asDictionary();
    UsageHTTPResponse response;
    // Clamped before narrowing, since a plain cast keeps only the low 32 bits: 4294967496 would
    // become 200 and pass for a success. Clamped, it becomes 2147483647, which isSuccess()
    // rejects.
    if (auto status = file.find("statusCode"); status != file.end() && status->second.isNumber())
        response.statusCode =
            int32_t(std::clamp<int64_t>(status->second.integerValue(), INT32_MIN, INT32_MAX));
    if (auto answer = file.find("body"); answer != file.end() && answer->second.isData())
        response.body = answer->second.asData();
    if (auto fields = file.find("headers"); fields != file.end() && fields->second.isDictionary())
        response.headers = fields->second.asDictionary();
    return response;
}
