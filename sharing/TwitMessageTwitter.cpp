// The Twitter side of the share object: posting and the OAuth 1.0a sign-in.

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/AnswerCaps.h"
#include "platform/ui/Application.h"
#include "sharing/TwitMessage.h"
#include "sharing/oauth/OAMutableURLRequest.h"
#include "sharing/oauth/OAParameterAdditions.h"
#include "sharing/oauth/OAURLEncoding.h"

#include <cstdlib>
#include <optional>
#include <utility>

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

std::string setting(const char* key) {
    const platform::Value* value = platform::Bundle::main().objectForInfoDictionaryKey(key);
    return value && value->isString() ? value->asString() : std::string();
}

std::string apiAddress() {
    std::string address = KWTwitterEngine::defaultAPIAddress();
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

// A sign-in step carries the application's signature and brings back the user's token: it goes
// only where the client's other requests may go. Nothing starts for an address refused.
std::unique_ptr<sharenet::URLConnection> startSignInStep(sharenet::URLRequest& request,
                                                         sharenet::URLConnectionDelegate* delegate) {
    if (auto allowed = KWTwitterEngine::checkAddress(request.URL); !allowed) {
        platform::warn(allowed.error().message);
        return nullptr;
    }
    return sharenet::URLConnection::start(request, delegate, platform::answercap::kOAuthToken);
}

// Numeric comparison of dotted versions, "4.10" above "4.9".
bool versionBelow(const std::string& version, const std::string& minimum) {
    const char* a = version.c_str();
    const char* b = minimum.c_str();
    while (*a || *b) {
        char* endA = nullptr;
        char* endB = nullptr;
        const long partA = std::strtol(a, &endA, 10);
        const long partB = std::strtol(b, &endB, 10);
        if (partA != partB)
            return partA < partB;
        a = *endA == '.' ? endA + 1 : endA;
        b = *endB == '.' ? endB + 1 : endB;
        if (endA == a && endB == b && !*a && !*b)
            break;
    }
    return false;
}

} // namespace

// The registration with Twitter. An installation gives its own pair outside the application's
// files, in ZZ_TWITTER_CONSUMER_KEY and ZZ_TWITTER_CONSUMER_SECRET, so that its secret need not
// ship in the bundle; without both, the bundle's pair is used.
namespace {

std::optional<std::pair<std::string, std::string>> installedConsumer() {
    const char* key = std::getenv("ZZ_TWITTER_CONSUMER_KEY");
    const char* secret = std::getenv("ZZ_TWITTER_CONSUMER_SECRET");
    if (!key || !*key || !secret || !*secret)
        return std::nullopt;
    return std::make_pair(std::string(key), std::string(secret));
}

} // namespace

std::string TwitMessage::consumerKey() {
    if (auto installed = installedConsumer())
        return installed->first;
    return setting("ZZTwitterConsumerKey");
}
std::string TwitMessage::consumerSecret() {
    if (auto installed = installedConsumer())
        return installed->second;
    return setting("ZZTwitterConsumerSecret");
}

TwitMessage::TwitterSignIn TwitMessage::twitterSignInState() const {
    if (getRequestTokenConnection)
        return TwitterSignIn::RequestTokenPending;
    if (getAccessTokenConnection)
        return TwitterSignIn::AccessTokenPending;
    if (m_requestToken)
        return TwitterSignIn::InBrowser;
    return TwitterSignIn::Idle;
}

void TwitMessage::createTwitterEngine() {
    twitterEngine = std::make_unique<KWTwitterEngine>(this);
    // The configured address decides the scheme: the service itself is only reached over HTTPS,
    // while the stand-in peer on this machine speaks plain http, which the engine's address rule
    // allows for this machine alone.
    twitterEngine->setUsesSecureConnection(KWTwitterEngine::defaultAPIAddress().rfind("https://", 0) == 0);
    twitterEngine->setConsumerKey(consumerKey(), consumerSecret());
}

