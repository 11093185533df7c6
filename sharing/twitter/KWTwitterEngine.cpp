#include "sharing/twitter/KWTwitterEngine.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/Uuid.h"
#include "sharing/oauth/OAMutableURLRequest.h"
#include "sharing/twitter/KWTwitterStatusesParser.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kResponseStatuses = 0;
constexpr int kResponseOneStatus = 1;
constexpr int kResponseUsers = 2;
constexpr int kResponseOneUser = 3;
constexpr int kResponseMessages = 4;
constexpr int kResponseOneMessage = 5;
constexpr int kResponseMisc = 8;
constexpr int kResponseSocialGraph = 10;
constexpr int kResponseNone = 6;
constexpr int kRequestStatusSend = 6;

std::string defaultDomain() {
    std::string address = KWTwitterEngine::defaultAPIAddress();
    const size_t scheme = address.find("://");
    if (scheme != std::string::npos)
        address = address.substr(scheme + 3);
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address + "/1";
}

} // namespace

struct KWTwitterEngine::Connection {
    std::string identifier;
    int requestType = 0;
    int responseType = 0;
    std::unique_ptr<OAConsumer> consumer;
    std::unique_ptr<sharenet::URLRequest> request;
    std::unique_ptr<sharenet::URLConnection> connection;
    sharenet::HTTPURLResponse response;
    std::string data;
};

std::string KWTwitterEngine::defaultAPIAddress() {
    const platform::Value* address =
        platform::Bundle::main().objectForInfoDictionaryKey("ZZTwitterAPIAddress");
    return address && address->isString() ? address->asString() : std::string("https://api.twitter.com");
}

KWTwitterEngine::KWTwitterEngine(KWTwitterEngineDelegate* delegate)
    : m_delegate(delegate), m_APIDomain(defaultDomain()) {}

KWTwitterEngine::~KWTwitterEngine() {
    m_delegate = nullptr;
    closeAllConnections();
    m_finished.clear();
}

void KWTwitterEngine::setClientName(std::string name, std::string version, std::string url,
                                    std::string token) {
    m_clientName = std::move(name);
    m_clientVersion = std::move(version);
    m_clientURL = std::move(url);
    m_clientSourceToken = std::move(token);
}

void KWTwitterEngine::setAPIDomain(const std::string& domain) {
    m_APIDomain = domain.empty() ? defaultDomain() : domain;
}

void KWTwitterEngine::setConsumerKey(std::string key, std::string secret) {
    m_consumerKey = std::move(key);
    m_consumerSecret = std::move(secret);
}

std::vector<std::string> KWTwitterEngine::connectionIdentifiers() const {
    std::vector<std::string> out;
    for (const auto& [identifier, connection] : m_connections)
        out.push_back(identifier);
    return out;
}

void KWTwitterEngine::closeConnection(const std::string& identifier) {
    if (!m_connections.count(identifier))
        return;
    finish(identifier, true);
}

void KWTwitterEngine::closeAllConnections() {
    for (auto& [identifier, connection] : m_connections) {
        connection->connection->cancel();
        m_finished.push_back(std::move(connection));
    }
    m_connections.clear();
}

std::string KWTwitterEngine::_encodeString(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~' || c == '!' || c == '*' || c == '\'' ||
                          c == '(' || c == ')';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string KWTwitterEngine::truncatedUTF16(const std::string& utf8, size_t limit) {
    return cutUTF16(platform::precomposedString(utf8), limit);
}

std::string KWTwitterEngine::cutUTF16(const std::string& text, size_t limit) {
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A character outside the Basic Multilingual Plane is a surrogate pair: two units, and a
        // cut between them would leave half a character that UTF-8 cannot hold.
        const size_t width = length == 4 ? 2 : 1;
        if (units + width > limit)
            break;
        units += width;
        i += length;
    }
    return text.substr(0, std::min(i, text.size()));
}

std::optional<std::string> KWTwitterEngine::sendUpdate(const std::optional<std::string>& text) {
    return sendUpdate(text, 0);
}

std::optional<std::string> KWTwitterEngine::sendUpdate(const std::optional<std::string>& text,
                                                       uint64_t inReplyTo) {
    return sendUpdate(text, inReplyTo, std::numeric_limits<double>::max(),
                      std::numeric_limits<double>::max());
}

