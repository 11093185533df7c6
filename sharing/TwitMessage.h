#pragma once

// The one share object: screens store a text with setMessage, show their share sheet and hand
// the text to updateTwitter, updateFacebook and/or updateEmail. It also runs the Twitter sign-in
// (OAuth 1.0a: request token, the browser, the callback, access token) and the Facebook
// sign-in, and keeps the resulting tokens in Config (which keeps them in the keychain). The
// shell creates one at start-up and forwards the URLs opened in the application to it.
//
//   share.setMessage(text);
//   share.updateTwitter(share.getMessage());   // alerts when not configured
//   share.loginWitDelegate(this, &MoreController::twitterLoginFinihed);
//
// Network activity: every network step posts pushNetworkIndicatorStack when it starts and
// exactly one popNetworkIndicatorStack when it ends, whichever way it ends. Failures are shown
// as alerts with one dismiss button. Main thread only.

#include "platform/foundation/Expected.h"
#include "platform/mail/MailComposeViewController.h"
#include "sharing/facebook/Facebook.h"
#include "sharing/net/URLConnection.h"
#include "sharing/oauth/OAToken.h"
#include "sharing/twitter/KWTwitterEngine.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class Config;
namespace platform {
class AlertView;
}

class TwitMessage : public KWTwitterEngineDelegate,
                    public FBSessionDelegate,
                    public FBRequestDelegate,
                    public platform::MailComposeViewControllerDelegate,
                    private sharenet::URLConnectionDelegate {
public:
    explicit TwitMessage(Config& config);
    ~TwitMessage() override;
    TwitMessage(const TwitMessage&) = delete;
    TwitMessage& operator=(const TwitMessage&) = delete;

    void deInit() {}

    void setMessage(const std::string& message) { twitMessage = message; }
    // The text last stored; none before the first setMessage.
    const std::optional<std::string>& getMessage() const { return twitMessage; }
    bool isTwitterConfigured() const;
    bool isFacebookConfigured() const;

    // E-mail.
    void updateEmail(const std::optional<std::string>& text);
    void didFinishWithResult(platform::MailComposeViewController& controller,
                             platform::MailComposeResult result, const platform::Error* error) override;

    // Twitter.
    void updateTwitter(const std::optional<std::string>& text);
    // The delegate and its argument-less method, told once when the request-token step ends.
    void loginWitDelegate(std::function<void()> loginDone);
    template <typename T> void loginWitDelegate(T* delegate, void (T::*selector)()) {
        loginWitDelegate([delegate, selector] { (delegate->*selector)(); });
    }
    void cancelTwitterLogin();
    void storeWebToken(const std::string& url);
    void setTwitterEngine(std::unique_ptr<KWTwitterEngine> engine) { twitterEngine = std::move(engine); }

    // Facebook.
    void updateFacebook(const std::optional<std::string>& text);
    void loginFacebook();
    void logoutFacebook();
    void storeFacebookToken(const std::string& url);

    // The Twitter sign-in's steps, time-outs and resets.
    void getRequestTokenWithKey(const std::string& key, const std::string& secret);
    void getAccessTokenWithKey(const std::string& key, const std::string& secret, const OAToken& webToken,
                               const std::string& verifier);
    void getRequestBackgroundTimeExpired();
    void getAccessBackgroundTimeExpired();
    void getRequestTokenCancel();
    void getRequestTokenReset();
    void getAccessTokenCancel();
    void getAccessTokenReset();
    // The time-out of one post.
    void postBackgroundTimeExpired(const FBRequest* post);

    // KWTwitterEngineDelegate.
    void requestSucceeded(const std::string& identifier) override;
    void requestFailed(const std::string& identifier, const KWTwitterError& error) override;
    void connectionFinished(const std::string& identifier) override;
    // FBSessionDelegate.
    void fbDidLogin() override;
    void fbDidNotLogin(bool cancelled) override;
    void fbDidExtendToken(const std::string& accessToken, platform::Date expiresAt) override;
    void fbDidLogout() override;
    void fbSessionInvalidated() override;
    // FBRequestDelegate.
    void requestLoading(FBRequest& request) override;
    void didLoad(FBRequest& request, const platform::Value& result) override;
    void didFailWithError(FBRequest& request, const platform::Error& error) override;

    // The consumer and the callback address of the Twitter sign-in.
    static std::string consumerKey();
    static std::string consumerSecret();
    static std::string callbackURL() { return "kzstepcounter://twitter/"; }
    enum class TwitterSignIn { Idle, RequestTokenPending, InBrowser, AccessTokenPending };
    TwitterSignIn twitterSignInState() const;

    std::optional<std::string> twitMessage;
    Config& config;
    std::unique_ptr<KWTwitterEngine> twitterEngine;
    // Posts that raised the network indicator and have not yet told their outcome.
    std::set<std::string> postsInFlight;
    std::unique_ptr<sharenet::URLConnection> getRequestTokenConnection;
    std::optional<std::string> getRequestTokenResponseData;
    std::unique_ptr<sharenet::URLConnection> getAccessTokenConnection;
    std::optional<std::string> getAccessTokenResponseData;
    std::function<void()> loginDelegate;
    std::unique_ptr<Facebook> facebook;
    FBRequest* postRequest = nullptr;
    std::unique_ptr<platform::MailComposeViewController> mailComposer;
    // Sign-in returns handed over by the shell, whether taken or dropped.
    size_t twitterReturnsReceived = 0;
    size_t facebookReturnsReceived = 0;

    // The Facebook request's own response call, beside the connection's below.
    using FBRequestDelegate::didReceiveResponse;

private:
    void alert(const std::string& title, const std::string& message, const std::string& button);
    void callLoginDelegate();
    void createTwitterEngine();
    void createFacebook();
    int beginTask(int& slot, std::function<void()> expired);
    void endTask(int& slot);
    void endPostTask(const FBRequest* post);
    void timeOutNotice(const std::string& textKey);
    void requestTokenFinished(const std::string& body);
    void accessTokenFinished(const std::string& body);

    void didReceiveResponse(sharenet::URLConnection&, const sharenet::HTTPURLResponse&) override;
    void didReceiveData(sharenet::URLConnection&, const std::string&) override;
    void didFailWithError(sharenet::URLConnection&, const platform::Error&) override;
    void didFinishLoading(sharenet::URLConnection&) override;

    int getRequestTokenTaskId = 0;
    int getAccessTokenTaskId = 0;
    // The background task of each post in flight: posts may overlap, and one that ends, fails as
    // it starts or runs out of time must not end another's task.
    std::map<const FBRequest*, int> postTasks;
    // The temporary credentials of a sign-in in the browser; the secret signs the access step.
    std::optional<OAToken> m_requestToken;
    bool m_requestStepPushed = false;
    bool m_accessStepPushed = false;
    std::vector<std::unique_ptr<platform::AlertView>> m_alerts;
};
