// The engine's calls beside the plain form requests: basic authentication, the xAuth token
// exchange, picture fetches and multipart picture uploads.

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/net/AnswerCaps.h"
#include "platform/net/URL.h"
#include "sharing/oauth/OABase64.h"
#include "sharing/oauth/OAMutableURLRequest.h"
#include "sharing/oauth/OAParameterAdditions.h"
#include "sharing/oauth/OAURLEncoding.h"
#include "sharing/twitter/KWTwitterConnection.h"
#include "sharing/twitter/KWTwitterEngine.h"
#include "sharing/twitter/KWTwitterResponseTypes.h"
#include "sharing/twitter/KWTwitterStatusesParser.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace kwtwitter;

namespace {

constexpr int kRequestProfile = 23;
constexpr int kRequestImage = 35;
constexpr int kRequestXAuth = 40;

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// A file name goes into a quoted header parameter: a quote or a line break would end it early.
std::string headerSafe(std::string text) {
    for (char& c : text)
        if (c == '"' || c == '\r' || c == '\n')
            c = '_';
    return text;
}

} // namespace

bool KWTwitterEngine::credentialsMayGoTo(const std::string& url) const {
    const auto parsed = platform::URL::parse(url);
    if (!parsed || !parsed->isSecureOrLoopback())
        return false;
    const std::string scheme = parsed->scheme + "://";
    return url.compare(0, scheme.size() + m_APIDomain.size() + 1, scheme + m_APIDomain + "/") == 0;
}

bool KWTwitterEngine::answerChallenge(Connection& entry, const sharenet::HTTPURLResponse& response) {
    // A signed request carries its own credentials, and a picture fetch goes to any host: the
    // user's password answers only the API itself, and only once per request.
    if (!m_username || !m_password || entry.challenged || entry.consumer ||
        entry.responseType == kResponseImage)
        return false;
    auto challenge = response.headers.find("www-authenticate");
    if (challenge == response.headers.end() || !startsWithNoCase(challenge->second, "basic"))
        return false;
    if (!credentialsMayGoTo(entry.request->URL)) {
        platform::log("Twitter engine: a password is not sent over a connection that is not secure");
        return false;
    }
    entry.challenged = true;
    const std::string pair = *m_username + ":" + *m_password;
    entry.request->setValueForHTTPHeaderField(
        "Basic " + base64EncodingWithLineLength(platform::Data(pair.begin(), pair.end()), 0),
        "Authorization");
    // The refused exchange is dropped (it may be the one delivering this call) and the request
    // goes again under the same identifier.
    entry.connection->cancel();
    m_retired.push_back(std::move(entry.connection));
    entry.connection = sharenet::URLConnection::start(*entry.request, this, platform::answercap::kTwitter);
    if (entry.connection)
        return true;
    fail(entry.identifier, platform::Error{401, "the request could not be sent again"}, false);
    return true;
}

std::optional<std::string> KWTwitterEngine::getImageAtURL(const std::optional<std::string>& url) {
    if (!url)
        return std::nullopt;
    // Spaces, quotes, controls and non-ASCII bytes escaped; what a URL may hold, "%" included,
    // kept, so an address that is already escaped stays as it is.
    const std::string address = percentEncoded(*url, [](unsigned char c) {
        return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' &&
               c != '`' && c != '{' && c != '|' && c != '}';
    });
    const auto parsed = platform::URL::parse(address);
    if (!parsed || !parsed->isHTTP())
        return std::nullopt;
    auto connection = std::make_unique<Connection>();
    connection->requestType = kRequestImage;
    connection->responseType = kResponseImage;
    connection->request = std::make_unique<sharenet::URLRequest>(
        address, sharenet::URLRequest::kReloadIgnoringLocalCacheData, m_timeoutInterval);
    return _sendRequest(std::move(connection));
}