std::optional<std::string> KWTwitterEngine::sendUpdate(const std::optional<std::string>& text,
                                                       uint64_t inReplyTo, double latitude,
                                                       double longitude) {
    if (!text)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> params;
    params.emplace_back("status", truncatedUTF16(*text, 140));
    if (inReplyTo != 0)
        params.emplace_back("in_reply_to_status_id", std::to_string(inReplyTo));
    if (latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0) {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%.8f", latitude);
        params.emplace_back("lat", buffer);
        std::snprintf(buffer, sizeof(buffer), "%.8f", longitude);
        params.emplace_back("long", buffer);
    }
    std::string body;
    for (const auto& [name, value] : params)
        body += (body.empty() ? "" : "&") + name + "=" + _encodeString(value);
    return _sendRequestWithMethod("POST", "statuses/update.xml", params, body, kRequestStatusSend,
                                  kResponseOneStatus);
}

std::optional<std::string> KWTwitterEngine::_timeline(const std::string& path, uint64_t sinceID,
                                                      uint64_t maxID, int page, int count, int requestType,
                                                      int responseType) {
    std::vector<std::pair<std::string, std::string>> params;
    if (sinceID != 0)
        params.emplace_back("since_id", std::to_string(sinceID));
    if (maxID != 0)
        params.emplace_back("max_id", std::to_string(maxID));
    if (page > 0)
        params.emplace_back("page", std::to_string(page));
    if (count > 0)
        params.emplace_back("count", std::to_string(count));
    return _sendRequestWithMethod("GET", path, params, std::nullopt, requestType, responseType);
}

std::optional<std::string> KWTwitterEngine::getPublicTimeline() {
    return _sendRequestWithMethod("GET", "statuses/public_timeline.xml", {}, std::nullopt, 0,
                                  kResponseStatuses);
}

std::optional<std::string> KWTwitterEngine::getHomeTimeline(uint64_t sinceID, uint64_t maxID, int page,
                                                            int count) {
    return _timeline("statuses/home_timeline.xml", sinceID, maxID, page, count, 1, kResponseStatuses);
}

std::optional<std::string> KWTwitterEngine::getFollowedTimeline(uint64_t sinceID, uint64_t maxID, int page,
                                                                int count) {
    return _timeline("statuses/friends_timeline.xml", sinceID, maxID, page, count, 2, kResponseStatuses);
}

// A user name is one path segment: escaped with the unreserved set, so "/", "?" or "#" in it
// cannot reach another endpoint.
std::optional<std::string> KWTwitterEngine::getUserTimelineFor(const std::optional<std::string>& user,
                                                               uint64_t sinceID, uint64_t maxID, int page,
                                                               int count) {
    if (user)
        return _timeline("statuses/user_timeline/" + _encodeString(*user) + ".xml", sinceID, maxID, page,
                         count, 4, kResponseStatuses);
    return _timeline("statuses/user_timeline.xml", sinceID, maxID, page, count, 3, kResponseStatuses);
}

std::optional<std::string> KWTwitterEngine::getReplies(uint64_t sinceID, uint64_t maxID, int page,
                                                       int count) {
    return _timeline("statuses/replies.xml", sinceID, maxID, page, count, 8, kResponseStatuses);
}

std::optional<std::string> KWTwitterEngine::getUpdate(uint64_t updateID) {
    return _sendRequestWithMethod("GET", "statuses/show/" + std::to_string(updateID) + ".xml", {},
                                  std::nullopt, 5, kResponseOneStatus);
}

std::optional<std::string> KWTwitterEngine::sendRetweet(uint64_t updateID) {
    return _sendRequestWithMethod("POST", "statuses/retweet/" + std::to_string(updateID) + ".xml", {},
                                  std::nullopt, 9, kResponseOneStatus);
}

std::optional<std::string> KWTwitterEngine::deleteUpdate(uint64_t updateID) {
    return _sendRequestWithMethod("POST", "statuses/destroy/" + std::to_string(updateID) + ".xml", {},
                                  std::nullopt, 7, kResponseOneStatus);
}

std::optional<std::string> KWTwitterEngine::getFavoriteUpdatesFor(const std::optional<std::string>& user,
                                                                  int page) {
    std::vector<std::pair<std::string, std::string>> params;
    if (page > 0)
        params.emplace_back("page", std::to_string(page));
    if (user)
        return _sendRequestWithMethod("GET", "favorites/" + _encodeString(*user) + ".xml", params,
                                      std::nullopt, 28, kResponseStatuses);
    return _sendRequestWithMethod("GET", "favorites.xml", params, std::nullopt, 27, kResponseStatuses);
}

