#pragma once

// The application's handle on Facebook: the application id, the access token and its expiry,
// sign-in through the Facebook application or the browser, the return URL that sign-in opens
// in this application, Graph and REST requests that carry the token, a token extension at most
// once a day, and log-out. It keeps nothing on disk; the caller stores token and expiry.
//
// Every sign-in carries a new random "state"; a return URL is accepted only while a sign-in
// waits and only with that state, so another program cannot plant its own token by opening our
// return address.

#include "platform/foundation/Date.h"
#include "sharing/facebook/FBDialog.h"
#include "sharing/facebook/FBFrictionlessRequestSettings.h"
#include "sharing/facebook/FBRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class FBSessionDelegate {
public:
    virtual ~FBSessionDelegate() = default;
    virtual void fbDidLogin() {}
    virtual void fbDidNotLogin(bool /*cancelled*/) {}
    virtual void fbDidExtendToken(const std::string& /*accessToken*/, platform::Date /*expiresAt*/) {}
    virtual void fbDidLogout() {}
    virtual void fbSessionInvalidated() {}
};

class Facebook : private FBRequestDelegate, private FBLoginDialogDelegate {
public:
    Facebook(std::string appId, FBSessionDelegate* delegate,
             std::optional<std::string> urlSchemeSuffix = std::nullopt);
    ~Facebook() override;
    Facebook(const Facebook&) = delete;
    Facebook& operator=(const Facebook&) = delete;

    // The application id and service addresses from the bundle's settings.
    static std::string defaultAppId();
    static std::string graphBaseURL();
    static std::string restBaseURL();
    static std::string dialogBaseURL();
    static std::string loginCookieURL();

    void authorize(const std::vector<std::string>& permissions);
    bool handleOpenURL(const std::string& url);
    bool isSessionValid() const;
    // Nothing when the request could not be started. The caller's parameters come back with those
    // every request carries ("format", "sdk", "sdk_version" and, while the session is valid,
    // "access_token"). The shorter forms ask with "GET", the shortest with no parameters of its own.
    FBRequest* requestWithGraphPath(const std::string& path, FBRequest::Params& params,
                                    const std::string& httpMethod, FBRequestDelegate* delegate);
    FBRequest* requestWithGraphPath(const std::string& path, FBRequest::Params& params,
                                    FBRequestDelegate* delegate);
    FBRequest* requestWithGraphPath(const std::string& path, FBRequestDelegate* delegate);
    // The REST method named by the "method" parameter (taken out of them), as a GET; without one
    // nothing is requested.
    FBRequest* requestWithParams(FBRequest::Params params, FBRequestDelegate* delegate);
    FBRequest* requestWithMethodName(const std::string& methodName, FBRequest::Params& params,
                                     const std::string& httpMethod, FBRequestDelegate* delegate);
    void logout();
    void logout(FBSessionDelegate* delegate);

    // A web dialog of the service ("feed", "apprequests", ... or "oauth", the sign-in page),
    // shown over the application; it replaces the dialog shown before. The caller's parameters
    // come back completed with what the service needs.
    void dialog(const std::string& action, FBDialogDelegate* delegate);
    void dialog(const std::string& action, FBRequest::Params& params, FBDialogDelegate* delegate);
    FBDialog* fbDialog() const { return m_fbDialog.get(); }

    // Application requests to recipients that already had one need no confirming dialog.
    void enableFrictionlessRequests();
    void reloadFrictionlessRecipientCache();
    bool isFrictionlessRequestsEnabled() const { return m_frictionlessRequestSettings.enabled(); }
    bool isFrictionlessEnabledForRecipient(const std::string& fbid) const;
    // Ids as strings or numbers; any other kind is the caller's error.
    platform::Expected<bool> isFrictionlessEnabledForRecipients(const platform::Array& fbids) const;

    std::string getOwnBaseUrl() const;
    static FBRequest::Params parseURLParams(const std::string& query);
    size_t requestCount() const { return m_requests.size(); }
    FBLoginDialog* loginDialog() const { return m_loginDialog.get(); }
    FBFrictionlessRequestSettings& frictionlessRequestSettings() { return m_frictionlessRequestSettings; }
    bool isExtendingAccessToken() const { return m_isExtendingAccessToken; }

    std::optional<std::string> accessToken;
    std::optional<platform::Date> expirationDate;
    FBSessionDelegate* sessionDelegate;
    std::string appId;
    std::optional<std::string> urlSchemeSuffix;
    std::vector<std::string> permissions;

private:
    void authorizeWithFBAppAuth(bool tryFBAppAuth, bool trySafariAuth);
    void showLoginDialog(const std::string& url, FBRequest::Params params);
    FBRequest* openUrl(const std::string& url, FBRequest::Params& params, const std::string& httpMethod,
                       FBRequestDelegate* delegate);
    void requestStateChanged(FBRequest& request);
    bool shouldExtendAccessToken() const;
    void extendAccessTokenIfNeeded();
    void invalidateSession();
    void fbDialogLogin(const std::string& token, std::optional<platform::Date> expirationDate) override;
    void fbDialogNotLogin(bool cancelled) override;
    void didLoad(FBRequest&, const platform::Value& result) override;
    void didFailWithError(FBRequest&, const platform::Error&) override;

    FBFrictionlessRequestSettings m_frictionlessRequestSettings;
    std::unique_ptr<FBLoginDialog> m_loginDialog;
    std::unique_ptr<FBDialog> m_fbDialog;
    std::vector<std::unique_ptr<FBRequest>> m_requests;
    std::vector<std::unique_ptr<FBRequest>> m_finished;
    bool m_isExtendingAccessToken = false;
    FBRequest* m_requestExtendingAccessToken = nullptr;
    platform::Date m_lastAccessTokenUpdate;
    // The state sent with the sign-in that waits for its return; none when nothing waits.
    std::optional<std::string> m_pendingState;
};
