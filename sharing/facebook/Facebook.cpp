/*
 * Signs a user in to Facebook, keeps the resulting token and sends requests that carry it. A
 * sign-in starts in authorizeWithFBAppAuth, or in dialog for "oauth", and leaves its state in
 * m_pendingState. It comes back through handleOpenURL or through the login dialog's callbacks, and
 * both ways store the token in fbDialogLogin. Requests of either interface meet in openUrl, which
 * also starts a token extension when one is due. A request lives in m_requests until
 * requestStateChanged moves it to m_finished, and the next openUrl frees it there.
 */
#include "sharing/facebook/Facebook.h"

#include "platform/crypto/Crypto.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/ui/Application.h"
#include "sharing/json/JXJsonParser.h"
#include "sharing/oauth/OAURLEncoding.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// 2000 average years of 31,556,952 seconds, so the count starts in 2001 and not in 1970. It must
// go through the Date constructor, never through fromUnixTime.
constexpr double kDistantFuture = 63113904000.0; // the platform's distant future, about year 4001
// The starting value of m_lastAccessTokenUpdate. A token the caller puts back after a restart
// therefore counts as overdue, and the first request made with it asks for an extension.
constexpr double kDistantPast = -63114076800.0;
constexpr double kExtendAfterSeconds = 24 * 3600.0;

// A setting that is missing, not a string or empty gives the fallback, so a blank entry in the
// bundle cannot erase a service address.
std::string setting(const char* key, const char* fallback) {
    const platform::Value* value = platform::Bundle::main().objectForInfoDictionaryKey(key);
    return value && value->isString() && !value->asString().empty() ? value->asString()
                                                                    : std::string(fallback);
}

std::optional<std::string> find(const FBRequest::Params& params, const std::string& key) {
    std::optional<std::string> found;
    for (const auto& [name, value] : params)
        if (name == key)
            found = value; // later keys win
    return found;
}

// Overwrites in place or appends. Because of this a caller may reuse one parameter list for
// several requests: "format" or "access_token" is refreshed there, not added a second time.
void set(FBRequest::Params& params, const std::string& key, const std::string& value) {
    for (auto& [name, existing] : params)
        if (name == key) {
            existing = value;
            return;
        }
    params.emplace_back(key, value);
}

// 16 random bytes written as hex. If the random source fails, a new UUID stands in, so a sign-in
// never goes out without a state.
std::string newState() {
    auto bytes = platform::randomBytes(16);
    if (!bytes)
        return platform::Uuid::newUuidString();
    return platform::hexString(bytes->data(), bytes->size());
}

} // namespace

std::string Facebook::defaultAppId() {
    std::string id = setting("ZZFacebookAppId", "");
    if (!id.empty())
        return id;
    // The return scheme is "fb" followed by the id.
    const std::string scheme = setting("ZZFacebookReturnScheme", "");
    // A scheme "fb123" gives "123"; one without the prefix is returned whole.
    return scheme.rfind("fb", 0) == 0 ? scheme.substr(2) : scheme;
}
// The path is appended to this as it stands, so a configured address must keep its final slash.
// The same holds for the REST and dialog addresses below.
std::string Facebook::graphBaseURL() {
    return setting("ZZFacebookGraphAddress", "https://graph.facebook.com/");
}
std::string Facebook::restBaseURL() {
    return setting("ZZFacebookRestAddress", "https://api.facebook.com/method/");
}
std::string Facebook::dialogBaseURL() {
    return setting("ZZFacebookDialogAddress", "https://m.facebook.com/dialog/");
}
// invalidateSession takes the host out of this address to choose which cookies to delete.
std::string Facebook::loginCookieURL() {
    return setting("ZZFacebookLoginAddress", "http://login.facebook.com");
}

// The delegate is held as a plain pointer: it must outlive this object, or sessionDelegate must be
// set to null first.
Facebook::Facebook(std::string appId, FBSessionDelegate* delegate, std::optional<std::string> urlSchemeSuffix)
    : sessionDelegate(delegate), appId(std::move(appId)), urlSchemeSuffix(std::move(urlSchemeSuffix)),
      m_lastAccessTokenUpdate(kDistantPast) {}

