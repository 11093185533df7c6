// The engine's side of its connections: each reply ends in one outcome and, when it carries
// one, in the data call of its kind.

#include "platform/foundation/Log.h"
#include "platform/foundation/Unicode.h"
#include "sharing/twitter/KWTwitterConnection.h"
#include "sharing/twitter/KWTwitterEngine.h"
#include "sharing/twitter/KWTwitterResponseTypes.h"
#include "sharing/twitter/KWTwitterStatusesParser.h"

#include <cstdint>
#include <cstdlib>

using namespace kwtwitter;

namespace {

bool isImage(int responseType) {
    return responseType == kResponseImage;
}

// The service went through with the request: any status below 400.
bool accepted(const sharenet::HTTPURLResponse& response) {
    return response.statusCode < 400;
}

// Width and height from a PNG's header, read before the picture is decoded so that a small
// body claiming a huge picture is never expanded.
std::optional<std::pair<uint32_t, uint32_t>> pngSize(const std::string& bytes) {
    static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 24 || bytes.compare(0, 8, kSignature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    auto word = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return std::make_pair(word(16), word(20));
}

platform::Expected<std::shared_ptr<const platform::Image>> imageFrom(const std::string& bytes,
                                                                     const std::string& url) {
    const auto size = pngSize(bytes);
    if (!size)
        return platform::Error{KWTwitterEngine::kErrorNotAnImage,
                               "the reply is not a picture this device reads"};
    if (size->first > KWTwitterEngine::kMaximumImageSide || size->second > KWTwitterEngine::kMaximumImageSide)
        return platform::Error{KWTwitterEngine::kErrorImageTooLarge, "the picture is too large"};
    auto image = platform::Image::fromPNGData(bytes, url.substr(url.find_last_of('/') + 1));
    if (!image)
        return platform::Error{KWTwitterEngine::kErrorNotAnImage, image.error().message};
    return *image;
}

} // namespace

void KWTwitterEngine::dropFinished(sharenet::URLConnection& current) {
    std::erase_if(m_finished,
                  [&](const std::unique_ptr<Connection>& c) { return c->connection.get() != &current; });
    std::erase_if(m_retired,
                  [&](const std::unique_ptr<sharenet::URLConnection>& c) { return c.get() != &current; });
}

KWTwitterEngine::Connection* KWTwitterEngine::find(sharenet::URLConnection& connection) {
    for (auto& [identifier, entry] : m_connections)
        if (entry->connection.get() == &connection)
            return entry.get();
    return nullptr;
}

void KWTwitterEngine::finish(const std::string& identifier, bool cancel) {
    auto found = m_connections.find(identifier);
    if (found == m_connections.end())
        return;
    if (cancel)
        found->second->connection->cancel();
    // The connection may be the one delivering this call; it is destroyed at the next callback.
    m_finished.push_back(std::move(found->second));
    m_connections.erase(found);
    if (m_delegate)
        m_delegate->connectionFinished(identifier);
}

void KWTwitterEngine::fail(const std::string& identifier, const KWTwitterError& error, bool cancel) {
    platform::log("Twitter engine: request " + identifier + " failed: " + error.message);
    if (m_delegate)
        m_delegate->requestFailed(identifier, error);
    finish(identifier, cancel);
}

void KWTwitterEngine::parsingSucceededForRequest(const std::string& identifier, int responseType,
                                                 const std::vector<platform::Dictionary>& items) {
    platform::log("here at parsingSucceededForRequest");
    if (!m_delegate)
        return;
    switch (responseType) {
    case kResponseStatuses:
    case kResponseOneStatus:
        m_delegate->statusesReceived(items, identifier);
        break;
    case kResponseUsers:
    case kResponseOneUser:
        m_delegate->userInfoReceived(items, identifier);
        break;
    case kResponseMessages:
    case kResponseOneMessage:
        m_delegate->directMessagesReceived(items, identifier);
        break;
    case kResponseMisc:
        m_delegate->miscInfoReceived(items, identifier);
        break;
    case kResponseSocialGraph:
        m_delegate->socialGraphInfoReceived(items, identifier);
        break;
    case kResponseUserLists:
        m_delegate->userListsReceived(items, identifier);
        break;
    default:
        break;
    }
}

void KWTwitterEngine::didReceiveResponse(sharenet::URLConnection& connection,
                                         const sharenet::HTTPURLResponse& response) {
    dropFinished(connection);
    Connection* entry = find(connection);
    if (!entry)
        return;
    entry->data.clear();
    entry->response = response;
    if (response.statusCode == 401 && answerChallenge(*entry, response))
        return;
    const std::string identifier = entry->identifier;
    // A 304 and a call that wants no body end here, as successes; a 304's data call comes with
    // no objects. A call that wants no body and is refused (400 and above) is no success, though:
    // ending it here would tell a refusal, a 401 say, as a success. It waits for its body, which
    // carries the refusal, and fails.
    const bool notModified = response.statusCode == 304;
    if (notModified || (entry->responseType == kResponseNone && accepted(response))) {
        const int responseType = entry->responseType;
        if (m_delegate)
            m_delegate->requestSucceeded(identifier);
        if (notModified)
            parsingSucceededForRequest(identifier, responseType, {});
        finish(identifier, true);
        return;
    }
    if (isImage(entry->responseType)) {
        auto length = response.headers.find("content-length");
        if (length != response.headers.end() &&
            std::strtoull(length->second.c_str(), nullptr, 10) > kMaximumImageBytes) {
            fail(identifier, platform::Error{kErrorImageTooLarge, "the picture is too large"}, true);
            return;
        }
    }
}

void KWTwitterEngine::didReceiveData(sharenet::URLConnection& connection, const std::string& data) {
    dropFinished(connection);
    Connection* entry = find(connection);
    if (!entry)
        return;
    entry->data += data;
    if (isImage(entry->responseType) && entry->data.size() > kMaximumImageBytes)
        fail(entry->identifier, platform::Error{kErrorImageTooLarge, "the picture is too large"}, true);
}

void KWTwitterEngine::didFailWithError(sharenet::URLConnection& connection, const platform::Error& error) {
    dropFinished(connection);
    if (Connection* entry = find(connection))
        fail(entry->identifier, error, false);
}

void KWTwitterEngine::didFinishLoading(sharenet::URLConnection& connection) {
    dropFinished(connection);
    Connection* entry = find(connection);
    if (!entry)
        return;
    const std::string identifier = entry->identifier;
    const long status = entry->response.statusCode;
    if (!accepted(entry->response)) {
        // The body is the service's page, for the log and the caller, not for the user's eyes.
        KWTwitterError error(
            platform::Error{static_cast<int>(status), "HTTP " + std::to_string(status) + ": " +
                                                          sharenet::localizedStringForStatusCode(status)});
        error.domain = KWTwitterError::kHTTPDomain;
        error.response = entry->response;
        if (platform::isValidUtf8(entry->data))
            error.body = entry->data;
        fail(identifier, error, true);
        return;
    }
    // A picture or a token is the whole point of its request: one that cannot be read fails it.
    if (isImage(entry->responseType)) {
        auto image = imageFrom(entry->data, entry->request->URL);
        if (!image) {
            fail(identifier, image.error(), false);
            return;
        }
        if (m_delegate)
            m_delegate->requestSucceeded(identifier);
        if (m_delegate)
            m_delegate->imageReceived(*image, identifier);
        finish(identifier, false);
        return;
    }
    if (entry->responseType == kResponseOAuthToken) {
        const OAToken token = OAToken::initWithHTTPResponseBody(entry->data);
        if (!token.isValid()) {
            fail(identifier, platform::Error{kErrorNoToken, "the reply holds no access token"}, false);
            return;
        }
        if (m_delegate)
            m_delegate->requestSucceeded(identifier);
        if (m_delegate)
            m_delegate->accessTokenReceived(token, identifier);
        finish(identifier, false);
        return;
    }
    // A status below 400 is the service's word that the request went through. A reply that then
    // does not parse is only logged: telling a failure after the success would make a second
    // outcome, and the user would post the same status again.
    if (m_delegate)
        m_delegate->requestSucceeded(identifier);
    deliverParsed(*entry);
    finish(identifier, false);
}

void KWTwitterEngine::parsingFailedForRequest(const std::string& identifier, int /*responseType*/,
                                              const platform::Error& error) {
    platform::log("Twitter engine: the reply of request " + identifier +
                  " could not be read: " + error.message);
}

void KWTwitterEngine::deliverParsed(Connection& entry) {
    const int type = entry.responseType;
    // The reader keeps its own copies: the delegate's call may close this connection.
    switch (type) {
    case kResponseStatuses:
    case kResponseOneStatus:
        KWTwitterStatusesParser::parserWithXML(entry.data, this, entry.identifier, entry.requestType, type);
        break;
    case kResponseUsers:
    case kResponseOneUser:
        KWTwitterUsersParser::parserWithXML(entry.data, this, entry.identifier, entry.requestType, type);
        break;
    case kResponseMessages:
    case kResponseOneMessage:
        KWTwitterMessagesParser::parserWithXML(entry.data, this, entry.identifier, entry.requestType, type);
        break;
    case kResponseMisc:
        KWTwitterMiscParser::parserWithXML(entry.data, this, entry.identifier, entry.requestType, type);
        break;
    case kResponseSocialGraph:
        KWTwitterSocialGraphParser::parserWithXML(entry.data, this, entry.identifier, entry.requestType,
                                                  type);
        break;
    case kResponseUserLists:
        platform::log("response type: " + std::to_string(type));
        KWTwitterUserListsParser::parserWithXML(entry.data, this, entry.identifier, entry.requestType, type);
        break;
    default:
        // A kind without a reader: the outcome alone tells.
        break;
    }
}
