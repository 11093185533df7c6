/*
 * Builds, starts and closes the engine's requests and holds the settings they are made from.
 * _sendRequestWithMethod has _baseRequestWithMethod turn domain, path and parameters into an
 * address with headers, adds the body of a POST, and passes the result to _sendRequest, which
 * checks the address, starts the connection and enters it in m_connections under its identifier. A
 * step that refuses returns nothing, and the delegate is not told. The domain, scheme, client
 * fields and timeout are read while a request is built, so they have to be set before the call
 * they are meant for.
 */
#include "sharing/twitter/KWTwitterEngine.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/AnswerCaps.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URL.h"
#include "platform/net/URLError.h"
#include "sharing/oauth/OAMutableURLRequest.h"
#include "sharing/oauth/OAURLEncoding.h"
#include "sharing/twitter/KWTwitterConnection.h"
#include "sharing/twitter/KWTwitterResponseTypes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

using namespace kwtwitter;

namespace {

std::string defaultDomain() {
    std::string address = KWTwitterEngine::defaultAPIAddress();
    const size_t scheme = address.find("://");
    if (scheme != std::string::npos)
        address = address.substr(scheme + 3);
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address + "/1";
}

// The cast matters: isxdigit is undefined for a negative value, which a byte of 0x80 or above is
// where char is signed.
bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// What a URL cannot hold escaped; its delimiters ("/", "?", "=", "&"...) kept, since a path may
// carry its own query, and an escape already made (a user's segment) kept as it is.
std::string escapedPath(const std::string& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // Both digits must lie inside the text: in "%41" the test at i = 0 is 2 < 3 and holds,
        // while a "%" with fewer than two characters after it fails and is itself written as
        // "%25".
        const bool escapeMade = c == '%' && i + 2 < path.size() && isHex(path[i + 1]) && isHex(path[i + 2]);
        // The lower bound also keeps a zero byte from strchr, which would find it as the list's
        // terminator. Bytes from 0x7F up fall through to the escape, so "é" becomes "%C3%A9".
        if (escapeMade || (c > 0x20 && c < 0x7F && !std::strchr("\"#%<>[\\]^`{|}", c))) {
            out += static_cast<char>(c);
            continue;
        }
        // Room for "%", two hex digits and the terminator.
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        out += escaped;
    }
    return out;
}

} // namespace

std::string KWTwitterEngine::defaultAPIAddress() {
    const platform::Value* address =
        platform::Bundle::main().objectForInfoDictionaryKey("ZZTwitterAPIAddress");
    // An absent setting and one that is not a string both give the built-in address.
    return address && address->isString() ? address->asString() : std::string("https://api.twitter.com");
}

platform::Expected<void> KWTwitterEngine::checkAddress(const std::string& url) {
    const auto parsed = platform::URL::parse(url);
    if (parsed && parsed->isSecureOrLoopback())
        return {};
    // The query may hold what the request carries: the address is named without it.
    return platform::Error{platform::urlerror::kUnsupportedURL,
                           "Twitter: " + url.substr(0, url.find_first_of("?#")) +
                               " refused: only https, or http to this machine"};
}

KWTwitterEngine::KWTwitterEngine(KWTwitterEngineDelegate* delegate)
    : m_delegate(delegate), m_APIDomain(defaultDomain()) {}

// connectionIdentifiers returns a copy of the keys, so the loop stays valid while closeConnection
// changes m_connections.
KWTwitterEngine::~KWTwitterEngine() {
    // Each call still pending ends with connectionFinished, so that a delegate which counted it
    // as started (the network indicator) can count it as ended; nothing else of it arrives.
    for (const std::string& identifier : connectionIdentifiers())
        closeConnection(identifier);
    // Cleared only after the loop, whose callbacks need it. A callback may itself have started a
    // request; closeAllConnections cancels whatever the map still holds.
    m_delegate = nullptr;
    closeAllConnections();
    m_finished.clear();
    m_retired.clear();
}

void KWTwitterEngine::setClientName(std::string name, std::string version, std::string url,
                                    std::string token) {
    m_clientName = std::move(name);
    m_clientVersion = std::move(version);
    m_clientURL = std::move(url);
    m_clientSourceToken = std::move(token);
}

// A given domain is used as it stands: no scheme is stripped and no "/1" added, unlike the
// default.
void KWTwitterEngine::setAPIDomain(const std::string& domain) {
    m_APIDomain = domain.empty() ? defaultDomain() : domain;
}

void KWTwitterEngine::setConsumerKey(std::string key, std::string secret) {
    m_consumerKey = std::move(key);
    m_consumerSecret = std::move(secret);
}