std::optional<std::string>
KWTwitterEngine::getXAuthAccessTokenForUsername(const std::optional<std::string>& username,
                                                const std::optional<std::string>& password) {
    if (!username || !password)
        return std::nullopt;
    std::string address = defaultAPIAddress();
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    address += "/oauth/access_token";
    auto connection = std::make_unique<Connection>();
    connection->requestType = kRequestXAuth;
    connection->responseType = kResponseOAuthToken;
    connection->consumer = std::make_unique<OAConsumer>(m_consumerKey, m_consumerSecret);
    connection->request = std::make_unique<OAMutableURLRequest>(address, *connection->consumer, std::nullopt,
                                                                std::nullopt, nullptr);
    connection->request->timeoutInterval = m_timeoutInterval;
    connection->request->HTTPMethod = "POST";
    // In the signed form body: never in a URL, where proxies and logs keep it. Sent through
    // _sendRequest, whose address rule (https, or http to this machine) keeps the password off
    // plain connections to other hosts, as for every request of the engine.
    setParameters(*connection->request, {OARequestParameter("x_auth_mode", "client_auth"),
                                         OARequestParameter("x_auth_username", *username),
                                         OARequestParameter("x_auth_password", *password)});
    return _sendRequest(std::move(connection));
}

std::optional<std::string> KWTwitterEngine::_sendDataRequestWithMethod(const std::string& method,
                                                                       const std::string& path,
                                                                       const Parameters& params,
                                                                       const std::string& filePath,
                                                                       int requestType, int responseType) {
    auto file = platform::readFile(filePath);
    if (!file) {
        platform::log("Twitter engine: no upload of " + filePath + ": " + file.error().message);
        return std::nullopt;
    }
    std::unique_ptr<Connection> connection =
        _baseRequestWithMethod(method, path, {}, requestType, responseType);
    if (!connection)
        return std::nullopt;
    static const std::string kBoundary = "0xKhTmLbOuNdArY";
    const size_t slash = filePath.find_last_of('/');
    const std::string name = headerSafe(slash == std::string::npos ? filePath : filePath.substr(slash + 1));
    const size_t dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::string body;
    // Text fields go first, each a part of its own; the old form sent none of them.
    for (const auto& [field, value] : params)
        body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + headerSafe(field) +
                "\"\r\n\r\n" + value + "\r\n";
    body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"" + name +
            "\"\r\nContent-Type: image/" + extension + "\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    body.append(file->begin(), file->end());
    body += "\r\n--" + kBoundary + "--\r\n";
    if (method == "POST")
        connection->request->HTTPBody = std::move(body);
    connection->request->setValueForHTTPHeaderField("multipart/form-data; boundary=" + kBoundary,
                                                    "Content-Type");
    return _sendRequest(std::move(connection));
}

std::optional<std::string> KWTwitterEngine::setProfileImageWithImageAtPath(const std::string& path) {
    return _sendDataRequestWithMethod("POST", "account/update_profile_image.xml", {}, path, kRequestProfile,
                                      kResponseNone);
}

std::optional<std::string>
KWTwitterEngine::setProfileBackgroundImageWithImageAtPath(const std::string& path,
                                                          const std::optional<std::string>& title) {
    Parameters params;
    if (title)
        params.emplace_back("title", *title);
    return _sendDataRequestWithMethod("POST", "account/update_profile_background_image.xml", params, path,
                                      kRequestProfile, kResponseNone);
}

KWTwitterHTTPDateFormatter KWTwitterEngine::_HTTPDateFormatter() {
    return KWTwitterHTTPDateFormatter();
}

std::optional<platform::Date> KWTwitterEngine::_HTTPToDate(const std::string& text) {
    return _HTTPDateFormatter().dateFromString(text);
}

std::string KWTwitterEngine::_dateToHTTP(platform::Date date) {
    return _HTTPDateFormatter().stringFromDate(date);
}

std::optional<platform::Date> KWTwitterHTTPDateFormatter::dateFromString(const std::string& text) const {
    char weekday[4] = {}, month[4] = {}, zone[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text.c_str(), "%3[A-Za-z], %d %3s %d %d:%d:%d %3s", weekday, &day, month, &year, &hour,
                    &minute, &second, zone) != 8 ||
        std::strcmp(zone, "GMT") != 0)
        return std::nullopt;
    return KWTwitterUTCDate(month, year, day, hour, minute, second);
}

std::string KWTwitterHTTPDateFormatter::stringFromDate(platform::Date date) const {
    const double seconds = std::floor(date.timeIntervalSince1970());
    // Beyond what a 64-bit time can hold there is no date to write.
    if (!(std::fabs(seconds) < 9.0e15))
        return {};
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!::gmtime_r(&time, &tm))
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  kKWTwitterWeekdays[tm.tm_wday], tm.tm_mday, kKWTwitterMonths[tm.tm_mon], tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}
