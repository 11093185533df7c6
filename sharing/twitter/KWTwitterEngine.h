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
// Every request ends with exactly one of requestSucceeded and requestFailed: an HTTP status of
// 400 or more or a transport failure fails it; otherwise it succeeded, and a reply that then
// does not parse is logged as a warning rather than told as a second, contrary outcome.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "sharing/net/URLConnection.h"
#include "sharing/oauth/OAToken.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KWTwitterEngineDelegate {
public:
    virtual ~KWTwitterEngineDelegate() = default;
    virtual void requestSucceeded(const std::string& identifier) = 0;
    virtual void requestFailed(const std::string& identifier, const platform::Error& error) = 0;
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
};

class KWTwitterEngine : private sharenet::URLConnectionDelegate {
public:
    // The service's address (scheme, host and optional port), from the bundle's settings.
    static std::string defaultAPIAddress();

    explicit KWTwitterEngine(KWTwitterEngineDelegate* delegate);
    ~KWTwitterEngine() override;
    KWTwitterEngine(const KWTwitterEngine&) = delete;
    KWTwitterEngine& operator=(const KWTwitterEngine&) = delete;

    static std::string version() { return "1.0.8"; }

    void setClientName(std::string name, std::string version, std::string url, std::string token);
    const std::string& clientName() const { return m_clientName; }
    const std::string& clientSourceToken() const { return m_clientSourceToken; }
    // Host and base path without scheme; empty restores the default.
    void setAPIDomain(const std::string& domain);
    const std::string& APIDomain() const { return m_APIDomain; }
    bool usesSecureConnection() const { return m_secureConnection; }
    void setUsesSecureConnection(bool secure) { m_secureConnection = secure; }

    void setConsumerKey(std::string key, std::string secret);
    const std::string& consumerKey() const { return m_consumerKey; }
    const std::string& consumerSecret() const { return m_consumerSecret; }
    void setAccessToken(std::optional<OAToken> token) { m_accessToken = std::move(token); }
    const std::optional<OAToken>& accessToken() const { return m_accessToken; }

    size_t numberOfConnections() const { return m_connections.size(); }
    std::vector<std::string> connectionIdentifiers() const;
    void closeConnection(const std::string& identifier);
    void closeAllConnections();

    // Nothing when the text is missing or no request could be started.
    std::optional<std::string> sendUpdate(const std::optional<std::string>& text);
    std::optional<std::string> sendUpdate(const std::optional<std::string>& text, uint64_t inReplyTo);
    std::optional<std::string> sendUpdate(const std::optional<std::string>& text, uint64_t inReplyTo,
                                          double latitude, double longitude);

    // Timelines and single statuses; the replies arrive as statusesReceived. Ids and counts of 0
    // are left out. A user name goes into the path as one escaped segment.
    std::optional<std::string> getPublicTimeline();
    std::optional<std::string> getHomeTimeline(uint64_t sinceID, uint64_t maxID, int page, int count);
    std::optional<std::string> getFollowedTimeline(uint64_t sinceID, uint64_t maxID, int page, int count);
    std::optional<std::string> getUserTimelineFor(const std::optional<std::string>& user, uint64_t sinceID,
                                                  uint64_t maxID, int page, int count);
    std::optional<std::string> getReplies(uint64_t sinceID, uint64_t maxID, int page, int count);
    std::optional<std::string> getUpdate(uint64_t updateID);
    std::optional<std::string> sendRetweet(uint64_t updateID);
    std::optional<std::string> deleteUpdate(uint64_t updateID);
    std::optional<std::string> getFavoriteUpdatesFor(const std::optional<std::string>& user, int page);
    std::optional<std::string> markUpdateAsFavorite(uint64_t updateID, bool favorite);

    // Users and direct messages; the replies arrive as userInfoReceived, directMessagesReceived.
    std::optional<std::string> getUserInformationFor(const std::optional<std::string>& user);
    std::optional<std::string> checkUserCredentials();
    std::optional<std::string> getDirectMessages(uint64_t sinceID, uint64_t maxID, int page, int count);
    std::optional<std::string> sendDirectMessage(const std::optional<std::string>& text,
                                                 const std::optional<std::string>& user);
    // As miscInfoReceived and socialGraphInfoReceived; nothing for a cursor of 0.
    std::optional<std::string> getRateLimitStatus();
    std::optional<std::string> getFriendIDsFor(const std::optional<std::string>& user, int64_t cursor);

    // The first `limit` UTF-16 units of the precomposed text, never ending inside a surrogate pair.
    static std::string truncatedUTF16(const std::string& utf8, size_t limit);
    // The same cut without composing.
    static std::string cutUTF16(const std::string& utf8, size_t limit);
    // Percent-escaping of query values: everything but unreserved characters.
    static std::string _encodeString(const std::string& text);

private:
    struct Connection;
    std::optional<std::string>
    _sendRequestWithMethod(const std::string& method, const std::string& path,
                           const std::vector<std::pair<std::string, std::string>>& params,
                           const std::optional<std::string>& body, int requestType, int responseType);
    std::optional<std::string> _timeline(const std::string& path, uint64_t sinceID, uint64_t maxID, int page,
                                         int count, int requestType, int responseType);
    Connection* find(sharenet::URLConnection& connection);
    void dropFinished(sharenet::URLConnection& current);
    void finish(const std::string& identifier, bool cancel);

    void didReceiveResponse(sharenet::URLConnection&, const sharenet::HTTPURLResponse&) override;
    void didReceiveData(sharenet::URLConnection&, const std::string&) override;
    void didFailWithError(sharenet::URLConnection&, const platform::Error&) override;
    void didFinishLoading(sharenet::URLConnection&) override;

    KWTwitterEngineDelegate* m_delegate;
    std::map<std::string, std::unique_ptr<Connection>> m_connections;
    std::vector<std::unique_ptr<Connection>> m_finished;
    std::string m_clientName = "KWTwitterEngine";
    std::string m_clientVersion = "1.0";
    std::string m_clientURL = "http://zirezudiz.invalid/twitter-engine";
    std::string m_clientSourceToken = "kwtwitterengine";
    std::string m_APIDomain;
    bool m_secureConnection = true;
    std::string m_consumerKey;
    std::string m_consumerSecret;
    std::optional<OAToken> m_accessToken;
};