void KWTwitterEngine::setUsername(std::optional<std::string> username, std::optional<std::string> password) {
    m_username = std::move(username);
    m_password = std::move(password);
    if (!m_clearsCookies)
        return;
    // Secure cookies are only listed for https, so both schemes are asked: a cookie that
    // survived would keep the old user's session.
    platform::HTTPCookieStorage& jar = platform::HTTPCookieStorage::shared();
    for (const char* scheme : {"https://", "http://"})
        for (const platform::HTTPCookie& cookie : jar.cookiesForURL(scheme + m_APIDomain))
            jar.deleteCookie(cookie);
}

// In the order of the map, that is sorted by identifier and not by start time. Being a copy, the
// list does not follow later changes.
std::vector<std::string> KWTwitterEngine::connectionIdentifiers() const {
    std::vector<std::string> out;
    for (const auto& [identifier, connection] : m_connections)
        out.push_back(identifier);
    return out;
}

// An identifier that is unknown or no longer registered is ignored, so closing twice does no harm.
void KWTwitterEngine::closeConnection(const std::string& identifier) {
    if (!m_connections.count(identifier))
        return;
    finish(identifier, true);
}

// Cancels each connection and moves it to m_finished, so the objects outlive this call instead of
// being destroyed in it. The moves leave null pointers in the map until the clear below. No
// delegate method is called here.
void KWTwitterEngine::closeAllConnections() {
    for (auto& [identifier, connection] : m_connections) {
        connection->connection->cancel();
        m_finished.push_back(std::move(connection));
    }
    m_connections.clear();
}

// Everything but the unreserved characters is escaped: "#", "[" and "]" too, which may stand in a
// URL. A raw "#" in a request's query ends the part of the address the server reads, cutting the
// parameters after it; the server reads "%23" back as "#".
std::string KWTwitterEngine::_encodeString(const std::string& text) {
    return percentEncoded(text, [](unsigned char c) {
        // The last five, ! * ' ( ), are kept here but escaped by encodedURLParameterString, so the
        // two are not interchangeable. "&" and "=" are escaped, so a value cannot split into
        // further parameters: "a&b=c" becomes "a%26b%3Dc", and a space "%20".
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '_' || c == '~' || c == '!' || c == '*' || c == '\'' || c == '(' || c == ')';
    });
}

// Only values are escaped; names go in as given and must already fit a query. For the pairs a=1
// and b=2 on the base "x", the result is "x?a=1&b=2" when prefixed and "xa=1&b=2" when not.
std::string KWTwitterEngine::_queryStringWithBase(const std::optional<std::string>& base,
                                                  const Parameters& params, bool prefixed) {
    std::string out = base.value_or("");
    bool first = true;
    for (const auto& [name, value] : params) {
        if (!first || prefixed)
            out += first ? "?" : "&";
        first = false;
        out += name + "=" + _encodeString(value);
    }
    return out;
}

KWTwitterEngine::Parameters KWTE_dictionaryByRemovingObjectForKey(const KWTwitterEngine::Parameters& params,
                                                                  const std::optional<std::string>& key) {
    if (!key)
        return params;
    KWTwitterEngine::Parameters out;
    // Keeps the order of the remaining pairs and drops every duplicate of the key. The comparison
    // is case-sensitive.
    for (const auto& pair : params)
        if (pair.first != *key)
            out.push_back(pair);
    return out;
}

// Composing comes first so that a letter and its combining accent count once: "e" followed by
// U+0301 is two units, but one after composition.
std::string KWTwitterEngine::truncatedUTF16(const std::string& utf8, size_t limit) {
    return cutUTF16(platform::precomposedString(utf8), limit);
}

std::string KWTwitterEngine::cutUTF16(const std::string& text, size_t limit) {
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte alone; continuation bytes are not examined,
        // so the input is expected to be valid UTF-8.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A character outside the Basic Multilingual Plane is a surrogate pair: two units, and a
        // cut between them would leave half a character that UTF-8 cannot hold.
        const size_t width = length == 4 ? 2 : 1;
        // With a limit of 3, "ab" followed by an emoji stops at 2 units, since 2 + 2 exceeds 3;
        // the result is one unit short rather than split.
        if (units + width > limit)
            break;
        units += width;
        i += length;
    }
    // A sequence broken off at the end of the text can carry i past its size.
    return text.substr(0, std::min(i, text.size()));
}