void TwitMessage::callLoginDelegate() {
    if (loginDelegate)
        loginDelegate();
}

// --- Posting ---

void TwitMessage::updateTwitter(const std::optional<std::string>& text) {
    if (versionBelow(platform::Device::current().systemVersion, "4.0")) {
        alert("main__ Unsupported", localized("main__ Your device does not support connection to Twitter"),
              "main__ Dismiss");
        return;
    }
    if (!isTwitterConfigured()) {
        alert("main__ Twitter is not configured", localized("main__ Please configure it using Settings"),
              "main__ Dismiss");
        return;
    }
    if (!twitterEngine) {
        createTwitterEngine();
        twitterEngine->setAccessToken(OAToken(config.twitterToken, config.twitterSecret));
    }
    if (!text)
        return;
    platform::post(note::pushNetworkIndicatorStack);
    const std::optional<std::string> identifier = twitterEngine->sendUpdate(text);
    if (!identifier) {
        // No request started, so no callback will pop the indicator or tell the user; without
        // this alert a post that never left would look sent.
        alert("main__ Twitter udate error", localized("main__ The request could not be started"),
              "main__ Dismiss");
        platform::post(note::popNetworkIndicatorStack);
        return;
    }
    postsInFlight.insert(*identifier);
}

void TwitMessage::requestSucceeded(const std::string& identifier) {
    platform::log("Twitter Request " + identifier + " succeeded");
    postsInFlight.erase(identifier);
    platform::post(note::popNetworkIndicatorStack);
}

void TwitMessage::requestFailed(const std::string& identifier, const KWTwitterError& error) {
    platform::log("Twitter Request " + identifier + " failed with error: " + error.message);
    postsInFlight.erase(identifier);
    alert("main__ Twitter udate error", error.localizedDescription(), "main__ Dismiss");
    platform::post(note::popNetworkIndicatorStack);
}

void TwitMessage::connectionFinished(const std::string& identifier) {
    // A post closed before its outcome (the engine dropped at sign-out) still ends its push.
    if (postsInFlight.erase(identifier) > 0)
        platform::post(note::popNetworkIndicatorStack);
}

// --- Sign-in ---

void TwitMessage::loginWitDelegate(std::function<void()> loginDone) {
    // A new sign-in replaces whatever an earlier one left behind. An access step still running is
    // cancelled, so that only one holds the connection slot and its indicator push is popped once;
    // its delegate heard already, when the browser opened.
    getAccessTokenCancel();
    getRequestTokenReset();
    m_requestToken.reset();
    loginDelegate = std::move(loginDone);
    getRequestTokenWithKey(consumerKey(), consumerSecret());
}

void TwitMessage::getRequestTokenWithKey(const std::string& key, const std::string& secret) {
    const OAConsumer consumer(key, secret);
    OAMutableURLRequest request(apiAddress() + "/oauth/request_token", consumer, std::nullopt, std::nullopt,
                                nullptr);
    request.HTTPMethod = "POST";
    setParameters(request, {OARequestParameter("oauth_callback", callbackURL())});
    getRequestTokenConnection = startSignInStep(request, this);
    if (!getRequestTokenConnection) {
        alert("RAZTwitter Twitter Error", localized("RAZTwitter Error creating sign-in connection"),
              "RAZTwitter Dismiss");
        callLoginDelegate();
        getRequestTokenReset();
        return;
    }
    platform::post(note::pushNetworkIndicatorStack);
    m_requestStepPushed = true;
    beginTask(getRequestTokenTaskId, [this] { getRequestBackgroundTimeExpired(); });
}