std::optional<std::string> KWTwitterEngine::markUpdateAsFavorite(uint64_t updateID, bool favorite) {
    const std::string id = std::to_string(updateID);
    return _sendRequestWithMethod("POST",
                                  (favorite ? "favorites/create/" : "favorites/destroy/") + id + ".xml", {},
                                  std::nullopt, favorite ? 29 : 30, kResponseOneStatus);
}

std::optional<std::string> KWTwitterEngine::getUserInformationFor(const std::optional<std::string>& user) {
    if (!user)
        return std::nullopt;
    return _sendRequestWithMethod("GET", "users/show/" + _encodeString(*user) + ".xml", {}, std::nullopt, 14,
                                  kResponseOneUser);
}

std::optional<std::string> KWTwitterEngine::checkUserCredentials() {
    return _sendRequestWithMethod("GET", "account/verify_credentials.xml", {}, std::nullopt, 23,
                                  kResponseOneUser);
}

std::optional<std::string> KWTwitterEngine::getDirectMessages(uint64_t sinceID, uint64_t maxID, int page,
                                                              int count) {
    return _timeline("direct_messages.xml", sinceID, maxID, page, count, 16, kResponseMessages);
}

std::optional<std::string> KWTwitterEngine::sendDirectMessage(const std::optional<std::string>& text,
                                                              const std::optional<std::string>& user) {
    if (!text || !user)
        return std::nullopt;
    // Cut as given, without composing first.
    const std::string cut = cutUTF16(*text, 140);
    const std::vector<std::pair<std::string, std::string>> params = {{"text", cut}, {"user", *user}};
    std::string body;
    for (const auto& [name, value] : params)
        body += (body.empty() ? "" : "&") + name + "=" + _encodeString(value);
    return _sendRequestWithMethod("POST", "direct_messages/new.xml", params, body, 18, kResponseOneMessage);
}

std::optional<std::string> KWTwitterEngine::getRateLimitStatus() {
    return _sendRequestWithMethod("GET", "account/rate_limit_status.xml", {}, std::nullopt, 26,
                                  kResponseMisc);
}

std::optional<std::string> KWTwitterEngine::getFriendIDsFor(const std::optional<std::string>& user,
                                                            int64_t cursor) {
    if (cursor == 0 || (user && user->empty()))
        return std::nullopt;
    const std::string path =
        user ? "friends/ids/" + _encodeString(*user) + ".xml" : std::string("friends/ids.xml");
    return _sendRequestWithMethod("GET", path, {{"cursor", std::to_string(cursor)}}, std::nullopt, 36,
                                  kResponseSocialGraph);
}

std::optional<std::string>
KWTwitterEngine::_sendRequestWithMethod(const std::string& method, const std::string& path,
                                        const std::vector<std::pair<std::string, std::string>>& params,
                                        const std::optional<std::string>& body, int requestType,
                                        int responseType) {
    std::string url = std::string(m_secureConnection ? "https" : "http") + "://" + m_APIDomain + "/" + path;
    if (method != "POST" && !params.empty()) {
        std::string query;
        for (const auto& [name, value] : params)
            query += (query.empty() ? "?" : "&") + name + "=" + _encodeString(value);
        url += query;
    }
    auto connection = std::make_unique<Connection>();
    connection->requestType = requestType;
    connection->responseType = responseType;
    if (m_accessToken) {
        connection->consumer = std::make_unique<OAConsumer>(m_consumerKey, m_consumerSecret);
        connection->request = std::make_unique<OAMutableURLRequest>(url, *connection->consumer,
                                                                    *m_accessToken, std::nullopt, nullptr);
    } else {
        connection->request = std::make_unique<sharenet::URLRequest>(url);
    }
    sharenet::URLRequest& request = *connection->request;
    request.cachePolicy = sharenet::URLRequest::kReloadIgnoringLocalCacheData;
    request.timeoutInterval = 25.0;
    request.HTTPMethod = method;
    request.HTTPShouldHandleCookies = false;
    request.setValueForHTTPHeaderField(m_clientName, "X-Twitter-Client");
    request.setValueForHTTPHeaderField(m_clientVersion, "X-Twitter-Client-Version");
    request.setValueForHTTPHeaderField(m_clientURL, "X-Twitter-Client-URL");
    request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    if (method == "POST") {
        std::string text = body.value_or("");
        if (!m_clientSourceToken.empty() && !m_accessToken)
            text += (body ? "&" : "") + std::string("source=") + m_clientSourceToken;
        request.HTTPBody = text;
    }
    connection->connection = sharenet::URLConnection::start(request, this);
    if (!connection->connection)
        return std::nullopt;
    connection->identifier = platform::Uuid::newUuidString();
    const std::string identifier = connection->identifier;
    m_connections[identifier] = std::move(connection);
    if (m_delegate)
        m_delegate->connectionStarted(identifier);
    return identifier;
}