Facebook::~Facebook() {
    // The session owns its requests, so they end with it: each is cancelled, and tells nobody.
    for (auto& request : m_requests) {
        // The observer goes before the cancel. A state change told during cancel would otherwise
        // reach requestStateChanged, which erases from m_requests while this loop walks it.
        request->stateObserver = nullptr;
        request->cancel();
    }
}

// Id "123" with suffix "abc" gives the scheme "fb123abc". The application must be registered for
// that scheme, or the browser's return cannot reach handleOpenURL.
std::string Facebook::getOwnBaseUrl() const {
    return "fb" + appId + urlSchemeSuffix.value_or("") + "://authorize";
}

void Facebook::authorize(const std::vector<std::string>& wanted) {
    permissions = wanted;
    authorizeWithFBAppAuth(true, true);
}

// Tries the Facebook application, then the browser, then our own dialog, and stops at the first
// that opens. The flags let handleOpenURL start again further down when a service reports itself
// disabled. Each call draws a new state, so a late return from an earlier attempt no longer
// matches.
void Facebook::authorizeWithFBAppAuth(bool tryFBAppAuth, bool trySafariAuth) {
    m_pendingState = newState();
    FBRequest::Params params{
        {"client_id", appId}, {"type", "user_agent"}, {"redirect_uri", "fbconnect://success"},
        {"display", "touch"}, {"sdk", "ios"},         {"state", *m_pendingState}};
    const std::string loginDialogURL = dialogBaseURL() + "oauth";
    // Permissions "email" and "user_photos" become the single value "email,user_photos"; with
    // none, the parameter is left out.
    if (!permissions.empty()) {
        std::string scope;
        for (const std::string& permission : permissions)
            scope += (scope.empty() ? "" : ",") + permission;
        params.emplace_back("scope", scope);
    }
    if (urlSchemeSuffix)
        params.emplace_back("local_client_id", *urlSchemeSuffix);
    bool didOpenOtherApp = false;
    platform::Application& application = platform::Application::shared();
    // Another application or the browser can hand the sign-in back only to a device that keeps
    // this application alive meanwhile.
    const bool multitasking = platform::Device::current().multitaskingSupported;
    if (multitasking && tryFBAppAuth) {
        const std::string scheme = urlSchemeSuffix ? "fbauth2" : "fbauth";
        didOpenOtherApp = application.openURL(FBRequest::serializeURL(scheme + "://authorize", params));
    }
    if (multitasking && trySafariAuth && !didOpenOtherApp) {
        set(params, "redirect_uri", getOwnBaseUrl());
        didOpenOtherApp = application.openURL(FBRequest::serializeURL(loginDialogURL, params));
    }
    if (!didOpenOtherApp) {
        // The last resort: the sign-in page in a dialog of our own, which ends on the dialogs'
        // own redirect address.
        set(params, "redirect_uri", "fbconnect://success");
        showLoginDialog(loginDialogURL, std::move(params));
    }
}

namespace {
// The dialog shown before goes: it may be the caller (a new dialog asked for from its own
// callback), so it is dropped after this turn, hearing nothing more meanwhile.
template <typename T> void retire(std::unique_ptr<T>& dialog) {
    if (!dialog)
        return;
    dialog->abandon();
    // The queued block does nothing but hold the last reference, so the dialog is destroyed when
    // the block is. A shared pointer is used because it can be copied along with the block. The
    // caller's member is null from here on.
    std::shared_ptr<T> later(dialog.release());
    platform::RunLoop::performOnMain([later] {});
}

// The "to" of an application request: a JSON array of ids, or ids joined by commas.
platform::Array recipientIds(const std::string& to) {
    JXJsonParser parser;
    // Text that parses to something other than an array, such as a single id "123", also goes on
    // to the comma split below.
    if (auto parsed = parser.objectWithString(to); parsed && parsed->isArray())
        return parsed->asArray();
    platform::Array ids;
    size_t start = 0;
    // The "<=" lets the piece after a last comma count: "1," gives "1" and an empty id. A text
    // without commas gives itself as the one id.
    while (start <= to.size()) {
        const size_t comma = std::min(to.find(',', start), to.size());
        ids.emplace_back(to.substr(start, comma - start));
        start = comma + 1;
    }
    return ids;
}
} // namespace

