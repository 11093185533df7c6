#pragma once

// The Twitter REST client. Each request is an asynchronous connection registered under a new
// UUID string, which every delegate callback carries. With an access token set, each request is
// signed with OAuth 1.0 just before it starts.
//
//   auto engine = std::make_unique<KWTwitterEngine>(this);
//   engine->setUsesSecureConnection(true);
//   engine->setConsumerKey(key, secret);
//   engine->setAccessToken(token);
//   std::optional<std::string> id = engine->sendUpdate(text); // then requestSucceeded(id) ...
//
// Every request ends with exactly one of requestSucceeded and requestFailed, then
// connectionFinished: an HTTP status of 400 or above or a transport failure fails it; otherwise it
// succeeded, and an XML reply that then does not parse is logged as a warning rather than told
// as a second, contrary outcome. A 304 succeeds at its headers, its data call with no objects; so
// does any other status below 400 to a call that wants no body. An image or a token reply is checked before
// the outcome is told: a body that is no image (or too big a one) or a token reply without token fails the
// request. A closed connection tells nothing but connectionFinished.
//
// Basic-authentication credentials answer a server's Basic challenge once per request, only for
// unsigned requests to the API domain over https or to this machine; they are never logged and
// never put into a URL. xAuth sends the user's name and password in the signed form body.
//
// No request but a picture fetch starts unless its address is https or on this machine
// (checkAddress): a refused one is warned about and, like a malformed one, gives no identifier.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "sharing/net/URLConnection.h"
#include "sharing/oauth/OAToken.h"
#include "sharing/twitter/KWTwitterXMLParser.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A request's failure. An HTTP status of 400 or above is of the domain "HTTP", with the status as
// its code and, as user information, the response and the body text; its message (the status and
// its text) is for the log, and its localised description the platform's sentence of domain and
// code. Other failures are the platform's own errors.
struct KWTwitterError : platform::Error {
    static constexpr const char* kHTTPDomain = "HTTP";

    KWTwitterError() = default;
    KWTwitterError(platform::Error error) : platform::Error(std::move(error)) {}

    std::optional<sharenet::HTTPURLResponse> response;
    // The reply's text; none when the reply was no UTF-8 text.
    std::optional<std::string> body;
};

class KWTwitterEngineDelegate {
public:
    virtual ~KWTwitterEngineDelegate() = default;
    virtual void requestSucceeded(const std::string& identifier) = 0;
    virtual void requestFailed(const std::string& identifier, const KWTwitterError& error) = 0;
    virtual void connectionStarted(const std::string& /*identifier*/) {}
    virtual void connectionFinished(const std::string& /*identifier*/) {}
    virtual void statusesReceived(const std::vector<platform::Dictionary>& /*statuses*/,
                                  const std::string& /*identifier*/) {}
    virtual void userInfoReceived(const std::vector<platform::Dictionary>& /*users*/,
                                  const std::string& /*identifier*/) {}
    virtual void directMessagesReceived(const std::vector<platform::Dictionary>& /*messages*/,
                                        const std::string& /*identifier*/) {}
    virtual void miscInfoReceived(const std::vector<platform::Dictionary>& /*info*/,
                                  const std::string& /*identifier*/) {}
    virtual void socialGraphInfoReceived(const std::vector<platform::Dictionary>& /*info*/,
                                         const std::string& /*identifier*/) {}
    virtual void userListsReceived(const std::vector<platform::Dictionary>& /*lists*/,
                                   const std::string& /*identifier*/) {}
    virtual void imageReceived(const std::shared_ptr<const platform::Image>& /*image*/,
                               const std::string& /*identifier*/) {}
    virtual void accessTokenReceived(const OAToken& /*token*/, const std::string& /*identifier*/) {}
};

// HTTP dates, "Sun, 06 Nov 1994 08:49:37 GMT": always in GMT, with English names, whatever the
// device's zone and language.
class KWTwitterHTTPDateFormatter {
public:
    // The platform's formatter behaviour of its 10.4 release.
    static constexpr int kFormatterBehavior10_4 = 1040;

    int formatterBehavior() const { return kFormatterBehavior10_4; }
    const char* dateFormat() const { return "EEE, dd MMM yyyy HH:mm:ss GMT"; }
    // Nothing for a text of another form or with a field out of range.
    std::optional<platform::Date> dateFromString(const std::string& text) const;
    // Empty for a date beyond what a 64-bit time holds.
    std::string stringFromDate(platform::Date date) const;
};

