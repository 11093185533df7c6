// The Facebook side of the share object: posting to the feed, sign-in and sign-out.

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "sharing/TwitMessage.h"

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

} // namespace

// Keeps an existing session, so callers may ask for one before each use.
void TwitMessage::createFacebook() {
    if (!facebook)
        facebook = std::make_unique<Facebook>(Facebook::defaultAppId(), this);
}

// Without a text this only prepares the session and posts nothing. The result of a post comes
// later, through didLoad or didFailWithError.
void TwitMessage::updateFacebook(const std::optional<std::string>& text) {
    // Config decides who is signed in: when it holds no token, a session still open is logged out
    // and the leftover expiry date goes too.
    if (!config.facebookAccessToken) {
        if (facebook)
            facebook->logout();
        config.facebookAccessTokenExpiration.reset();
    }
    if (!config.backgroundSupported) {
        alert("main__ Unsupported", localized("main__ Your device is not compatible with Facebook SDK"),
              "main__ Dismiss");
        return;
    }
    if (!isFacebookConfigured()) {
        alert("main__ Facebook is not configured", localized("main__ Please configure it using Settings"),
              "main__ Dismiss");
        return;
    }
    createFacebook();
    if (!text)
        return;
    // Copied before each post, because the session may have been created just now or hold an older
    // token than Config.
    facebook->accessToken = config.facebookAccessToken;
    facebook->expirationDate = config.facebookAccessTokenExpiration;
    FBRequest::Params params{{"api_key", facebook->appId}, {"message", *text}};
    platform::post(note::pushNetworkIndicatorStack);
    // The request is the running post from the moment it starts (requestLoading), so that one
    // failing while it starts ends as the post: its alert, the indicator and the post's end.
    postRequest = facebook->requestWithGraphPath("me/feed", params, "POST", this);
    if (!postRequest)
        return;
    const FBRequest* post = postRequest;
    // The return above for devices without background support means no such check is needed here.
    // Each post gets its own id, keyed by its request.
    postTasks[post] = platform::Application::shared().beginBackgroundTask(
        [this, post] { postBackgroundTimeExpired(post); });
}

void TwitMessage::endPostTask(const FBRequest* post) {
    const auto found = postTasks.find(post);
    // A post that fails while starting gets here before its task is stored, and one that timed out
    // gets here again when its answer comes. Both find no entry.
    if (found == postTasks.end())
        return;
    platform::Application::shared().endBackgroundTask(found->second);
    postTasks.erase(found);
}

void TwitMessage::requestLoading(FBRequest& request) {
    // The feed post is the only request told to the share object, and it starts loading only
    // from within updateFacebook.
    postRequest = &request;
}

void TwitMessage::didLoad(FBRequest& request, const platform::Value&) {
    platform::post(note::popNetworkIndicatorStack);
    endPostTask(&request);
    // With posts A and then B in flight, postRequest is B. A's answer pops its own push and ends
    // its own task above, but must not clear B.
    if (&request != postRequest)
        return;
    postRequest = nullptr;
}

void TwitMessage::didFailWithError(FBRequest& request, const platform::Error& error) {
    platform::post(note::popNetworkIndicatorStack);
    endPostTask(&request);
    if (&request != postRequest)
        return;
    alert("main__ Facebook update error", error.localizedDescription(), "main__ Dismiss");
    postRequest = nullptr;
}

// The request is not cancelled, only its background task ends; the indicator is popped later, when
// the request reports its outcome.
void TwitMessage::postBackgroundTimeExpired(const FBRequest* post) {
    timeOutNotice("RAZFacebook Background message post to Facebook timed out!\nTry to send message manually");
    endPostTask(post);
}

void TwitMessage::loginFacebook() {
    createFacebook();
    facebook->authorize({"read_stream", "publish_stream", "offline_access"});
}

void TwitMessage::storeFacebookToken(const std::string& url) {
    ++facebookReturnsReceived;
    // The URL may arrive before any session exists, so one is created to take it.
    createFacebook();
    facebook->handleOpenURL(url);
}

void TwitMessage::logoutFacebook() {
    createFacebook();
    config.facebookAccessToken.reset();
    config.facebookAccessTokenExpiration.reset();
    facebook->logout(this);
    // Posted after Config is cleared, so that listeners reading it find the account gone.
    platform::post(note::needUpdateSocialSettings);
}

void TwitMessage::fbDidLogin() {
    // From here Config holds the sign-in, and updateFacebook copies it back into the session for
    // each post.
    config.facebookAccessToken = facebook->accessToken;
    config.facebookAccessTokenExpiration = facebook->expirationDate;
    alert("RAZFacebook Success", localized("RAZFacebook Facebook sign-in completed"), "RAZFacebook Dismiss");
    platform::post(note::needUpdateSocialSettings);
}

// Config is left as it was, so a token from an earlier sign-in stays in use.
void TwitMessage::fbDidNotLogin(bool) {}

void TwitMessage::fbDidExtendToken(const std::string& accessToken, platform::Date expiresAt) {
    config.facebookAccessToken = accessToken;
    config.facebookAccessTokenExpiration = expiresAt;
}

// Nothing is left to clear: both callers of logout reach it with the token already gone from
// Config.
void TwitMessage::fbDidLogout() {}

// With the token gone, the next updateFacebook logs the session out and asks the user to configure
// Facebook.
void TwitMessage::fbSessionInvalidated() {
    config.facebookAccessToken.reset();
    config.facebookAccessTokenExpiration.reset();
}