void Facebook::showLoginDialog(const std::string& url, FBRequest::Params params) {
    retire(m_loginDialog);
    // The cast has to be made here, inside the class: the base is private, so make_unique could
    // not convert the pointer itself.
    m_loginDialog =
        std::make_unique<FBLoginDialog>(url, std::move(params), static_cast<FBLoginDialogDelegate*>(this));
    m_loginDialog->show();
}

void Facebook::dialog(const std::string& action, FBDialogDelegate* delegate) {
    FBRequest::Params params;
    dialog(action, params, delegate);
}

void Facebook::dialog(const std::string& action, FBRequest::Params& params, FBDialogDelegate* delegate) {
    retire(m_fbDialog);
    const std::string url = dialogBaseURL() + action;
    set(params, "display", "touch");
    set(params, "sdk", "2");
    set(params, "redirect_uri", "fbconnect://success");
    // The outcome of this branch goes to the session delegate through fbDialogLogin or
    // fbDialogNotLogin, not to the delegate passed in.
    if (action == "oauth") {
        // The sign-in page ends the way the other sign-ins do: only with the state it was sent.
        set(params, "type", "user_agent");
        m_pendingState = newState();
        set(params, "state", *m_pendingState);
        showLoginDialog(url, params);
        return;
    }
    set(params, "app_id", appId);
    if (isSessionValid()) {
        set(params, "access_token", decodedURLString(*accessToken));
        extendAccessTokenIfNeeded();
    }
    bool invisible = false;
    if (action == "apprequests" && isFrictionlessRequestsEnabled()) {
        set(params, "frictionless", "1");
        set(params, "get_frictionless_recipients", "1");
        // Recipients who all had a request before get this one without seeing the dialog.
        if (const auto to = find(params, "to")) {
            // An id that is neither string nor number makes the whole answer an error. It is
            // logged, and the dialog then appears as usual.
            auto allowed = isFrictionlessEnabledForRecipients(recipientIds(*to));
            if (!allowed)
                platform::log("Facebook dialog: " + allowed.error().message);
            // Both tests are needed: the first says that there is an answer, the second is the
            // answer.
            invisible = allowed && *allowed;
        }
    }
    // The settings are declared before m_fbDialog in the class and so are destroyed after it,
    // which keeps this pointer good for the dialog's whole life.
    m_fbDialog = std::make_unique<FBDialog>(url, params, invisible, &m_frictionlessRequestSettings, delegate);
    m_fbDialog->show();
}

void Facebook::enableFrictionlessRequests() {
    m_frictionlessRequestSettings.enableWithFacebook(*this);
}

void Facebook::reloadFrictionlessRecipientCache() {
    m_frictionlessRequestSettings.reloadRecipientCacheWithFacebook(*this);
}

bool Facebook::isFrictionlessEnabledForRecipient(const std::string& fbid) const {
    return m_frictionlessRequestSettings.isFrictionlessEnabledForRecipient(fbid);
}

platform::Expected<bool> Facebook::isFrictionlessEnabledForRecipients(const platform::Array& fbids) const {
    return m_frictionlessRequestSettings.isFrictionlessEnabledForRecipients(fbids);
}