class KWTwitterEngine : private sharenet::URLConnectionDelegate, private KWTwitterParserDelegate {
public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;
    // "mode", "description" (and "name" for an update) of a list.
    using ListOptions = std::map<std::string, std::string>;

    // Codes of the failures that are neither an HTTP status nor a transport error.
    static constexpr int kErrorNotAnImage = 1;
    static constexpr int kErrorImageTooLarge = 2;
    static constexpr int kErrorNoToken = 3;
    // A fetched picture larger than this, in bytes or on either side in pixels, is refused.
    static constexpr size_t kMaximumImageBytes = 4u << 20;
    static constexpr uint32_t kMaximumImageSide = 4096;

    // The service's address (scheme, host and optional port), from the bundle's settings.
    static std::string defaultAPIAddress();
    // Whether the client may talk to `url`: https, or plain http to this machine. Its requests
    // carry the user's token, password or the application's signature and bring back the
    // user's posts and tokens, so any other address is refused with an error naming it.
    static platform::Expected<void> checkAddress(const std::string& url);

    explicit KWTwitterEngine(KWTwitterEngineDelegate* delegate);
    ~KWTwitterEngine() override;
    KWTwitterEngine(const KWTwitterEngine&) = delete;
    KWTwitterEngine& operator=(const KWTwitterEngine&) = delete;

    static std::string version() { return "1.0.8"; }

