#include "sharing/oauth/OATokenManager.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "sharing/oauth/OAURLEncoding.h"

#include <algorithm>

OATokenManager::OATokenManager(const OAConsumer& consumer, std::optional<OAToken> token,
                               std::string oauthBase, std::string realm, std::string callback,
                               OATokenManagerDelegate* delegate)
    : m_consumer(consumer), m_initialToken(std::move(token)), m_oauthBase(std::move(oauthBase)),
      m_realm(std::move(realm)), m_callback(std::move(callback)), m_delegate(delegate) {}

OATokenManager::~OATokenManager() = default;

void OATokenManager::fetchData(const std::string& url, const std::string& method,
                               std::vector<OARequestParameter> parameters,
                               std::map<std::string, OAAttachment> files, Finished finished) {
    platform::log("Received request for: " + url);
    m_calls.push_back({std::make_unique<OACall>(url, method, std::move(parameters), std::move(files)),
                       std::move(finished)});
    dispatch();
}

void OATokenManager::dispatch() {
    if (m_calls.empty() || m_isDispatching)
        return;
    m_isDispatching = true;
    platform::log("Started dispatching");
    if (m_acToken)
        performCall(*m_calls.front().call);
    else if (m_reqToken)
        exchangeToken();
    else
        requestToken();
}

void OATokenManager::requestToken() {
    if (std::optional<OAToken> stored =
            OAToken::initWithUserDefaultsUsingServiceProviderName(m_oauthBase, accessPrefix())) {
        m_isDispatching = false;
        setAccessToken(std::move(stored));
        return;
    }
    if (std::optional<OAToken> stored =
            OAToken::initWithUserDefaultsUsingServiceProviderName(m_oauthBase, requestPrefix());
        stored && !m_authorizedTokenKey.empty() && stored->key == m_authorizedTokenKey) {
        platform::log("request token in settings " + stored->description());
        m_reqToken = std::move(stored);
        exchangeToken();
        return;
    }
    if (m_delegate && !m_delegate->tokenManagerNeedsToken(*this)) {
        // A declined token ends this dispatch: the next call asks again, where a dispatch left
        // marked as under way would hold the queue for good.
        m_isDispatching = false;
        return;
    }
    // OAuth 1.0a: the callback is named in the signed request-token step.
    startTokenCall("request_token", m_initialToken, {{"oauth_callback", m_callback}},
                   &OATokenManager::requestTokenReceived);
}

void OATokenManager::requestTokenReceived(const std::string& body) {
    OAToken token = OAToken::initWithHTTPResponseBody(body);
    // The token, not the reply: the reply holds its secret in the clear.
    platform::log("Received request token " + token.description());
    // A reply without key and secret is a failed step: sending the user to authorise no token,
    // or signing calls with none, could only fail later and further from the cause.
    if (!token.isValid()) {
        tokenStepFailed(nullptr);
        return;
    }
    m_reqToken = token;
    if (const auto stored = token.storeInUserDefaultsWithServiceProviderName(m_oauthBase, requestPrefix());
        !stored)
        platform::warn("OAuth token manager: the request token was not kept: " + stored.error().message);
    // Key and callback go into the address percent-encoded, so that neither can add or end a
    // parameter of the authorisation page.
    platform::Application::shared().openURL(m_oauthBase +
                                            "authorize?oauth_token=" + encodedURLParameterString(*token.key) +
                                            "&oauth_callback=" + encodedURLParameterString(m_callback));
}

void OATokenManager::authorizedToken(const std::string& key, const std::string& verifier) {
    m_authorizedVerifier = verifier;
    if (m_reqToken && m_reqToken->key == key) {
        exchangeToken();
        return;
    }
    m_authorizedTokenKey = key;
}

void OATokenManager::exchangeToken() {
    if (!m_reqToken) {
        requestToken();
        return;
    }
    // OAuth 1.0a: the verifier the callback brought shows the user authorised this request token;
    // a conforming provider refuses the exchange without it.
    std::vector<OARequestParameter> parameters;
    if (!m_authorizedVerifier.empty())
        parameters.emplace_back("oauth_verifier", m_authorizedVerifier);
    startTokenCall("access_token", m_reqToken, std::move(parameters), &OATokenManager::accessTokenReceived);
}

void OATokenManager::accessTokenReceived(const std::string& body) {
    OAToken token = OAToken::initWithHTTPResponseBody(body);
    if (!token.isValid()) {
        tokenStepFailed(nullptr);
        return;
    }
    m_authorizedVerifier.clear();
    m_authorizedTokenKey.clear();
    setAccessToken(std::move(token));
}

void OATokenManager::renewToken() {
    platform::log("Renewing token");
    if (m_acToken && m_acToken->renewable) {
        OAToken renewal = *m_acToken;
        renewal.forRenewal = true;
        startTokenCall("access_token", std::move(renewal), {}, &OATokenManager::accessTokenReceived);
        return;
    }
    // The stored copy goes too: signing in again must not pick the expired token back up.
    setAccessToken(std::nullopt);
    requestToken();
}