// "a=1&b&c=x=y" gives a=1 and c=x. A repeated key keeps its last value, since set overwrites the
// earlier one. Values are decoded, keys are taken as written.
FBRequest::Params Facebook::parseURLParams(const std::string& query) {
    FBRequest::Params params;
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string piece = query.substr(start, end - start);
        const size_t equals = piece.find('=');
        // A piece without "=" carries nothing usable; the value ends at a second "=".
        if (equals != std::string::npos) {
            const size_t valueEnd = piece.find('=', equals + 1);
            set(params, piece.substr(0, equals),
                decodedURLString(piece.substr(
                    equals + 1, valueEnd == std::string::npos ? std::string::npos : valueEnd - equals - 1)));
        }
        start = end + 1;
    }
    return params;
}

// True means that the URL was addressed to us, even when its content is dropped or reports a
// failure; false leaves it for another handler.
bool Facebook::handleOpenURL(const std::string& url) {
    if (url.rfind(getOwnBaseUrl(), 0) != 0)
        return false;
    // When the URL has a fragment, only the fragment is read, and the query is ignored.
    const size_t hash = url.find('#');
    const size_t question = url.find('?');
    std::string query;
    if (hash != std::string::npos)
        query = url.substr(hash + 1);
    else if (question != std::string::npos)
        query = url.substr(question + 1);
    // The check below tests m_pendingState first for a reason: with no sign-in waiting, a URL
    // without a state would compare equal, as two empty optionals do.
    const FBRequest::Params params = parseURLParams(query);
    // Only the reply to the sign-in we started, carrying its state, may set the session.
    if (!m_pendingState || find(params, "state") != m_pendingState) {
        platform::warn("Facebook: a sign-in return that matches no waiting sign-in was dropped");
        return true;
    }
    // A state is good for one return. Opening the same URL a second time ends in the warning
    // above.
    m_pendingState.reset();
    // An empty token is no token: taking it would report a sign-in that every request then fails.
    if (auto token = find(params, "access_token"); token && !token->empty()) {
        // "3600" gives an expiry one hour from now. A missing, zero or unreadable "expires_in"
        // leaves the distant future; stoll throws both on text without a number and on one too
        // large.
        platform::Date expiry(kDistantFuture);
        if (auto expiresIn = find(params, "expires_in")) {
            long long seconds = 0;
            try {
                seconds = std::stoll(*expiresIn);
            } catch (...) {
                seconds = 0;
            }
            if (seconds != 0)
                expiry = platform::now().addingTimeInterval(static_cast<double>(seconds));
        }
        fbDialogLogin(*token, expiry);
        return true;
    }
    const std::optional<std::string> error = find(params, "error");
    if (error == "service_disabled_use_browser") {
        authorizeWithFBAppAuth(false, true);
        return true;
    }
    if (error == "service_disabled") {
        authorizeWithFBAppAuth(false, false);
        return true;
    }
    // Without an error code, a missing error or "access_denied" counts as the user's own
    // cancelling. Any error code, or another error name, is reported as a failure.
    const bool cancelled = !find(params, "error_code") && (!error || *error == "access_denied");
    if (sessionDelegate)
        sessionDelegate->fbDidNotLogin(cancelled);
    return true;
}

// The state is dropped so that a return URL arriving after the dialog closed cannot complete this
// sign-in.
void Facebook::fbDialogNotLogin(bool cancelled) {
    m_pendingState.reset();
    if (sessionDelegate)
        sessionDelegate->fbDidNotLogin(cancelled);
}

// Token and expiry are stored before the recipient cache is reloaded, so that a request sent for
// it through this object carries the new token. The delegate comes last and finds the session
// complete. Without an expiry the token is kept, but isSessionValid stays false.
void Facebook::fbDialogLogin(const std::string& token, std::optional<platform::Date> expiry) {
    m_pendingState.reset();
    accessToken = token;
    expirationDate = expiry;
    m_lastAccessTokenUpdate = platform::now();
    reloadFrictionlessRecipientCache();
    if (sessionDelegate)
        sessionDelegate->fbDidLogin();
}

// Needs both token and expiry; a token expiring at this very moment is already invalid.
bool Facebook::isSessionValid() const {
    return accessToken && expirationDate && *expirationDate > platform::now();
}