void TwitMessage::storeWebToken(const std::string& url) {
    ++twitterReturnsReceived;
    const size_t tokenMarker = url.find("?oauth_token=");
    const size_t verifierMarker = url.find("&oauth_verifier=");
    if (tokenMarker == std::string::npos || verifierMarker == std::string::npos)
        return;
    const size_t keyStart = tokenMarker + std::string_view("?oauth_token=").size();
    if (keyStart == url.size() || verifierMarker < keyStart)
        return;
    // The key went out percent-encoded in the authorisation address and comes back so; decoded, it
    // compares equal to the key we hold even when it has reserved characters.
    const std::string key = decodedURLString(url.substr(keyStart, verifierMarker - keyStart));
    const size_t verifierStart = verifierMarker + std::string_view("&oauth_verifier=").size();
    const size_t verifierEnd = url.find_first_of("&#", verifierStart);
    const std::string verifier = decodedURLString(url.substr(
        verifierStart, verifierEnd == std::string::npos ? std::string::npos : verifierEnd - verifierStart));
    // Only the return of the sign-in we sent to the browser counts: any program can open our
    // address, and a planted token would bind the user's posts to someone else's account.
    if (twitterSignInState() != TwitterSignIn::InBrowser || key != m_requestToken->key || verifier.empty()) {
        platform::warn("Twitter: a sign-in return that matches no waiting sign-in was dropped");
        return;
    }
    // The access step is signed with the request token's own secret and carries the verifier, as
    // OAuth 1.0a asks: signed with an empty secret and without the verifier, a conforming server
    // refuses it, and no sign-in could ever complete.
    const OAToken webToken(key, m_requestToken->secret);
    m_requestToken.reset();
    getAccessTokenWithKey(consumerKey(), consumerSecret(), webToken, verifier);
}

void TwitMessage::getAccessTokenWithKey(const std::string& key, const std::string& secret,
                                        const OAToken& webToken, const std::string& verifier) {
    const OAConsumer consumer(key, secret);
    OAMutableURLRequest request(apiAddress() + "/oauth/access_token", consumer, webToken, std::nullopt,
                                nullptr);
    request.HTTPMethod = "POST";
    setParameters(request, {OARequestParameter("oauth_verifier", verifier)});
    getAccessTokenConnection = startSignInStep(request, this);
    if (!getAccessTokenConnection) {
        alert("RAZTwitter Twitter Error", localized("RAZTwitter Error creating sign-in connection"),
              "RAZTwitter Dismiss");
        getAccessTokenReset();
        return;
    }
    platform::post(note::pushNetworkIndicatorStack);
    m_accessStepPushed = true;
    beginTask(getAccessTokenTaskId, [this] { getAccessBackgroundTimeExpired(); });
}

void TwitMessage::didReceiveResponse(sharenet::URLConnection& connection,
                                     const sharenet::HTTPURLResponse& response) {
    const bool requestStep = &connection == getRequestTokenConnection.get();
    const bool accessStep = &connection == getAccessTokenConnection.get();
    if (!requestStep && !accessStep)
        return;
    platform::log("Twitter API: response: code " + std::to_string(response.statusCode));
    if (response.statusCode == 200 || response.statusCode == 201)
        return;
    alert("RAZTwitter Twitter Error",
          std::to_string(response.statusCode) + ": " +
              sharenet::localizedStringForStatusCode(response.statusCode),
          "RAZTwitter Dismiss");
    if (requestStep) {
        callLoginDelegate();
        getRequestTokenReset();
    } else {
        getAccessTokenReset();
    }
}

void TwitMessage::didReceiveData(sharenet::URLConnection& connection, const std::string& data) {
    if (&connection == getRequestTokenConnection.get())
        getRequestTokenResponseData = getRequestTokenResponseData.value_or("") + data;
    else if (&connection == getAccessTokenConnection.get())
        getAccessTokenResponseData = getAccessTokenResponseData.value_or("") + data;
}

void TwitMessage::didFailWithError(sharenet::URLConnection& connection, const platform::Error& error) {
    const bool requestStep = &connection == getRequestTokenConnection.get();
    const bool accessStep = &connection == getAccessTokenConnection.get();
    if (!requestStep && !accessStep)
        return;
    alert("RAZTwitter Twitter Error", error.localizedDescription(), "RAZTwitter Dismiss");
    if (requestStep) {
        callLoginDelegate();
        getRequestTokenReset();
    } else {
        getAccessTokenReset();
    }
}

