#pragma once

// A loopback peer that plays the Twitter and Facebook endpoints the share object uses, on
// 127.0.0.1 only. It checks what it receives with its own code: every OAuth signature is
// recomputed here (RFC 5849, HMAC-SHA1 through OpenSSL) and a wrong one is answered 401; the
// Facebook feed post must be a multipart/form-data body, which the HTTP server's reader only
// accepts with its closing delimiter (400 otherwise).
//
//   SocialPeer peer;                          // listens on a free port
//   writeBundle(peer.address());              // point the application at it
//   peer.override("/oauth/request_token", {500, "boom"});
//   peer.hang("/1/statuses/update.xml");       // never answers until released or stopped
//
// Twitter: POST /oauth/request_token, POST /oauth/access_token (also the renewal by session handle), POST
// /1/statuses/update.xml, POST /1/account/update_profile_image.xml (multipart), GET /1/statuses/... and
// /1/favorites..., POST /1/statuses/destroy|retweet/<id>.xml and /1/favorites/create|destroy/<id>.xml, and
// the rest of the REST catalogue (users, friendships, notifications, blocks, direct messages, account, help,
// id lists, lists; SocialPeerTwitter.cpp), xAuth on /oauth/access_token, and pictures under GET /images/ (404
// unless a test sets one). Facebook: GET /dialog/oauth|feed|apprequests, POST /graph/me/feed, GET
// /graph/me/apprequestformerrecipients, GET /method/auth.extendSSOAccessToken.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace sharetest {

class SocialPeer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
    };
    struct Received {
        std::string method;
        std::string path;
        std::string target;
        std::string authorization;
        std::string contentType;
        std::string body;
        // The OAuth signature checked out (Twitter endpoints only).
        bool signatureValid = false;
        // Form or multipart fields, decoded.
        std::map<std::string, std::string> fields;
    };

    // The peer's credentials, fixed so tests and the README's run can name them.
    static constexpr const char* kRequestToken = "req-token-7Hq";
    static constexpr const char* kRequestSecret = "req-secret-p2X";
    static constexpr const char* kVerifier = "verifier-K4m";
    static constexpr const char* kAccessToken = "12345-access-Zt9";
    static constexpr const char* kAccessSecret = "access-secret-Wq3";
    // The session the access token belongs to, for its renewal (the session extension).
    static constexpr const char* kSessionHandle = "session-Hd5";
    static constexpr const char* kFacebookToken = "fb-token-Ab9";
    // The user's own name and password, for basic authentication and the xAuth exchange.
    static constexpr const char* kUserName = "walker";
    static constexpr const char* kUserPassword = "pass word:&1";

    SocialPeer(std::string consumerKey, std::string consumerSecret, int port = 0);
    ~SocialPeer();
    SocialPeer(const SocialPeer&) = delete;
    SocialPeer& operator=(const SocialPeer&) = delete;

    std::string address() const;
    // 0 when the port could not be bound; bindError() says why.
    int port() const { return m_port; }
    const std::string& bindError() const { return m_bindError; }

    // Replaces the endpoint's answer (after the checks), or makes it never answer.
    void override(const std::string& path, Reply reply);
    // Answers the path's next request alone with `reply` (after the checks).
    void overrideOnce(const std::string& path, Reply reply);
    void hang(const std::string& path);
    void release();

    std::vector<Received> received() const;
    size_t count(const std::string& path) const;

    // What the peer records of a request, with the fields given.
    static Received receivedFrom(const httplib::Request& request, std::map<std::string, std::string> fields);

    // The peer's own check of a signed request, exposed for the tests of the check itself.
    static bool verifySignature(const std::string& method, const std::string& url,
                                const std::string& authorization,
                                const std::map<std::string, std::string>& extraParams,
                                const std::string& consumerKey, const std::string& consumerSecret,
                                const std::string& tokenSecret,
                                std::map<std::string, std::string>* oauthFields = nullptr);

private:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    std::optional<Reply> takeOverride(const std::string& path);
    // Waits while the path hangs, then answers with its override or `fallback`.
    void answerWith(const std::string& path, httplib::Response& response, Reply fallback);
    // A REST call signed with the access token, or with the user's basic credentials; anything
    // else is refused with a Basic challenge.
    Handler apiHandler(Reply good);
    // The xAuth form of the access-token step; false when the request is not one.
    bool answerXAuth(const httplib::Request& request, httplib::Response& response);
    // The renewal of the access token by its session handle; false when the request is not one.
    bool answerRenewal(const httplib::Request& request, httplib::Response& response);
    // Records an access-token request and answers it with the access token and `more` when
    // accepted, or refuses it; true (the request is answered).
    bool grantAccess(const httplib::Request& request, Received got, bool accepted, const std::string& more,
                     httplib::Response& response);
    void addTwitterCatalogue();
    void record(Received received);

    std::string m_consumerKey;
    std::string m_consumerSecret;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_bindError;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_releasedFlag = false;
    std::map<std::string, Reply> m_overrides;
    std::map<std::string, Reply> m_onceOverrides;
    std::map<std::string, bool> m_hanging;
    std::vector<Received> m_received;
};

} // namespace sharetest