FBRequest* Facebook::requestWithGraphPath(const std::string& path, FBRequestDelegate* delegate) {
    FBRequest::Params params;
    return requestWithGraphPath(path, params, "GET", delegate);
}

FBRequest* Facebook::requestWithGraphPath(const std::string& path, FBRequest::Params& params,
                                          FBRequestDelegate* delegate) {
    return requestWithGraphPath(path, params, "GET", delegate);
}

FBRequest* Facebook::requestWithGraphPath(const std::string& path, FBRequest::Params& params,
                                          const std::string& httpMethod, FBRequestDelegate* delegate) {
    return openUrl(graphBaseURL() + path, params, httpMethod, delegate);
}

// The list is taken by value, so removing "method" leaves the caller's own list as it was.
FBRequest* Facebook::requestWithParams(FBRequest::Params params, FBRequestDelegate* delegate) {
    auto method =
        std::find_if(params.begin(), params.end(), [](const auto& p) { return p.first == "method"; });
    if (method == params.end()) {
        platform::log("API Method must be specified");
        return nullptr;
    }
    // Copied before the erase, which invalidates the iterator.
    const std::string name = method->second;
    params.erase(method);
    return requestWithMethodName(name, params, "GET", delegate);
}

FBRequest* Facebook::requestWithMethodName(const std::string& methodName, FBRequest::Params& params,
                                           const std::string& httpMethod, FBRequestDelegate* delegate) {
    return openUrl(restBaseURL() + methodName, params, httpMethod, delegate);
}

// The pointer returned stays owned by this object. Once its request has completed, it is good only
// until the next request of any kind is opened.
FBRequest* Facebook::openUrl(const std::string& url, FBRequest::Params& params, const std::string& httpMethod,
                             FBRequestDelegate* delegate) {
    m_finished.clear();
    set(params, "format", "json");
    set(params, "sdk", "ios");
    set(params, "sdk_version", "2");
    if (isSessionValid())
        set(params, "access_token", *accessToken);
    // This may come back into openUrl for the extension request. m_isExtendingAccessToken is set
    // by then, so the inner call starts no further one. The request being built still carries the
    // present token, as a new one arrives only with the extension's reply.
    extendAccessTokenIfNeeded();
    auto request = std::make_unique<FBRequest>(params, httpMethod, delegate, url);
    FBRequest* raw = request.get();
    raw->stateObserver = [this](FBRequest& changed) { requestStateChanged(changed); };
    // Stored before connect, because a request that fails at once completes inside connect, and
    // requestStateChanged must find it here. It then moves to m_finished, which keeps raw readable
    // below.
    m_requests.push_back(std::move(request));
    raw->connect();
    // A request that could not start has already told its failure and completed.
    return raw->state == 2 ? nullptr : raw;
}

void Facebook::requestStateChanged(FBRequest& request) {
    if (request.state != 2)
        return;
    if (request.sessionDidExpire) {
        invalidateSession();
        if (sessionDelegate)
            sessionDelegate->fbSessionInvalidated();
    }
    // Searched for only after the delegate was told: the delegate may open requests of its own,
    // and a growing vector would invalidate an iterator found earlier.
    auto found =
        std::find_if(m_requests.begin(), m_requests.end(), [&](auto& r) { return r.get() == &request; });
    if (found == m_requests.end())
        return;
    (*found)->stateObserver = nullptr;
    // Kept until the next request: the request is still inside its own callback.
    m_finished.push_back(std::move(*found));
    m_requests.erase(found);
}

bool Facebook::shouldExtendAccessToken() const {
    return isSessionValid() &&
           platform::now().timeIntervalSince(m_lastAccessTokenUpdate) >= kExtendAfterSeconds;
}

void Facebook::extendAccessTokenIfNeeded() {
    if (!shouldExtendAccessToken() || m_isExtendingAccessToken)
        return;
    // Set before the request is made, since making it runs through openUrl and back into this
    // method.
    m_isExtendingAccessToken = true;
    m_requestExtendingAccessToken = requestWithParams({{"method", "auth.extendSSOAccessToken"}}, this);
    // One that could not start has told its failure already, before it was known as the
    // extension: nothing is under way, and the next request may try again.
    if (!m_requestExtendingAccessToken)
        m_isExtendingAccessToken = false;
}