void TwitMessage::didFinishLoading(sharenet::URLConnection& connection) {
    if (&connection == getRequestTokenConnection.get())
        requestTokenFinished(getRequestTokenResponseData.value_or(""));
    else if (&connection == getAccessTokenConnection.get())
        accessTokenFinished(getAccessTokenResponseData.value_or(""));
}

void TwitMessage::requestTokenFinished(const std::string& body) {
    callLoginDelegate();
    getRequestTokenReset();
    platform::log("Twitter API: response: '" + OAToken::withoutSecret(body) + "'");
    OAToken token = OAToken::initWithHTTPResponseBody(body);
    // A reply without a token is a failed step, not one to carry on with: the browser would open
    // on a page that cannot sign anyone in.
    if (!token.isValid()) {
        alert("RAZTwitter Twitter Error", localized("RAZTwitter The reply held no sign-in token"),
              "RAZTwitter Dismiss");
        return;
    }
    m_requestToken = token;
    platform::Application::shared().openURL(
        apiAddress() + "/oauth/authenticate?oauth_token=" + encodedURLParameterString(*token.key));
}

void TwitMessage::accessTokenFinished(const std::string& body) {
    getAccessTokenReset();
    platform::log("Twitter API: response: '" + OAToken::withoutSecret(body) + "'");
    OAToken token = OAToken::initWithHTTPResponseBody(body);
    // No token, no sign-in: showing "completed" here would leave the user signed out while told
    // the opposite.
    if (!token.isValid()) {
        alert("RAZTwitter Twitter Error", localized("RAZTwitter The reply held no sign-in token"),
              "RAZTwitter Dismiss");
        return;
    }
    config.twitterToken = token.key;
    config.twitterSecret = token.secret;
    if (!twitterEngine)
        createTwitterEngine();
    twitterEngine->setAccessToken(token);
    alert("RAZTwitter Success", localized("RAZTwitter Twitter sign-in completed"), "RAZTwitter Dismiss");
    platform::post(note::needUpdateSocialSettings);
}

// --- Cancel, reset and time-outs ---

void TwitMessage::getRequestTokenCancel() {
    if (getRequestTokenConnection)
        getRequestTokenConnection->cancel();
    callLoginDelegate();
    getRequestTokenReset();
}

void TwitMessage::getRequestTokenReset() {
    getRequestTokenConnection.reset();
    getRequestTokenResponseData.reset();
    loginDelegate = nullptr;
    endTask(getRequestTokenTaskId);
    if (m_requestStepPushed) {
        m_requestStepPushed = false;
        platform::post(note::popNetworkIndicatorStack);
    }
}

void TwitMessage::getAccessTokenCancel() {
    if (getAccessTokenConnection)
        getAccessTokenConnection->cancel();
    getAccessTokenReset();
}

void TwitMessage::getAccessTokenReset() {
    getAccessTokenConnection.reset();
    getAccessTokenResponseData.reset();
    endTask(getAccessTokenTaskId);
    if (m_accessStepPushed) {
        m_accessStepPushed = false;
        platform::post(note::popNetworkIndicatorStack);
    }
}

void TwitMessage::cancelTwitterLogin() {
    getRequestTokenCancel();
    getAccessTokenCancel();
    // A sign-in left in the browser is abandoned too: its return is no longer taken.
    m_requestToken.reset();
    callLoginDelegate();
}

void TwitMessage::getRequestBackgroundTimeExpired() {
    getRequestTokenCancel();
    timeOutNotice("RAZTwitter Background sign-in to Twitter timed out!\nPlease try again");
}

void TwitMessage::getAccessBackgroundTimeExpired() {
    getAccessTokenCancel();
    timeOutNotice("RAZTwitter Background sign-in to Twitter timed out!\nPlease try again");
}