void KWTwitterEngine::dropFinished(sharenet::URLConnection& current) {
    std::erase_if(m_finished,
                  [&](const std::unique_ptr<Connection>& c) { return c->connection.get() != &current; });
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

void KWTwitterEngine::didReceiveResponse(sharenet::URLConnection& connection,
                                         const sharenet::HTTPURLResponse& response) {
    dropFinished(connection);
    Connection* entry = find(connection);
    if (!entry)
        return;
    entry->data.clear();
    entry->response = response;
    if (response.statusCode == 304 || entry->responseType == kResponseNone) {
        const std::string identifier = entry->identifier;
        if (m_delegate)
            m_delegate->requestSucceeded(identifier);
        if (response.statusCode == 304 && m_delegate)
            m_delegate->statusesReceived({}, identifier);
        finish(identifier, true);
    }
}

void KWTwitterEngine::didReceiveData(sharenet::URLConnection& connection, const std::string& data) {
    dropFinished(connection);
    if (Connection* entry = find(connection))
        entry->data += data;
}

void KWTwitterEngine::didFailWithError(sharenet::URLConnection& connection, const platform::Error& error) {
    dropFinished(connection);
    Connection* entry = find(connection);
    if (!entry)
        return;
    const std::string identifier = entry->identifier;
    if (m_delegate)
        m_delegate->requestFailed(identifier, error);
    finish(identifier, false);
}

void KWTwitterEngine::didFinishLoading(sharenet::URLConnection& connection) {
    dropFinished(connection);
    Connection* entry = find(connection);
    if (!entry)
        return;
    const std::string identifier = entry->identifier;
    const long status = entry->response.statusCode;
    if (status >= 400) {
        platform::log("Twitter engine: request failed with HTTP status " + std::to_string(status));
        if (m_delegate)
            m_delegate->requestFailed(identifier,
                                      platform::Error{static_cast<int>(status),
                                                      "HTTP " + std::to_string(status) + ": " + entry->data});
        finish(identifier, true);
        return;
    }
    // A status below 400 is the service's word that the request went through. A reply that then
    // does not parse is only logged: telling a failure after the success would make a second
    // outcome, and the user would post the same status again.
    if (m_delegate)
        m_delegate->requestSucceeded(identifier);
    const int responseType = entry->responseType;
    platform::Expected<std::vector<platform::Dictionary>> parsed =
        responseType == kResponseUsers || responseType == kResponseOneUser
            ? KWTwitterParseUsers(entry->data, entry->requestType)
        : responseType == kResponseMessages || responseType == kResponseOneMessage
            ? KWTwitterParseMessages(entry->data, entry->requestType)
        : responseType == kResponseMisc        ? KWTwitterParseMisc(entry->data)
        : responseType == kResponseSocialGraph ? KWTwitterParseSocialGraph(entry->data, entry->requestType)
                                               : KWTwitterParseStatuses(entry->data, entry->requestType);
    if (!parsed) {
        platform::log("Twitter engine: the reply of request " + identifier +
                      " could not be read: " + parsed.error().message);
    } else if (m_delegate) {
        if (responseType == kResponseUsers || responseType == kResponseOneUser)
            m_delegate->userInfoReceived(*parsed, identifier);
        else if (responseType == kResponseMessages || responseType == kResponseOneMessage)
            m_delegate->directMessagesReceived(*parsed, identifier);
        else if (responseType == kResponseMisc)
            m_delegate->miscInfoReceived(*parsed, identifier);
        else if (responseType == kResponseSocialGraph)
            m_delegate->socialGraphInfoReceived(*parsed, identifier);
        else
            m_delegate->statusesReceived(*parsed, identifier);
    }
    finish(identifier, false);
}