// Prepares a request without starting it; null means that the address did not parse. For a POST
// the parameters other than "Content-Type" are not used here, so the caller has to supply them in
// the body.
std::unique_ptr<KWTwitterEngine::Connection>
KWTwitterEngine::_baseRequestWithMethod(const std::string& method, const std::string& path,
                                        const Parameters& given, int requestType, int responseType) {
    // A "Content-Type" among the parameters sets the request's type and is not sent as one.
    std::string contentType = "application/x-www-form-urlencoded";
    Parameters params = given;
    if (auto type = std::find_if(params.begin(), params.end(),
                                 [](const auto& p) { return p.first == "Content-Type"; });
        type != params.end()) {
        contentType = type->second;
        params = KWTE_dictionaryByRemovingObjectForKey(params, "Content-Type");
    }
    std::string url =
        std::string(m_secureConnection ? "https" : "http") + "://" + m_APIDomain + "/" + escapedPath(path);
    if (method != "POST" && !params.empty())
        url = _queryStringWithBase(url, params, true);
    // Checked after the query is added, so the whole address is judged. The log names only the
    // path, leaving the parameters out.
    if (!platform::URL::parse(url)) {
        platform::log("Twitter engine: no request to the malformed address of " + path);
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->requestType = requestType;
    connection->responseType = responseType;
    if (m_accessToken) {
        // The connection owns the consumer because the signed request reads it later, when it is
        // prepared. Connection declares consumer before request, so it is also destroyed after it.
        connection->consumer = std::make_unique<OAConsumer>(m_consumerKey, m_consumerSecret);
        connection->request = std::make_unique<OAMutableURLRequest>(url, *connection->consumer,
                                                                    *m_accessToken, std::nullopt, nullptr);
    } else {
        connection->request = std::make_unique<sharenet::URLRequest>(url);
    }
    sharenet::URLRequest& request = *connection->request;
    request.cachePolicy = sharenet::URLRequest::kReloadIgnoringLocalCacheData;
    request.timeoutInterval = m_timeoutInterval;
    request.HTTPMethod = method;
    request.HTTPShouldHandleCookies = false;
    request.setValueForHTTPHeaderField(m_clientName, "X-Twitter-Client");
    request.setValueForHTTPHeaderField(m_clientVersion, "X-Twitter-Client-Version");
    request.setValueForHTTPHeaderField(m_clientURL, "X-Twitter-Client-URL");
    // Either the form default or the type taken from the parameters above.
    request.setValueForHTTPHeaderField(contentType, "Content-Type");
    return connection;
}

std::optional<std::string> KWTwitterEngine::_sendRequestWithMethod(const std::string& method,
                                                                   const std::string& path,
                                                                   const Parameters& params,
                                                                   const std::optional<std::string>& body,
                                                                   int requestType, int responseType) {
    std::unique_ptr<Connection> connection =
        _baseRequestWithMethod(method, path, params, requestType, responseType);
    if (!connection)
        return std::nullopt;
    // The body is ignored for other methods. It must be in place before _sendRequest, which starts
    // the connection at once.
    if (method == "POST") {
        std::string text = body.value_or("");
        // Only an unsigned POST names its source. A body of "status=hi" becomes
        // "status=hi&source=kwtwitterengine" with the default token; without a body the text is
        // just "source=kwtwitterengine". The token is not escaped here.
        if (!m_clientSourceToken.empty() && !m_accessToken)
            text += (body ? "&" : "") + std::string("source=") + m_clientSourceToken;
        connection->request->HTTPBody = text;
    }
    return _sendRequest(std::move(connection));
}

std::optional<std::string> KWTwitterEngine::_sendRequest(std::unique_ptr<Connection> connection) {
    // A picture comes from wherever the service says it is and carries nothing of the user's;
    // everything else goes to the service.
    if (connection->responseType != kResponseImage) {
        if (auto allowed = checkAddress(connection->request->URL); !allowed) {
            platform::warn(allowed.error().message);
            return std::nullopt;
        }
    }
    connection->connection =
        sharenet::URLConnection::start(*connection->request, this, platform::answercap::kTwitter);
    // A connection that did not start is dropped before it gets an identifier, so nothing has to
    // be unregistered.
    if (!connection->connection)
        return std::nullopt;
    connection->identifier = platform::Uuid::newUuidString();
    // A copy, since the next line moves the connection away and the delegate may close the request
    // before this method returns.
    const std::string identifier = connection->identifier;
    m_connections[identifier] = std::move(connection);
    // Told only after registration, so the delegate can already pass this identifier to
    // closeConnection from within the callback.
    if (m_delegate)
        m_delegate->connectionStarted(identifier);
    return identifier;
}