    void setClientName(std::string name, std::string version, std::string url, std::string token);
    const std::string& clientName() const { return m_clientName; }
    const std::string& clientVersion() const { return m_clientVersion; }
    const std::string& clientURL() const { return m_clientURL; }
    const std::string& clientSourceToken() const { return m_clientSourceToken; }
    // Host and base path without scheme; empty restores the default.
    void setAPIDomain(const std::string& domain);
    const std::string& APIDomain() const { return m_APIDomain; }
    bool usesSecureConnection() const { return m_secureConnection; }
    void setUsesSecureConnection(bool secure) { m_secureConnection = secure; }
    bool clearsCookies() const { return m_clearsCookies; }
    void setClearsCookies(bool clears) { m_clearsCookies = clears; }
    // 25 s unless changed; bounds each whole exchange.
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }

    void setConsumerKey(std::string key, std::string secret);
    const std::string& consumerKey() const { return m_consumerKey; }
    const std::string& consumerSecret() const { return m_consumerSecret; }
    void setAccessToken(std::optional<OAToken> token) { m_accessToken = std::move(token); }
    const std::optional<OAToken>& accessToken() const { return m_accessToken; }

    // Basic authentication. Replacing both, with clearsCookies on, first drops the cookies the
    // shared store holds for the API domain (over either scheme).
    const std::optional<std::string>& username() const { return m_username; }
    const std::optional<std::string>& password() const { return m_password; }
    void setUsername(std::optional<std::string> username) { m_username = std::move(username); }
    void setUsername(std::optional<std::string> username, std::optional<std::string> password);

    size_t numberOfConnections() const { return m_connections.size(); }
    std::vector<std::string> connectionIdentifiers() const;
    void closeConnection(const std::string& identifier);
    void closeAllConnections();

    // Every call below returns the new request's identifier, or nothing when a required
    // argument is absent or no request could be started; an empty one is sent as it is. A user
    // name goes into a path as one escaped segment.

    // Status update.
    std::optional<std::string> sendUpdate(const std::optional<std::string>& text);
    std::optional<std::string> sendUpdate(const std::optional<std::string>& text, uint64_t inReplyTo);
    std::optional<std::string> sendUpdate(const std::optional<std::string>& text, double latitude,
                                          double longitude);
    std::optional<std::string> sendUpdate(const std::optional<std::string>& text, uint64_t inReplyTo,
                                          double latitude, double longitude);

    // Timelines and single statuses, as statusesReceived. Ids and counts of 0 are left out.
    std::optional<std::string> getPublicTimeline();
    // The forms without a maximum id (or without any id) ask for none.
    std::optional<std::string> getHomeTimeline(uint64_t sinceID, int page, int count);
    std::optional<std::string> getHomeTimeline(uint64_t sinceID, uint64_t maxID, int page, int count);
    std::optional<std::string> getFollowedTimeline(uint64_t sinceID, int page, int count);
    std::optional<std::string> getFollowedTimeline(uint64_t sinceID, uint64_t maxID, int page, int count);
    std::optional<std::string> getUserTimelineFor(const std::optional<std::string>& user, uint64_t sinceID,
                                                  int page, int count);
    std::optional<std::string> getUserTimelineFor(const std::optional<std::string>& user, uint64_t sinceID,
                                                  uint64_t maxID, int page, int count);
    std::optional<std::string> getReplies(int page);
    std::optional<std::string> getReplies(uint64_t sinceID, int page, int count);
    std::optional<std::string> getReplies(uint64_t sinceID, uint64_t maxID, int page, int count);
    std::optional<std::string> getUpdate(uint64_t updateID);
    std::optional<std::string> sendRetweet(uint64_t updateID);
    std::optional<std::string> deleteUpdate(uint64_t updateID);
    std::optional<std::string> getFavoriteUpdatesFor(const std::optional<std::string>& user, int page);
    std::optional<std::string> markUpdateAsFavorite(uint64_t updateID, bool favorite);

    // Users, as userInfoReceived.
    std::optional<std::string> getFeaturedUsers();
    std::optional<std::string> getRecentlyUpdatedFriendsFor(const std::optional<std::string>& user, int page);
    std::optional<std::string> getFollowersIncludingCurrentStatus(bool includeStatus);
    std::optional<std::string> getUserInformationFor(const std::optional<std::string>& user);
    std::optional<std::string> getBulkUserInformationFor(const std::vector<uint64_t>& userIDs);
    std::optional<std::string> getUserInformationForEmail(const std::optional<std::string>& email);
    std::optional<std::string> checkUserCredentials();
    std::optional<std::string> enableUpdatesFor(const std::optional<std::string>& user);
    std::optional<std::string> disableUpdatesFor(const std::optional<std::string>& user);
    std::optional<std::string> enableNotificationsFor(const std::optional<std::string>& user);
    std::optional<std::string> disableNotificationsFor(const std::optional<std::string>& user);
    std::optional<std::string> block(const std::optional<std::string>& user);
    std::optional<std::string> unblock(const std::optional<std::string>& user);
    // The location is cut to 30 UTF-16 units; an empty or missing device is "none".
    std::optional<std::string> setLocation(const std::optional<std::string>& location);
    std::optional<std::string> setNotificationsDeliveryMethod(const std::optional<std::string>& method);

    // Direct messages, as directMessagesReceived; the text is cut to 140 UTF-16 units.
    std::optional<std::string> getDirectMessages(uint64_t sinceID, int page);
    std::optional<std::string> getDirectMessages(uint64_t sinceID, uint64_t maxID, int page, int count);
    std::optional<std::string> getSentDirectMessages(uint64_t sinceID, int page);
    std::optional<std::string> getSentDirectMessages(uint64_t sinceID, uint64_t maxID, int page, int count);
    std::optional<std::string> sendDirectMessage(const std::optional<std::string>& text,
                                                 const std::optional<std::string>& user);
    std::optional<std::string> deleteDirectMessage(uint64_t messageID);

    // One-dictionary replies, as miscInfoReceived.
    std::optional<std::string> isUser(const std::optional<std::string>& userA,
                                      const std::optional<std::string>& userB);
    std::optional<std::string> getRateLimitStatus();
    std::optional<std::string> testService();
    std::optional<std::string> getDowntimeSchedule();

    // Id lists, as socialGraphInfoReceived; nothing for a cursor of 0 or an empty user name.
    std::optional<std::string> getFriendIDsFor(const std::optional<std::string>& user, int64_t cursor);
    std::optional<std::string> getFollowerIDsFor(const std::optional<std::string>& user, int64_t cursor);

    // A user's lists, as userListsReceived.
    std::optional<std::string> getListsForUser(const std::optional<std::string>& user);
    std::optional<std::string> createListForUser(const std::optional<std::string>& user,
                                                 const std::optional<std::string>& name,
                                                 const ListOptions& options);
    std::optional<std::string> updateListForUser(const std::optional<std::string>& user, uint64_t listID,
                                                 const ListOptions& options);
    std::optional<std::string> getListForUser(const std::optional<std::string>& user, uint64_t listID);

    // Account calls whose reply body is not read: the outcome alone tells.
    std::optional<std::string> endUserSession();
    std::optional<std::string> setProfileImageWithImageAtPath(const std::string& path);
    std::optional<std::string>
    setProfileBackgroundImageWithImageAtPath(const std::string& path,
                                             const std::optional<std::string>& title);

    // Any picture by its absolute http(s) address, unsigned and without the engine's headers;
    // as imageReceived. Only PNG pictures can be read here.
    std::optional<std::string> getImageAtURL(const std::optional<std::string>& url);

    // Exchanges a user's name and password for an access token, as accessTokenReceived.
    std::optional<std::string> getXAuthAccessTokenForUsername(const std::optional<std::string>& username,
                                                              const std::optional<std::string>& password);

    // The first `limit` UTF-16 units of the precomposed text, never ending inside a surrogate pair.
    static std::string truncatedUTF16(const std::string& utf8, size_t limit);
    // The same cut without composing.
    static std::string cutUTF16(const std::string& utf8, size_t limit);
    // A new formatter of HTTP dates; the two conversions below go through one.
    static KWTwitterHTTPDateFormatter _HTTPDateFormatter();
    static std::optional<platform::Date> _HTTPToDate(const std::string& text);
    static std::string _dateToHTTP(platform::Date date);
    // Percent-escaping of query values: everything but unreserved characters.
    static std::string _encodeString(const std::string& text);
    // `base` followed by "name=value" of each pair, values escaped, in the given order, joined by
    // "&"; "?" before the first pair only when prefixed.
    static std::string _queryStringWithBase(const std::optional<std::string>& base, const Parameters& params,
                                            bool prefixed);
    // Any call of the interface: the query (not for POST) from `params`, whose "Content-Type", when
    // present, is the request's content type instead of a parameter; the body for POST.
    std::optional<std::string> _sendRequestWithMethod(const std::string& method, const std::string& path,
                                                      const Parameters& params,
                                                      const std::optional<std::string>& body, int requestType,
                                                      int responseType);

    // One running request (KWTwitterConnection.h).
    struct Connection;

