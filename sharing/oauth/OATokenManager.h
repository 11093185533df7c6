#pragma once

// Queues OAuth calls and gets the tokens they need: the request token, the user's
// authorisation in the browser (the callback comes back through authorizedToken), the access
// token, and its renewal when the service says it has expired. Tokens are kept between runs
// (OAToken's stored form, under the base address as provider name). Calls run one at a time,
// in order, on the main run loop.
//
//   OATokenManager manager(consumer, std::nullopt, "https://api.example/oauth/", "", "app://oauth", this);
//   manager.fetchData(url, "POST", params, {}, [](const std::string& body) { ... });
//   ...
//   manager.authorizedToken(tokenFromCallback, verifierFromCallback);

#include "sharing/oauth/OACall.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OATokenManager;

class OATokenManagerDelegate {
public:
    virtual ~OATokenManagerDelegate() = default;
    // False stops the token request (nothing is sent; the calls stay queued).
    virtual bool tokenManagerNeedsToken(OATokenManager&) { return true; }
    // True drops the call.
    virtual bool tokenManagerFailedCallWithProblem(OATokenManager&, OACall&, const OAProblem&) = 0;
    // The call is dropped. No error when a reply came back with a failing status, or when a
    // token step it waited for failed.
    virtual void tokenManagerFailedCallWithError(OATokenManager&, OACall&, const platform::Error*) = 0;
};

class OATokenManager : private OACallDelegate {
public:
    using Finished = std::function<void(const std::string& body)>;

    // The manager keeps its own copy of the consumer (a key and a secret).
    OATokenManager(const OAConsumer& consumer, std::optional<OAToken> token, std::string oauthBase,
                   std::string realm, std::string callback, OATokenManagerDelegate* delegate);
    ~OATokenManager() override;
    OATokenManager(const OATokenManager&) = delete;
    OATokenManager& operator=(const OATokenManager&) = delete;

    void fetchData(const std::string& url, const std::string& method,
                   std::vector<OARequestParameter> parameters, std::map<std::string, OAAttachment> files,
                   Finished finished);
    // The shorter forms leave out what they do not name; the one with files and no method posts.
    void fetchData(const std::string& url, const std::string& method,
                   std::vector<OARequestParameter> parameters, Finished finished) {
        fetchData(url, method, std::move(parameters), {}, std::move(finished));
    }
    void fetchData(const std::string& url, std::vector<OARequestParameter> parameters,
                   std::map<std::string, OAAttachment> files, Finished finished) {
        fetchData(url, "POST", std::move(parameters), std::move(files), std::move(finished));
    }
    void fetchData(const std::string& url, Finished finished) {
        fetchData(url, {}, {}, {}, std::move(finished));
    }

    // The browser's callback: the token it names and its verifier. Only the request token we
    // hold (or later read back) is exchanged.
    void authorizedToken(const std::string& key, const std::string& verifier);

    void setAccessToken(std::optional<OAToken> token);
    const std::optional<OAToken>& accessToken() const { return m_acToken; }
    const std::optional<OAToken>& requestTokenHeld() const { return m_reqToken; }
    size_t queuedCalls() const { return m_calls.size(); }
    bool isDispatching() const { return m_isDispatching; }

private:
    struct Queued {
        std::unique_ptr<OACall> call;
        Finished finished;
    };

    void dispatch();
    void requestToken();
    void requestTokenReceived(const std::string& body);
    void exchangeToken();
    void accessTokenReceived(const std::string& body);
    void renewToken();
    void deleteSavedRequestToken();
    void performCall(OACall& call);
    void callFinished(OACall& call, const std::string& body);
    void tokenStepFailed(const platform::Error* error);
    void startTokenCall(const std::string& step, std::optional<OAToken> token,
                        std::vector<OARequestParameter> parameters,
                        void (OATokenManager::*received)(const std::string&));
    void dequeue(OACall& call);

    void callFailedWithProblem(OACall& call, const OAProblem& problem) override;
    void callFailedWithError(OACall& call, const platform::Error* error) override;

    std::string accessPrefix() const { return "access:" + m_realm; }
    std::string requestPrefix() const { return "request:" + m_realm; }

    const OAConsumer m_consumer;
    std::optional<OAToken> m_acToken;
    std::optional<OAToken> m_reqToken;
    std::optional<OAToken> m_initialToken;
    std::string m_authorizedTokenKey;
    std::string m_authorizedVerifier;
    std::string m_oauthBase;
    std::string m_realm;
    std::string m_callback;
    OATokenManagerDelegate* m_delegate;
    std::deque<Queued> m_calls;
    // The request-token or access-token exchange under way, if any.
    std::unique_ptr<OACall> m_tokenCall;
    bool m_isDispatching = false;
};