// Facebook is the delegate of its own extension request; a reply to any other request is ignored.
void Facebook::didLoad(FBRequest& request, const platform::Value& result) {
    if (&request != m_requestExtendingAccessToken)
        return;
    // Cleared before the reply is examined, so an unusable reply also ends the attempt.
    // m_lastAccessTokenUpdate then keeps its old value, and the next request tries again.
    m_isExtendingAccessToken = false;
    m_requestExtendingAccessToken = nullptr;
    if (!result.isDictionary())
        return;
    const platform::Value* token = result.find("access_token");
    const platform::Value* expiresAt = result.find("expires_at");
    if (!token || !token->isString() || !expiresAt)
        return;
    // Unlike "expires_in" at sign-in, this is a point in Unix time, not a length. It may come as
    // integer, decimal or text; zero, or text that holds no number, means the distant future.
    double seconds = 0;
    if (expiresAt->isInteger())
        seconds = static_cast<double>(expiresAt->asInteger());
    else if (expiresAt->isDecimal())
        seconds = expiresAt->asDecimal().toDouble();
    else if (expiresAt->isString())
        seconds = std::atof(expiresAt->asString().c_str());
    const platform::Date expiry =
        seconds == 0 ? platform::Date(kDistantFuture) : platform::Date::fromUnixTime(seconds);
    accessToken = token->asString();
    expirationDate = expiry;
    m_lastAccessTokenUpdate = platform::now();
    if (sessionDelegate)
        sessionDelegate->fbDidExtendToken(*accessToken, expiry);
}

// The present token stays in use until it expires, and the next request may ask for an extension
// again.
void Facebook::didFailWithError(FBRequest& request, const platform::Error&) {
    if (&request != m_requestExtendingAccessToken)
        return;
    m_isExtendingAccessToken = false;
    m_requestExtendingAccessToken = nullptr;
}

// Used by both log-out and an expired session. It tells no delegate itself, because the two
// callers report different events.
void Facebook::invalidateSession() {
    accessToken.reset();
    expirationDate.reset();
    // A sign-in still waiting is given up with the session: its return, arriving after a
    // sign-out, would sign the user back in.
    m_pendingState.reset();
    // Every cookie of the login host goes, secure ones too: asking for the http address alone
    // would leave the secure session cookies, and with them the web sign-in, behind.
    std::string host = loginCookieURL();
    // Leaves the bare host in lower case: scheme, port and path are cut off.
    if (const size_t scheme = host.find("://"); scheme != std::string::npos)
        host = host.substr(scheme + 3);
    host = host.substr(0, host.find_first_of(":/"));
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto& jar = platform::HTTPCookieStorage::shared();
    for (const platform::HTTPCookie& cookie : jar.cookies()) {
        // Matches the host itself or a parent domain at a dot. For "login.facebook.com", the
        // domain "facebook.com" matches, as the character before it is a dot; "book.com" does not,
        // as an "e" comes before it.
        const bool matches =
            cookie.domain == host ||
            (host.size() > cookie.domain.size() &&
             host.compare(host.size() - cookie.domain.size(), cookie.domain.size(), cookie.domain) == 0 &&
             host[host.size() - cookie.domain.size() - 1] == '.');
        if (matches)
            jar.deleteCookie(cookie);
    }
    m_frictionlessRequestSettings.updateRecipientCacheWithRecipients(nullptr);
}

void Facebook::logout() {
    invalidateSession();
    if (sessionDelegate)
        sessionDelegate->fbDidLogout();
}

// The comparison keeps a delegate that is also the session's from being told twice.
void Facebook::logout(FBSessionDelegate* delegate) {
    logout();
    if (delegate && delegate != sessionDelegate)
        delegate->fbDidLogout();
}