private:
    std::unique_ptr<Connection> _baseRequestWithMethod(const std::string& method, const std::string& path,
                                                       const Parameters& params, int requestType,
                                                       int responseType);
    std::optional<std::string> _sendRequest(std::unique_ptr<Connection> connection);
    std::optional<std::string> _sendDataRequestWithMethod(const std::string& method, const std::string& path,
                                                          const Parameters& params,
                                                          const std::string& filePath, int requestType,
                                                          int responseType);
    std::optional<std::string> _timeline(const std::string& path, uint64_t sinceID, uint64_t maxID, int page,
                                         int count, int requestType, int responseType);
    std::optional<std::string> _userCall(const std::string& method, const std::string& pathFormat,
                                         const std::optional<std::string>& user, int requestType,
                                         int responseType);
    std::optional<std::string> _idList(const char* base, const std::optional<std::string>& user,
                                       int64_t cursor, int requestType);
    // True when the request was sent again with the credentials.
    bool answerChallenge(Connection& entry, const sharenet::HTTPURLResponse& response);
    bool credentialsMayGoTo(const std::string& url) const;
    Connection* find(sharenet::URLConnection& connection);
    void dropFinished(sharenet::URLConnection& current);
    void fail(const std::string& identifier, const KWTwitterError& error, bool cancel);
    void finish(const std::string& identifier, bool cancel);
    void deliverParsed(Connection& entry);
    // A reply's readers tell here: the data call of its kind, or only a log line when it could not
    // be read (the request has already been told as succeeded).
    void parsingSucceededForRequest(const std::string& identifier, int responseType,
                                    const std::vector<platform::Dictionary>& parsedObjects) override;
    void parsingFailedForRequest(const std::string& identifier, int responseType,
                                 const platform::Error& error) override;

    void didReceiveResponse(sharenet::URLConnection&, const sharenet::HTTPURLResponse&) override;
    void didReceiveData(sharenet::URLConnection&, const std::string&) override;
    void didFailWithError(sharenet::URLConnection&, const platform::Error&) override;
    void didFinishLoading(sharenet::URLConnection&) override;

    KWTwitterEngineDelegate* m_delegate;
    std::map<std::string, std::unique_ptr<Connection>> m_connections;
    std::vector<std::unique_ptr<Connection>> m_finished;
    std::vector<std::unique_ptr<sharenet::URLConnection>> m_retired;
    std::string m_clientName = "KWTwitterEngine";
    std::string m_clientVersion = "1.0";
    std::string m_clientURL = "http://zirezudiz.invalid/twitter-engine";
    std::string m_clientSourceToken = "kwtwitterengine";
    std::string m_APIDomain;
    bool m_secureConnection = true;
    bool m_clearsCookies = false;
    double m_timeoutInterval = 25.0;
    std::string m_consumerKey;
    std::string m_consumerSecret;
    std::optional<OAToken> m_accessToken;
    std::optional<std::string> m_username;
    std::optional<std::string> m_password;
};

// A copy of the pairs without any of key `key`; the pairs themselves when no key is given.
KWTwitterEngine::Parameters KWTE_dictionaryByRemovingObjectForKey(const KWTwitterEngine::Parameters& params,
                                                                  const std::optional<std::string>& key);