void OATokenManager::setAccessToken(std::optional<OAToken> token) {
    deleteSavedRequestToken();
    if (!token) {
        m_acToken.reset();
        if (const auto removed =
                OAToken::removeFromUserDefaultsWithServiceProviderName(m_oauthBase, accessPrefix());
            !removed)
            platform::warn("OAuth token manager: the access token was not removed: " +
                           removed.error().message);
        return;
    }
    m_acToken = std::move(token);
    if (const auto stored =
            m_acToken->storeInUserDefaultsWithServiceProviderName(m_oauthBase, accessPrefix());
        !stored)
        platform::warn("OAuth token manager: the access token was not kept: " + stored.error().message);
    m_isDispatching = false;
    dispatch();
}

void OATokenManager::deleteSavedRequestToken() {
    if (const auto removed =
            OAToken::removeFromUserDefaultsWithServiceProviderName(m_oauthBase, requestPrefix());
        !removed)
        platform::warn("OAuth token manager: the request token was not removed: " + removed.error().message);
    m_reqToken.reset();
}

void OATokenManager::performCall(OACall& call) {
    platform::log("Performing call");
    call.perform(m_consumer, m_acToken, m_realm, this,
                 [this](OACall& done, const std::string& body) { callFinished(done, body); });
}

void OATokenManager::callFinished(OACall& call, const std::string& body) {
    auto found =
        std::find_if(m_calls.begin(), m_calls.end(), [&](const Queued& q) { return q.call.get() == &call; });
    if (found == m_calls.end())
        return;
    Finished finished = std::move(found->finished);
    // The call goes before its receiver hears: the receiver may queue the next one.
    const std::string text = body;
    dequeue(call);
    m_isDispatching = false;
    if (finished)
        finished(text);
    dispatch();
}

void OATokenManager::startTokenCall(const std::string& step, std::optional<OAToken> token,
                                    std::vector<OARequestParameter> parameters,
                                    void (OATokenManager::*received)(const std::string&)) {
    auto call = std::make_unique<OACall>(m_oauthBase + step, "POST", std::move(parameters));
    OACall& started = *call;
    // An earlier exchange still under way goes, and with it its outcome.
    m_tokenCall = std::move(call);
    started.perform(m_consumer, std::move(token), m_realm, this,
                    [this, received](OACall&, const std::string& body) { (this->*received)(body); });
}

// A token step that fails would fail every call after it: the first queued call hears of it
// and goes, so a broken service costs each call one try and never loops.
void OATokenManager::tokenStepFailed(const platform::Error* error) {
    m_isDispatching = false;
    if (m_calls.empty())
        return;
    Queued first = std::move(m_calls.front());
    m_calls.pop_front();
    if (m_delegate)
        m_delegate->tokenManagerFailedCallWithError(*this, *first.call, error);
    dispatch();
}

void OATokenManager::dequeue(OACall& call) {
    m_calls.erase(std::remove_if(m_calls.begin(), m_calls.end(),
                                 [&](const Queued& q) { return q.call.get() == &call; }),
                  m_calls.end());
}

void OATokenManager::callFailedWithProblem(OACall& call, const OAProblem& problem) {
    deleteSavedRequestToken();
    if (&call == m_tokenCall.get()) {
        tokenStepFailed(nullptr);
        return;
    }
    if (problem.isEqualToProblem(OAProblem::TokenExpired())) {
        renewToken();
    } else if (problem.isEqualToProblem(OAProblem::TokenNotRenewable()) ||
               problem.isEqualToProblem(OAProblem::TokenRejected())) {
        setAccessToken(std::nullopt);
        requestToken();
    } else if (problem.isEqualToProblem(OAProblem::NonceUsed())) {
        performCall(call);
    } else {
        // The failed call ends this dispatch, and a call the delegate removes lets the next one
        // go: a dispatch left marked as under way would hold the queue for good.
        m_isDispatching = false;
        if (m_delegate && m_delegate->tokenManagerFailedCallWithProblem(*this, call, problem)) {
            dequeue(call);
            dispatch();
        }
    }
}

void OATokenManager::callFailedWithError(OACall& call, const platform::Error* error) {
    if (&call == m_tokenCall.get()) {
        tokenStepFailed(error);
        return;
    }
    m_isDispatching = false;
    auto found =
        std::find_if(m_calls.begin(), m_calls.end(), [&](const Queued& q) { return q.call.get() == &call; });
    if (found == m_calls.end())
        return;
    Queued failed = std::move(*found);
    m_calls.erase(found);
    if (m_delegate)
        m_delegate->tokenManagerFailedCallWithError(*this, *failed.call, error);
}
